/*
 * Implements the class object's COM interfaces. Reference counting deletes the factory when the
 * count reaches zero. Each create request builds an Application over a fresh Session. Server
 * locking is passed on to the shared Lifetime.
 */
#include "spreadsheet/server/application_factory.h"

#include <memory>
#include <new>

#include "spreadsheet/server/application.h"

namespace spreadsheet {

const CLSID CLSID_ExcelApplication = {0x00024500, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HRESULT ApplicationFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ApplicationFactory::AddRef() { return ++references_; }

ULONG ApplicationFactory::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ApplicationFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is refused, so a non-null outer fails before anything is allocated.
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    auto* application = new Application(std::make_shared<Session>(lifetime_));
    HRESULT hr = application->QueryInterface(riid, ppv);
    application->Release();
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ApplicationFactory::LockServer(BOOL lock) {
  // Any nonzero BOOL counts as a lock; FALSE unlocks.
  lifetime_.Lock(lock != FALSE);
  return S_OK;
}

}  // namespace spreadsheet
