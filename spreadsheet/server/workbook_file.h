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
  // The file opened, as a spreadsheet holds an open workbook: removing or
  // renaming it on disk does not take it away. Cells are read from it when
  // asked for, and only those.
  std::shared_ptr<const workbook::FileBytes> bytes;
};

// Opens the path and reads the first worksheet's first cell, so that a
// missing, unreadable or malformed workbook fails here rather than at the
// first value read.
// Throws AutomationError: 'Cannot open "C:\x.xls" (/home/u/.../x.xls): why'.
WorkbookFile OpenWorkbookFile(const std::string& windowsPath);

// The area of the first worksheet. Throws AutomationError naming both paths.
workbook::Block ReadFirstSheet(const WorkbookFile& file, const workbook::Area& area);

}  // namespace spreadsheet
