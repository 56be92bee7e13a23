// Object activation. Class objects registered as running in this process are
// found first; otherwise the ProgID is resolved through the registry and the
// class's local server is started (local_server.h).
#pragma once

#include <string>

#include "platform/ole/interfaces.h"

constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Registers a class object (an IClassFactory) as running under its CLSID and
// ProgID. The table holds a reference until the registration is revoked.
HRESULT CoRegisterClassObject(REFCLSID clsid, LPCOLESTR progId, IUnknown* classObject, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

namespace ole {
// Visits the running registrations in order; used to publish them to a client.
struct RunningClass {
  CLSID clsid;
  std::string progId;
  IUnknown* classObject;
};
template <typename F>
void ForEachRunningClass(F&& visit);
std::size_t RunningClassCount();
const RunningClass& RunningClassAt(std::size_t index);

template <typename F>
void ForEachRunningClass(F&& visit) {
  for (std::size_t i = 0; i < RunningClassCount(); ++i) visit(RunningClassAt(i));
}
}  // namespace ole
