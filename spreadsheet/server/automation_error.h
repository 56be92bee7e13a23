// A failure the caller is told about in words. Invoke answers it, as any
// other exception, with DISP_E_EXCEPTION and an EXCEPINFO that carries the
// text as its description.
#pragma once

#include <stdexcept>
#include <string>

namespace spreadsheet {

class AutomationError : public std::runtime_error {
 public:
  explicit AutomationError(const std::string& description) : std::runtime_error(Printable(description)) {}

 private:
  // what() is a C string: a zero character (from a path the client sent)
  // would cut the description there, and the reason with it.
  static std::string Printable(std::string text) {
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
      text.replace(at, 1, "<NUL>");
    return text;
  }
};

}  // namespace spreadsheet
