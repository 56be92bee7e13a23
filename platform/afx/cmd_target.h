// Command targets and message maps. A message map is a table of
// {message, notification, id range, handler} per class with a pointer to its
// base class's table; one dispatcher scans them from the most derived class.
#pragma once

#include "platform/afx/object.h"
#include "platform/ole/interfaces.h"
#include "platform/win/win.h"

class CCmdTarget;

enum class AfxSig { end, vv, hv };  // handler forms: void(), HCURSOR()
using AFX_PMSG = void (CCmdTarget::*)();
using AFX_PMSG_HCURSOR = HCURSOR (CCmdTarget::*)();

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  AfxSig nSig;
  AFX_PMSG pfn;
  AFX_PMSG_HCURSOR pfnHcursor;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// The entry for a message (and, for WM_COMMAND, a notification and id),
// searched through the class's map and then its bases' maps.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                               \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                          \
    using ThisClass [[maybe_unused]] = theClass;                              \
    using TheBaseClass = baseClass;                                          \
    static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                      \
  {0, 0, 0, 0, AfxSig::end, nullptr, nullptr}                                  \
  }                                                                            \
  ;                                                                            \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &messageMap;                                                          \
  }

#define AFX_VV(fn) static_cast<AFX_PMSG>(&ThisClass::fn)
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig::vv, AFX_VV(OnPaint), nullptr},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AfxSig::vv, AFX_VV(OnClose), nullptr},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, 0, AfxSig::hv, nullptr, static_cast<AFX_PMSG_HCURSOR>(&ThisClass::OnQueryDragIcon)},
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig::vv, AFX_VV(fn), nullptr},
#define ON_BN_CLICKED(id, fn) \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig::vv, AFX_VV(fn), nullptr},

// Automation: a command target with automation enabled has an IDispatch
// part, described by its dispatch map (the members it offers by DISPID) and
// reached through its interface map (the IIDs that answer with that part).
struct AFX_DISPMAP_ENTRY {
  const char* lpszName;  // null ends the map
  DISPID lDispID;
};
struct AFX_DISPMAP {
  const AFX_DISPMAP* (*pfnGetBaseMap)();
  const AFX_DISPMAP_ENTRY* lpEntries;
};
enum class AfxInterfacePart { end, Dispatch };
struct AFX_INTERFACEMAP_ENTRY {
  const IID* piid;
  AfxInterfacePart part;
};
struct AFX_INTERFACEMAP {
  const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
  const AFX_INTERFACEMAP_ENTRY* pEntry;
};

#define DECLARE_DISPATCH_MAP()                     \
 protected:                                        \
  static const AFX_DISPMAP* GetThisDispatchMap();  \
  const AFX_DISPMAP* GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                        \
  const AFX_DISPMAP* theClass::GetDispatchMap() const { return GetThisDispatchMap(); } \
  const AFX_DISPMAP* theClass::GetThisDispatchMap() {                                  \
    using TheBaseClass = baseClass;                                                    \
    static const AFX_DISPMAP_ENTRY entries[] = {

#define END_DISPATCH_MAP()                                                                 \
  {nullptr, DISPID_UNKNOWN}                                                                \
  }                                                                                        \
  ;                                                                                        \
  static const AFX_DISPMAP dispatchMap = {&TheBaseClass::GetThisDispatchMap, entries};     \
  return &dispatchMap;                                                                     \
  }

#define DECLARE_INTERFACE_MAP()                       \
 protected:                                           \
  static const AFX_INTERFACEMAP* GetThisInterfaceMap(); \
  const AFX_INTERFACEMAP* GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                               \
  const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); } \
  const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() {                                    \
    using TheBaseClass = baseClass;                                                            \
    static const AFX_INTERFACEMAP_ENTRY entries[] = {

#define INTERFACE_PART(theClass, iid, localClass) {&(iid), AfxInterfacePart::localClass},

#define END_INTERFACE_MAP()                                                                     \
  {nullptr, AfxInterfacePart::end}                                                              \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_INTERFACEMAP interfaceMap = {&TheBaseClass::GetThisInterfaceMap, entries};   \
  return &interfaceMap;                                                                         \
  }

class CCmdTarget : public CObject {
 public:
  CCmdTarget();
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  ~CCmdTarget() override;

  // Wires the IDispatch part that the interface map names.
  void EnableAutomation();
  // The IDispatch part, or null when automation is not enabled.
  IDispatch* GetIDispatch(BOOL addRef);
  // Reference counting of the object as a whole; the count starts at 1 for
  // whoever created it. When it falls to 0, OnFinalRelease runs.
  ULONG InternalAddRef();
  ULONG InternalRelease();
  HRESULT InternalQueryInterface(REFIID riid, void** ppv);
  // Called when the last reference goes; deletes the object.
  virtual void OnFinalRelease();

  // Routes a command (WM_COMMAND's id and notification) through the message
  // map; TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT id, int code);

  static const CRuntimeClass classCCmdTarget;
  static const CRuntimeClass* GetThisClass() { return &classCCmdTarget; }
  const CRuntimeClass* GetRuntimeClass() const override;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_DISPMAP* GetThisDispatchMap();
  virtual const AFX_DISPMAP* GetDispatchMap() const;
  static const AFX_INTERFACEMAP* GetThisInterfaceMap();
  virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;

  ULONG m_dwRef = 1;

 private:
  // The IDispatch part; its members answer from the dispatch map.
  class XDispatch : public IDispatch {
   public:
    explicit XDispatch(CCmdTarget* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;
    CCmdTarget* Owner() { return owner_; }

   private:
    CCmdTarget* owner_;
  };
  XDispatch m_xDispatch{this};
  bool m_automationEnabled = false;
  friend class XDispatch;
};
