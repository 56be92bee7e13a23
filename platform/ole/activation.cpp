#include "platform/ole/activation.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/ole/local_server.h"

namespace {

struct Registration {
  DWORD cookie;
  ole::RunningClass entry;
  std::string progId;
};

// Entries are heap-allocated so the ProgID text handed out stays put.
std::vector<std::unique_ptr<Registration>>& Table() {
  static std::vector<std::unique_ptr<Registration>> table;
  return table;
}

DWORD g_nextCookie = 1;

const Registration* FindByClsid(REFCLSID clsid) {
  for (const auto& r : Table())
    if (r->entry.clsid == clsid) return r.get();
  return nullptr;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, LPCOLESTR progId, IUnknown* classObject, DWORD flags,
                              DWORD* cookie) {
  if (!classObject || !cookie) return E_INVALIDARG;
  classObject->AddRef();
  auto r = std::make_unique<Registration>(Registration{g_nextCookie++, {clsid, nullptr, classObject, flags},
                                                       progId ? progId : ""});
  r->entry.progId = r->progId.c_str();
  *cookie = r->cookie;
  Table().push_back(std::move(r));
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  auto& table = Table();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if ((*it)->cookie != cookie) continue;
    IUnknown* classObject = (*it)->entry.classObject;
    table.erase(it);
    classObject->Release();
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  for (const auto& r : Table()) {
    if (r->progId == progId) {
      *clsid = r->entry.clsid;
      return S_OK;
    }
  }
  return ole::LookupProgId(progId, clsid);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (const Registration* r = FindByClsid(clsid)) {
    IClassFactory* factory = nullptr;
    HRESULT hr = r->entry.classObject->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    return hr;
  }
  return ole::CreateLocalServerObject(clsid, riid, ppv);
}

namespace ole {
std::size_t RunningClassCount() { return Table().size(); }
const RunningClass& RunningClassAt(std::size_t index) { return Table().at(index)->entry; }
}  // namespace ole
