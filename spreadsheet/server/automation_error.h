// A failure the caller is told about in words. Invoke answers it with
// DISP_E_EXCEPTION and an EXCEPINFO that carries the text as its
// description and the status in scode (wCode stays 0: EXCEPINFO takes one
// of the two, and clients test scode).
#pragma once

#include <stdexcept>
#include <string>

#include "platform/ole/types.h"

namespace spreadsheet {

class AutomationError : public std::runtime_error {
 public:
  explicit AutomationError(const std::string& description, SCODE scode = E_FAIL)
      : std::runtime_error(Printable(description)), scode_(scode) {}
  SCODE Scode() const { return scode_; }

 private:
  // what() is a C string: a zero character (from a path the client sent)
  // would cut the description there, and the reason with it.
  static std::string Printable(std::string text) {
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
      text.replace(at, 1, "<NUL>");
    return text;
  }

  SCODE scode_;
};

}  // namespace spreadsheet
