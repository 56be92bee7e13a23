// Handing a workbook to the desktop's spreadsheet editor with xdg-open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spreadsheet {

// The first executable `name` in the folders of PATH.
std::optional<std::string> FindOnPath(std::string_view name);

// Starts `xdg-open file` and returns once it runs, without waiting for the
// editor. The program is started as a grandchild, so this process never has
// a child left to reap and exiting does not take the editor with it. Throws
// AutomationError when xdg-open is not on PATH or cannot be started.
void OpenInDesktopEditor(const std::string& file);

}  // namespace spreadsheet
