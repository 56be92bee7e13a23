// A failure the caller is told about in words. Invoke answers it with
// DISP_E_EXCEPTION and the text as EXCEPINFO's description, the way the
// spreadsheet application reports "run-time error 1004" to a client.
#pragma once

#include <stdexcept>

namespace spreadsheet {

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace spreadsheet
