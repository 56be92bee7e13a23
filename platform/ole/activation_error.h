// Why the most recent activation step failed, in words a user can act on
// (which class, which command line, what happened). Each message also goes
// to stderr as it is set.
#pragma once

#include <string>

namespace ole {
void ClearActivationError();
void SetActivationError(std::string message);
}  // namespace ole
