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
// mkdir -p (new folders are private to the user); true when the folder
// exists afterwards.
bool MakeFolders(const std::string& path);
}  // namespace ole
