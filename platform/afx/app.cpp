#include "platform/afx/app.h"

#include <cctype>
#include <sstream>
#include <string>

namespace {
CWinApp* g_app = nullptr;

// True when a token of the command line is /name or -name, in any case.
bool HasSwitch(LPCTSTR commandLine, const char* name) {
  std::istringstream tokens(commandLine ? commandLine : "");
  std::string token;
  while (tokens >> token) {
    if (token.size() < 2 || (token[0] != '/' && token[0] != '-')) continue;
    std::string word = token.substr(1);
    std::string wanted = name;
    if (word.size() != wanted.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(word[i])) == std::tolower(static_cast<unsigned char>(wanted[i]));
    if (same) return true;
  }
  return false;
}
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName ? appName : "Tabrelo") { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

BOOL CWinApp::InitInstance() { return TRUE; }

// The application's own message loop; a dialog-based program never enters it.
int CWinApp::Run() { return ExitInstance(); }

int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT resourceId) const { return LoadIconFromResource(static_cast<int>(resourceId)); }

// The look of controls is the window system's own.
BOOL CWinApp::Enable3dControls() { return TRUE; }

BOOL CWinApp::RunEmbedded() { return HasSwitch(m_lpCmdLine, "Embedding") ? TRUE : FALSE; }
BOOL CWinApp::RunAutomated() { return HasSwitch(m_lpCmdLine, "Automation") ? TRUE : FALSE; }

// There is no help file to show.
void CWinApp::OnHelp() {}

int AfxWinMain(LPCTSTR commandLine) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_lpCmdLine = commandLine ? commandLine : "";
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
  if (owner && !::IsWindowVisible(owner)) owner = nullptr;
  return ::MessageBoxA(owner, text, app ? app->m_pszAppName : "Tabrelo", type);
}
