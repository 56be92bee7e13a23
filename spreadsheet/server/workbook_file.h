// The file behind an open workbook, known by the path the client gave and by
// where that path is here. The file is only ever read, never written.
#pragma once

#include <memory>
#include <string>

#include "workbook/workbook.h"

namespace spreadsheet {

struct WorkbookFile {
  std::string windowsPath;  // as the client gave it
  std::string localPath;
  // The file as it was when opened, as a spreadsheet holds an open workbook:
  // later changes on disk are not seen until it is opened again.
  std::shared_ptr<const workbook::FileBytes> bytes;
};

// Maps the path and reads the file, once, so that a missing, unreadable or
// malformed workbook fails here rather than at the first value read.
// Throws AutomationError: 'Cannot open "C:\x.xls" (/home/u/.../x.xls): why'.
WorkbookFile OpenWorkbookFile(const std::string& windowsPath);

// Rows [0, rows) x columns [0, cols) of the first worksheet of the bytes
// read at Open. Throws AutomationError naming both paths.
workbook::Block ReadFirstSheet(const WorkbookFile& file, int rows, int cols);

}  // namespace spreadsheet
