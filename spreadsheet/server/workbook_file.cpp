/*
 * Opens a client's workbook path in steps: it maps the path to drive C:, checks it with stat,
 * opens its bytes and reads one cell as a trial. Each failure becomes an AutomationError naming
 * both paths. Later reads use the bytes kept open.
 */
#include "spreadsheet/server/workbook_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "spreadsheet/server/automation_error.h"
#include "spreadsheet/server/drive_path.h"

namespace spreadsheet {

namespace {

std::string Quoted(const WorkbookFile& file) { return "\"" + file.windowsPath + "\" (" + file.localPath + ")"; }

// The reader's message names the local path first; ours already does.
std::string Reason(const workbook::ReadError& error, const std::string& localPath) {
  std::string_view text = error.what();
  const std::string prefix = localPath + ": ";
  // Example: "/h/x.xls: not a compound file (bad signature)" becomes "not a compound file (bad
  // signature)", since Quoted already names the path.
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

}  // namespace

WorkbookFile OpenWorkbookFile(const std::string& windowsPath) {
  MappedPath mapped = MapDrivePath(windowsPath);
  // An empty local path means the mapping refused; its problem says why.
  if (mapped.local.empty()) throw AutomationError("Cannot open \"" + windowsPath + "\": " + mapped.problem);
  WorkbookFile file{windowsPath, mapped.local, nullptr};

  // The plain file-system reasons first, in the words people know them by.
  struct stat st {};
  if (::stat(file.localPath.c_str(), &st) != 0) {
    // errno is saved before the message strings are built, since building them may change it.
    const int error = errno;
    throw AutomationError("Cannot open " + Quoted(file) + ": " + std::strerror(error));
  }
  // A folder is caught here, so its message is plain words rather than the reader's.
  if (S_ISDIR(st.st_mode)) throw AutomationError("Cannot open " + Quoted(file) + ": it is a folder, not a file");
  try {
    file.bytes = std::make_shared<const workbook::FileBytes>(workbook::OpenFileBytes(file.localPath));
    // A trial read of A1 makes a malformed file fail at Open rather than at its first Value2.
    workbook::ReadFirstSheetBlock(*file.bytes, {.rows = 1, .cols = 1});
  } catch (const workbook::ReadError& error) {
    throw AutomationError("Cannot open " + Quoted(file) + ": " + Reason(error, file.localPath));
  }
  return file;
}

workbook::Block ReadFirstSheet(const WorkbookFile& file, const workbook::Area& area) {
  try {
    // Reads come from the descriptor kept open, so a file deleted after opening still reads.
    return workbook::ReadFirstSheetBlock(*file.bytes, area);
  } catch (const workbook::ReadError& error) {
    throw AutomationError("Cannot read " + Quoted(file) + ": " + Reason(error, file.localPath));
  }
}

}  // namespace spreadsheet
