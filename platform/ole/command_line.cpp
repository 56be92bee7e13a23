/*
 * Converts between one command-line string and a list of arguments, in both directions.
 * SplitCommandLine makes a single pass and tracks whether an argument has begun and whether a
 * quote is open. QuoteCommandLineWord writes text that splits back to the same single word.
 * AutomationCommandLine quotes this executable's path and appends the /Automation switch.
 */
#include "platform/ole/command_line.h"

#include <unistd.h>

namespace ole {

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line, std::string* error) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;  // "" is an argument, so emptiness does not tell
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\') {
      if (i + 1 == line.size()) {
        if (error) *error = "trailing backslash";
        return std::nullopt;
      }
      current += line[++i];
      inArgument = true;
    } else if (c == '"') {
      // A quote only toggles the state and adds no character, so a"b c"d gives one argument, ab
      // cd.
      quoted = !quoted;
      inArgument = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) args.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) {
    if (error) *error = "unterminated quote";
    return std::nullopt;
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

std::string QuoteCommandLineWord(std::string_view word) {
  // A non-empty word with no blank, quote or backslash passes unchanged. The empty word becomes ""
  // so it still splits to one argument.
  if (!word.empty() && word.find_first_of(" \t\"\\") == std::string_view::npos) return std::string(word);
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string AutomationCommandLine() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // A result that fills the whole buffer may be truncated, so it is treated like an error.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return QuoteCommandLineWord(path) + " /Automation";
}

}  // namespace ole
