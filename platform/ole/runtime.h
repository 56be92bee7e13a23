// Start and stop of the object runtime, and the places it keeps its data.
#pragma once

#include <string>

#include "platform/ole/types.h"

// Fails when the runtime's data folder cannot be created.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

namespace ole {
// ${XDG_DATA_HOME:-$HOME/.local/share}/tabrelo
std::string DataFolder();
}  // namespace ole
