// Why the most recent step of the runtime failed (its start, the registry,
// an activation), in words a user can act on (which folder or file, which
// class, which command line, what happened). Each message also goes to
// stderr as it is set.
#pragma once

#include <string>

namespace ole {
void ClearActivationError();
void SetActivationError(std::string message);
}  // namespace ole
