// Splits a LocalServer32 command line into arguments. Blanks separate
// arguments; double quotes group blanks into one; a backslash takes the
// next character as it is, inside quotes or out. No other shell syntax.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ole {
// Fails (with the reason) on an unterminated quote or a trailing backslash.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line, std::string* error);

// One argument written so that SplitCommandLine gives it back unchanged.
std::string QuoteCommandLineWord(std::string_view word);

// The command line that starts this executable as an automation server: its
// absolute path, quoted where needed, and "/Automation". Empty when the
// path cannot be found (/proc/self/exe).
std::string AutomationCommandLine();
}  // namespace ole
