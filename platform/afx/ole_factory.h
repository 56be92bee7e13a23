// Class factories, start-up of the object runtime and the application lock.
#pragma once

#include <cstddef>

#include "platform/afx/cmd_target.h"

class COleObjectFactory : public CCmdTarget {
 public:
  // Constructed as a static object; joins the class library's list of
  // factories until it is destroyed.
  COleObjectFactory(REFCLSID clsid, const CRuntimeClass* runtimeClass, BOOL multiInstance, LPCTSTR progId);
  ~COleObjectFactory() override;

  // Registers every factory as running and publishes them to the client
  // that started this process (if any).
  static BOOL RegisterAll();
  // Writes every factory's registry entries: ProgID -> CLSID, and CLSID ->
  // ProgID and LocalServer32 "<this executable> /Automation".
  static BOOL UpdateRegistryAll(BOOL registerAll = TRUE);
  static void RevokeAll();
  // How many factories exist (the class library's list of them).
  static std::size_t FactoryCount();

  const CLSID& GetClassID() const { return m_clsid; }

 protected:
  // Makes one object through the runtime class's creation function.
  virtual CCmdTarget* OnCreateObject();

  CLSID m_clsid;
  const CRuntimeClass* m_pRuntimeClass;
  BOOL m_bMultiInstance;
  LPCTSTR m_lpszProgID;
  DWORD m_dwRegister = 0;
  int m_nObjectsServed = 0;

 private:
  class XClassFactory : public IClassFactory {
   public:
    explicit XClassFactory(COleObjectFactory* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }  // a static object: never deleted through its count
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

   private:
    COleObjectFactory* owner_;
  };
  XClassFactory m_xClassFactory{this};
};

// Starts the object runtime and lets the window system's loop serve its
// connections; FALSE when the runtime cannot start.
BOOL AfxOleInit();
// Revokes the running factories and stops the runtime, before static
// objects go away.
void AfxOleTerm();
void AfxEnableControlContainer(void* manager = nullptr);

// One lock on the application per automation object. When the last lock
// goes while the main window is hidden, the main window is closed, which
// ends a program that nobody can see any more.
void AfxOleLockApp();
void AfxOleUnlockApp();
LONG AfxOleGetLockCount();
