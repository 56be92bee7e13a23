#include "platform/afx/ole_factory.h"

#include <string>
#include <vector>

#include "platform/afx/app.h"
#include "platform/ole/activation.h"
#include "platform/ole/command_line.h"
#include "platform/ole/registry.h"
#include "platform/ole/runtime.h"
#include "platform/ole/server.h"
#include "platform/win/backend.h"

namespace {

// The class library's module set-up: the list of factories. It is made on
// first use, which is the first factory's construction, so it outlives them.
std::vector<COleObjectFactory*>& Factories() {
  static std::vector<COleObjectFactory*> factories;
  return factories;
}

LONG g_lockCount = 0;

}  // namespace

COleObjectFactory::COleObjectFactory(REFCLSID clsid, const CRuntimeClass* runtimeClass, BOOL multiInstance,
                                     LPCTSTR progId)
    : m_clsid(clsid), m_pRuntimeClass(runtimeClass), m_bMultiInstance(multiInstance), m_lpszProgID(progId) {
  Factories().push_back(this);
}

// Registrations are revoked by AfxOleTerm, before static objects go away.
COleObjectFactory::~COleObjectFactory() { std::erase(Factories(), this); }

std::size_t COleObjectFactory::FactoryCount() { return Factories().size(); }

BOOL COleObjectFactory::RegisterAll() {
  BOOL ok = TRUE;
  for (COleObjectFactory* f : Factories()) {
    if (f->m_dwRegister) continue;
    if (FAILED(CoRegisterClassObject(f->m_clsid, f->m_lpszProgID, &f->m_xClassFactory,
                                     f->m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE,
                                     &f->m_dwRegister)))
      ok = FALSE;
  }
  if (FAILED(ole::PublishRunningClasses())) ok = FALSE;
  return ok;
}

void COleObjectFactory::RevokeAll() {
  for (COleObjectFactory* f : Factories()) {
    if (!f->m_dwRegister) continue;
    CoRevokeClassObject(f->m_dwRegister);
    f->m_dwRegister = 0;
  }
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL) {
  std::string command = ole::AutomationCommandLine();
  if (command.empty()) return FALSE;
  BOOL ok = TRUE;
  for (COleObjectFactory* f : Factories()) {
    if (!f->m_lpszProgID) continue;
    if (FAILED(ole::registry::WriteClass({f->m_clsid, f->m_lpszProgID, command}))) ok = FALSE;
  }
  return ok;
}

CCmdTarget* COleObjectFactory::OnCreateObject() {
  CObject* object = m_pRuntimeClass->CreateObject();
  return dynamic_cast<CCmdTarget*>(object);
}

HRESULT COleObjectFactory::XClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT COleObjectFactory::XClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // A multi-instance class serves one object per process; the next client
  // gets a process of its own.
  if (owner_->m_bMultiInstance && owner_->m_nObjectsServed > 0) return CO_E_SERVER_EXEC_FAILURE;
  CCmdTarget* object = owner_->OnCreateObject();
  if (!object) return E_OUTOFMEMORY;
  owner_->m_nObjectsServed++;
  HRESULT hr = object->InternalQueryInterface(riid, ppv);
  object->InternalRelease();  // the creation's own reference; the client holds the object now
  return hr;
}

HRESULT COleObjectFactory::XClassFactory::LockServer(BOOL lock) {
  lock ? AfxOleLockApp() : AfxOleUnlockApp();
  return S_OK;
}

BOOL AfxOleInit() {
  if (FAILED(OleInitialize(nullptr))) return FALSE;
  win::SetExternalSources({&ole::ConnectionFds, &ole::OnConnectionReadable});
  return TRUE;
}

void AfxOleTerm() {
  COleObjectFactory::RevokeAll();
  OleUninitialize();
}

// Controls are the window system's own; there is nothing to contain.
void AfxEnableControlContainer(void*) {}

void AfxOleLockApp() { ++g_lockCount; }

void AfxOleUnlockApp() {
  if (g_lockCount == 0) return;
  if (--g_lockCount > 0) return;
  CWinApp* app = AfxGetApp();
  CWnd* main = app ? app->m_pMainWnd : nullptr;
  // Closed at once, so the close meets the application as the unlock left it.
  if (main && main->m_hWnd && !main->IsWindowVisible()) main->SendMessage(WM_CLOSE);
}

LONG AfxOleGetLockCount() { return g_lockCount; }
