#include "app/DlgProxy.h"

#include "dialog/TabreloDlg.h"
#include "platform/afx/app.h"

const GUID CTabreloDlgAutoProxy::guid = {
    0xB8FC76EC, 0x0261, 0x4AFE, {0x9C, 0x32, 0x07, 0x04, 0x14, 0x38, 0xAE, 0xF2}};

const IID IID_ITabrelo = {0x8DA8A7A0, 0x13DB, 0x48E5, {0xAC, 0x3A, 0xF2, 0xFB, 0x60, 0xCB, 0x18, 0x5A}};

IMPLEMENT_RUNTIMECLASS(CTabreloDlgAutoProxy, CCmdTarget, 0xFFFF, &CTabreloDlgAutoProxy::CreateObject)

// Every object a client asks for is served by a process of its own.
COleObjectFactory CTabreloDlgAutoProxy::factory(CTabreloDlgAutoProxy::guid, RUNTIME_CLASS(CTabreloDlgAutoProxy),
                                                TRUE, "Tabrelo.Application");

BEGIN_MESSAGE_MAP(CTabreloDlgAutoProxy, CCmdTarget)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CTabreloDlgAutoProxy, CCmdTarget)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CTabreloDlgAutoProxy, CCmdTarget)
  INTERFACE_PART(CTabreloDlgAutoProxy, IID_ITabrelo, Dispatch)
END_INTERFACE_MAP()

namespace {
CWnd* MainWindow() { return AfxGetApp() != nullptr ? AfxGetApp()->m_pMainWnd : nullptr; }
}  // namespace

// A proxy ties itself to the main dialog; while there is none (the program
// is starting or ending) the creation is refused.
CObject* CTabreloDlgAutoProxy::CreateObject() {
  CWnd* main = MainWindow();
  if (main == nullptr || !main->IsKindOf(RUNTIME_CLASS(CTabreloDlg))) return nullptr;
  return DEBUG_NEW CTabreloDlgAutoProxy;
}

CTabreloDlgAutoProxy::CTabreloDlgAutoProxy() {
  EnableAutomation();
  AfxOleLockApp();

  CWnd* main = MainWindow();
  ASSERT(main != nullptr);
  ASSERT_VALID(main);
  ASSERT_KINDOF(CTabreloDlg, main);

  m_pDlg = nullptr;
  if (main != nullptr && main->IsKindOf(RUNTIME_CLASS(CTabreloDlg))) {
    m_pDlg = static_cast<CTabreloDlg*>(main);
    // A proxy that the dialog no longer points to must not point back.
    if (m_pDlg->m_pProxy != nullptr && m_pDlg->m_pProxy != this) m_pDlg->m_pProxy->m_pDlg = nullptr;
    m_pDlg->m_pProxy = this;
  }
}

CTabreloDlgAutoProxy::~CTabreloDlgAutoProxy() {
  // Unlink first, so that the unlock finds a dialog that may close again.
  if (m_pDlg != nullptr && m_pDlg->m_pProxy == this) m_pDlg->m_pProxy = nullptr;
  AfxOleUnlockApp();
}

void CTabreloDlgAutoProxy::OnFinalRelease() { CCmdTarget::OnFinalRelease(); }
