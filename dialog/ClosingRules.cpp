// Close, OK and Cancel all ask CanExit first: while an automation client
// holds the proxy, the dialog hides instead of ending.
#include "dialog/TabreloDlg.h"

BOOL CTabreloDlg::CanExit() {
  if (m_pProxy != nullptr) {
    ShowWindow(SW_HIDE);
    return FALSE;
  }
  return TRUE;
}

void CTabreloDlg::OnClose() {
  if (CanExit()) CDialog::OnClose();
}

void CTabreloDlg::OnOK() {
  if (CanExit()) CDialog::OnOK();
}

void CTabreloDlg::OnCancel() {
  if (CanExit()) CDialog::OnCancel();
}
