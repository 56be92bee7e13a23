/*
 * Gives command targets two table-driven behaviours: routing commands through message maps, and an
 * optional IDispatch part whose lookups read dispatch and interface maps. Each class's table
 * points to its base's, so every search walks from the most derived class up to the root tables
 * here, whose base pointers are null. The IDispatch part shares the object's single reference
 * count, and the last release deletes the object.
 */
#include "platform/afx/cmd_target.h"

#include <string_view>

const CRuntimeClass CCmdTarget::classCCmdTarget = {"CCmdTarget", sizeof(CCmdTarget), 0xFFFF, nullptr,
                                                   &CObject::GetThisClass};
const CRuntimeClass* CCmdTarget::GetRuntimeClass() const { return &classCCmdTarget; }

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

// The root map holds only the end marker and no base, so every chain of message maps stops here.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig::end, nullptr, nullptr}};
  static const AFX_MSGMAP messageMap = {nullptr, entries};
  return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The first match wins, so a derived entry hides the same entry in a base map. WM_COMMAND also
// needs an equal notification code and an id within nID..nLastID: ON_BN_CLICKED(5, f) matches id 5
// with BN_CLICKED, but not with code 0, which only ON_COMMAND entries carry.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig::end; ++e) {
      if (e->nMessage != message) continue;
      if (message == WM_COMMAND && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(code), id);
  if (!e) return FALSE;
  (this->*e->pfn)();
  return TRUE;
}

// Automation.

const AFX_DISPMAP* CCmdTarget::GetThisDispatchMap() {
  static const AFX_DISPMAP_ENTRY entries[] = {{nullptr, DISPID_UNKNOWN}};
  static const AFX_DISPMAP dispatchMap = {nullptr, entries};
  return &dispatchMap;
}
const AFX_DISPMAP* CCmdTarget::GetDispatchMap() const { return GetThisDispatchMap(); }

const AFX_INTERFACEMAP* CCmdTarget::GetThisInterfaceMap() {
  static const AFX_INTERFACEMAP_ENTRY entries[] = {{nullptr, AfxInterfacePart::end}};
  static const AFX_INTERFACEMAP interfaceMap = {nullptr, entries};
  return &interfaceMap;
}
const AFX_INTERFACEMAP* CCmdTarget::GetInterfaceMap() const { return GetThisInterfaceMap(); }

void CCmdTarget::EnableAutomation() { m_automationEnabled = true; }

IDispatch* CCmdTarget::GetIDispatch(BOOL addRef) {
  if (!m_automationEnabled) return nullptr;
  if (addRef) InternalAddRef();
  return &m_xDispatch;
}

ULONG CCmdTarget::InternalAddRef() { return ++m_dwRef; }

// At a count of zero nothing changes and 0 is answered; when the count reaches 0 the object is
// deleted, so the caller must not touch it afterwards.
ULONG CCmdTarget::InternalRelease() {
  if (m_dwRef == 0) return 0;
  ULONG left = --m_dwRef;
  if (left == 0) OnFinalRelease();
  return left;
}

void CCmdTarget::OnFinalRelease() { delete this; }

// Once automation is on, IUnknown and IDispatch are always found; other IIDs are found only
// through a Dispatch entry in an interface map. Each success hands out the same part and counts
// one more reference.
HRESULT CCmdTarget::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!m_automationEnabled) return E_NOINTERFACE;
  bool found = riid == IID_IUnknown || riid == IID_IDispatch;
  for (const AFX_INTERFACEMAP* map = GetInterfaceMap(); map && !found;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_INTERFACEMAP_ENTRY* e = map->pEntry; e->piid; ++e)
      if (*e->piid == riid && e->part == AfxInterfacePart::Dispatch) found = true;
  }
  if (!found) return E_NOINTERFACE;
  *ppv = static_cast<IDispatch*>(&m_xDispatch);
  InternalAddRef();
  return S_OK;
}

HRESULT CCmdTarget::XDispatch::QueryInterface(REFIID riid, void** ppv) {
  return Owner()->InternalQueryInterface(riid, ppv);
}
ULONG CCmdTarget::XDispatch::AddRef() { return Owner()->InternalAddRef(); }
ULONG CCmdTarget::XDispatch::Release() { return Owner()->InternalRelease(); }

// Only names[0], the member name, is looked up, so any further names stay DISPID_UNKNOWN and make
// the answer DISP_E_UNKNOWNNAME even when the member is found. The search goes on after a match,
// so the last matching entry, base maps included, sets the DISPID.
HRESULT CCmdTarget::XDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispids) {
  if (!names || !dispids) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    dispids[i] = DISPID_UNKNOWN;
    if (i == 0 && names[0]) {
      for (const AFX_DISPMAP* map = Owner()->GetDispatchMap(); map;
           map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_DISPMAP_ENTRY* e = map->lpEntries; e->lpszName; ++e)
          if (std::string_view(e->lpszName) == names[0]) dispids[0] = e->lDispID;
    }
    if (dispids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// The dispatch maps name members but carry no handlers: no member can be
// invoked, which is all an object without methods or properties needs.
HRESULT CCmdTarget::XDispatch::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}
