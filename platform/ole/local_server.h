// The out-of-process half of activation: ProgIDs and CLSIDs known to the
// registry, and objects created in a local server process.
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/interfaces.h"

namespace ole {
HRESULT LookupProgId(std::string_view progId, CLSID* clsid);
// Starts the class's LocalServer32 and asks it for one object. Only
// IID_IUnknown and IID_IDispatch cross processes; other IIDs give
// E_NOINTERFACE without starting anything.
HRESULT CreateLocalServerObject(REFCLSID clsid, REFIID riid, void** ppv);

// Why the last failed CLSIDFromProgID or CoCreateInstance failed (the
// registry file, the command line, the server's exit); empty after success.
std::string LastActivationError();

// Collects the servers this process started that have exited since their
// connection closed; answers how many are still running. Called on its own
// by activation and by ConnectionFds (server.h).
std::size_t ReapExitedServers();
}  // namespace ole
