// Command targets and message maps. A message map is a table of
// {message, notification, id range, handler} per class with a pointer to its
// base class's table; one dispatcher scans them from the most derived class.
#pragma once

#include "platform/afx/object.h"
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

class CCmdTarget : public CObject {
 public:
  CCmdTarget();
  ~CCmdTarget() override;

  // Routes a command (WM_COMMAND's id and notification) through the message
  // map; TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT id, int code);

  static const CRuntimeClass classCCmdTarget;
  static const CRuntimeClass* GetThisClass() { return &classCCmdTarget; }
  const CRuntimeClass* GetRuntimeClass() const override;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};
