// Handing a workbook to the desktop's spreadsheet editor with xdg-open.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace spreadsheet {

// The first executable `name` in the folders of PATH.
std::optional<std::string> FindOnPath(std::string_view name);

// How long xdg-open has to fail before the hand-off counts as done. Some
// desktops run the editor in the foreground, so xdg-open may never end.
inline constexpr std::chrono::milliseconds kEditorGracePeriod{2000};

// Starts `xdg-open file` in a session of its own and waits at most the
// grace period for it. It succeeds when xdg-open exits 0 or still runs by
// then; in either case nothing here waits for it or the editor afterwards,
// and this process exiting does not take the editor with it. Throws
// AutomationError when xdg-open is not on PATH, cannot be started, or
// fails within the grace period; the text then quotes what xdg-open said.
void OpenInDesktopEditor(const std::string& file);

}  // namespace spreadsheet
