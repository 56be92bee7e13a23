// The automation object "Tabrelo.Application". It has no methods and no
// properties; while a client holds it, it keeps the application locked and
// closing the dialog only hides it.
#pragma once

#include "platform/afx/ole_factory.h"

class CTabreloDlg;

extern const IID IID_ITabrelo;

class CTabreloDlgAutoProxy : public CCmdTarget {
  DECLARE_DYNCREATE(CTabreloDlgAutoProxy)

 public:
  CTabreloDlgAutoProxy();
  ~CTabreloDlgAutoProxy() override;

  CTabreloDlg* m_pDlg;

  static COleObjectFactory factory;
  static const GUID guid;

  void OnFinalRelease() override;

  DECLARE_MESSAGE_MAP()
  DECLARE_DISPATCH_MAP()
  DECLARE_INTERFACE_MAP()
};
