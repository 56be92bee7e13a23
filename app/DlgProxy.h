// The automation object "Tabrelo.Application". It has no methods and no
// properties; while a client holds it, closing the dialog only hides it.
#pragma once

#include "platform/afx/cmd_target.h"

class CTabreloDlg;

class CTabreloDlgAutoProxy : public CCmdTarget {
 public:
  CTabreloDlg* m_pDlg = nullptr;
};
