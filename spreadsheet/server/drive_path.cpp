/*
 * Maps a client's Windows path to a path under the drive C: folder, or returns a refusal that says
 * why in words. The checks run in this order: empty path, embedded zero, network prefix, missing
 * drive letter, a drive other than C, and no separator after the colon. Only a path that passes
 * them all is split into names and resolved.
 */
#include "spreadsheet/server/drive_path.h"

#include <vector>

#include "platform/ole/runtime.h"

namespace spreadsheet {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

MappedPath Refuse(std::string problem) { return {{}, std::move(problem)}; }

}  // namespace

std::string DriveCFolder() { return ole::DataFolder() + "/drive_c"; }

MappedPath MapDrivePath(std::string_view path) {
  const std::string example = "give a full path such as C:\\folder\\workbook.xls";
  if (path.empty()) return Refuse("no file name was given");
  if (path.find('\0') != std::string_view::npos) return Refuse("the path contains a zero character");
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
    return Refuse("network paths are not available, only drive C: (the folder " + DriveCFolder() + ")");
  if (path.size() < 2 || path[1] != ':' || !IsLetter(path[0]))
    return Refuse("the path is relative and there is no current folder; " + example);
  if (path[0] != 'C' && path[0] != 'c')
    return Refuse("drive " + std::string(path.substr(0, 2)) + " is not available, only drive C: (the folder " +
                  DriveCFolder() + ")");
  if (path.size() < 3 || !IsSeparator(path[2]))
    return Refuse("the path is relative to a current folder of drive C:, and there is none; " + example);

  // Example: "C:\a\..\b\.\\c.xls" splits into a, .., b, ., (empty), c.xls and resolves to [b,
  // c.xls], giving DriveCFolder() + "/b/c.xls".
  std::vector<std::string_view> names;
  std::size_t at = 3;
  // The condition is <= so that the name after the last separator is taken; at becomes size + 1
  // once the end of the path is reached.
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view name = path.substr(at, end - at);
    if (name == "..") {
      // A ".." at the top pops nothing, so the result never leaves the C: folder.
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  std::string local = DriveCFolder();
  for (std::string_view name : names) {
    local += '/';
    local += name;
  }
  return {local, {}};
}

}  // namespace spreadsheet
