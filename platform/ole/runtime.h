// Start and stop of the object runtime, and the places it keeps its data.
#pragma once

#include <string>

#include "platform/ole/trust.h"
#include "platform/ole/types.h"

// Fails, with the reason on stderr and in ole::LastActivationError(), when
// the runtime's data folder cannot be made or is not the user's own.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

namespace ole {
// ${XDG_DATA_HOME:-$HOME/.local/share}/tabrelo. A relative XDG_DATA_HOME is
// ignored, as the XDG base-directory rules say; when HOME is unset or
// relative, the home folder is the password database's. Empty when there is
// no home folder at all.
std::string DataFolder();
// Checks the data folder (trust.h), made first when `create` and it is
// missing. Missing only without `create`; Refused sets the reason.
Trust CheckDataFolder(bool create);
}  // namespace ole
