// The client's Windows-style paths on this machine. Drive C: is the folder
// drive_c in the object runtime's data folder, so "C:\dir\file.xls" is
// ${XDG_DATA_HOME:-$HOME/.local/share}/tabrelo/drive_c/dir/file.xls. No other
// drive exists, and relative paths have no current folder to start from.
#pragma once

#include <string>
#include <string_view>

namespace spreadsheet {

struct MappedPath {
  std::string local;    // empty when the path does not map
  std::string problem;  // why not, in words
};

// Backslashes and slashes both separate names; "." and ".." are resolved
// the way Windows does, never climbing above C:\.
MappedPath MapDrivePath(std::string_view windowsPath);

// The folder that stands for C:\.
std::string DriveCFolder();

}  // namespace spreadsheet
