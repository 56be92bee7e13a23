// The application object and the program's entry into the class library.
#pragma once

#include "platform/afx/wnd.h"

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  CWnd* m_pMainWnd = nullptr;
  LPCTSTR m_pszAppName;
  LPCTSTR m_lpCmdLine = "";

  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();

  HICON LoadIcon(UINT resourceId) const;
  BOOL Enable3dControls();
  // The command line asks for a start as an embedded or automation server.
  BOOL RunEmbedded();
  BOOL RunAutomated();

  void OnHelp();

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();

// Runs the application: InitInstance, then Run if it answered TRUE.
// `commandLine` is the command line without the program name.
int AfxWinMain(LPCTSTR commandLine);

int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);

constexpr UINT ID_HELP = 0xE146;
