// Why the most recent call to another process failed in the runtime itself
// (a server that did not answer in time), in words a user can act on: which
// server, which member. Empty when the runtime has nothing to add to the
// status code. Each message also goes to stderr as it is set.
#pragma once

#include <string>

namespace ole {
std::string LastCallError();
void ClearCallError();
void SetCallError(std::string message);
}  // namespace ole
