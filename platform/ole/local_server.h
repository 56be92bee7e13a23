// The out-of-process half of activation: ProgIDs and CLSIDs known to the
// registry, and objects created in a local server process.
#pragma once

#include <string_view>

#include "platform/ole/interfaces.h"

namespace ole {
HRESULT LookupProgId(std::string_view progId, CLSID* clsid);
HRESULT CreateLocalServerObject(REFCLSID clsid, REFIID riid, void** ppv);
}  // namespace ole
