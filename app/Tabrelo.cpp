// Start reading here. InitInstance starts the object runtime, then either
// publishes the automation server's class factory (started by a client) or
// rewrites its registry entries (started by the user), and runs the main
// dialog modally; when the dialog ends, the program ends.
#include "app/Tabrelo.h"

#include "dialog/TabreloDlg.h"
#include "platform/afx/ole_factory.h"

BEGIN_MESSAGE_MAP(CTabreloApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CTabreloApp::CTabreloApp() : CWinApp(nullptr) {}

CTabreloApp::~CTabreloApp() = default;

CTabreloApp theApp;

BOOL CTabreloApp::InitInstance() {
  if (!AfxOleInit()) {
    AfxMessageBox("Could not initialize COM dll", MB_OK, 0);
    return FALSE;
  }
  AfxEnableControlContainer();
  Enable3dControls();

  if (RunEmbedded() || RunAutomated()) {
    COleObjectFactory::RegisterAll();
  } else {
    COleObjectFactory::UpdateRegistryAll(TRUE);
  }

  CTabreloDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // Nothing may reach the dialog through the main-window pointer once it is gone.
  m_pMainWnd = nullptr;
  return FALSE;
}
