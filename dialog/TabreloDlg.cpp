#include "dialog/TabreloDlg.h"

#include "app/DlgProxy.h"
#include "platform/afx/app.h"

IMPLEMENT_DYNAMIC(CTabreloDlg, CDialog)

BEGIN_MESSAGE_MAP(CTabreloDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_CLOSE()
  ON_BN_CLICKED(1000, OnDraw)
  ON_BN_CLICKED(1004, OnConfigureExcel)
END_MESSAGE_MAP()

CTabreloDlg::CTabreloDlg(CWnd* pParent) : CDialog(CTabreloDlg::IDD, pParent) {
  m_hDlgIcon = AfxGetApp()->LoadIcon(128);
  m_pProxy = nullptr;
}

CTabreloDlg::~CTabreloDlg() {
  // The proxy lives on while its clients hold it; it must not point here.
  if (m_pProxy != nullptr) m_pProxy->m_pDlg = nullptr;
}

void CTabreloDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CTabreloDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hDlgIcon, TRUE);
  SetIcon(m_hDlgIcon, FALSE);
  m_nCellCount = 0;
  return TRUE;
}

// Minimised, the dialog paints its icon centred in the client area. The
// picture that DRAW paints is never painted again here.
void CTabreloDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hDlgIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CTabreloDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hDlgIcon); }
