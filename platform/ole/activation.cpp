/*
 * Keeps an in-process table of running class objects, each under a cookie and holding a reference
 * from registration until revocation. Looking up a ProgID and creating by CLSID both search this
 * table first; otherwise they fall back to the registry lookup and to starting a local server.
 * Both of those entry points clear the activation error before doing anything else.
 */
#include "platform/ole/activation.h"

#include <string>
#include <vector>

#include "platform/ole/activation_error.h"
#include "platform/ole/local_server.h"

namespace {

struct Registration {
  DWORD cookie;
  ole::RunningClass entry;
};

std::vector<Registration>& Table() {
  static std::vector<Registration> table;
  return table;
}

// Starts at 1, so 0 is never issued; COleObjectFactory uses 0 to mean "not registered".
DWORD g_nextCookie = 1;

// The first match wins, so when a CLSID is registered twice, the earlier registration serves it.
const Registration* FindByClsid(REFCLSID clsid) {
  for (const auto& r : Table())
    if (r.entry.clsid == clsid) return &r;
  return nullptr;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, LPCOLESTR progId, IUnknown* classObject, DWORD, DWORD* cookie) {
  if (!classObject || !cookie) return E_INVALIDARG;
  // This is the table's own reference, dropped in CoRevokeClassObject.
  classObject->AddRef();
  *cookie = g_nextCookie++;
  // A null ProgID is stored as an empty string.
  Table().push_back({*cookie, {clsid, progId ? progId : "", classObject}});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  auto& table = Table();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->cookie != cookie) continue;
    // The pointer is copied out because erasing the entry invalidates it; the entry leaves the
    // table before Release runs.
    IUnknown* classObject = it->entry.classObject;
    table.erase(it);
    classObject->Release();
    return S_OK;
  }
  // An unknown or already revoked cookie answers E_INVALIDARG.
  return E_INVALIDARG;
}

// Each activation call starts with no reason, so a failure never carries
// the reason of an earlier one.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  ole::ClearActivationError();
  if (!progId || !clsid) return E_INVALIDARG;
  for (const auto& r : Table()) {
    // Exact, case-sensitive string comparison against the stored ProgID.
    if (r.entry.progId == progId) {
      *clsid = r.entry.clsid;
      return S_OK;
    }
  }
  return ole::LookupProgId(progId, clsid);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** ppv) {
  ole::ClearActivationError();
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (const Registration* r = FindByClsid(clsid)) {
    IClassFactory* factory = nullptr;
    // The factory reference taken here is dropped right after CreateInstance, whatever its result.
    HRESULT hr = r->entry.classObject->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    return hr;
  }
  // Classes not running in this process are served by their local server.
  return ole::CreateLocalServerObject(clsid, riid, ppv);
}

namespace ole {
std::size_t RunningClassCount() { return Table().size(); }
const RunningClass& RunningClassAt(std::size_t index) { return Table().at(index).entry; }
}  // namespace ole
