/*
 * Keeps a map from window handles to their CWnd objects, so AfxWndProc can route each message to
 * the object's WindowProc. WindowProc tries command routing or the message map and otherwise falls
 * back to default processing. Attach and Detach keep the map in step with m_hWnd, and destruction
 * detaches. CDialog builds its window from a dialog resource and sends WM_INITDIALOG to run data
 * exchange. It then runs a modal loop until EndDialog and destroys the window. Commands a dialog
 * does not handle go on to the application.
 */
#include "platform/afx/wnd.h"

#include <map>
#include <stdexcept>

#include "platform/afx/app.h"
#include "platform/afx/exceptions.h"
#include "platform/win/dialog_template.h"
#include "platform/win/dialog_window.h"
#include "platform/win/loop.h"
#include "platform/win/resource_table.h"

namespace {
// A function-local static, made on first use; its pointers are not owned by the map.
std::map<HWND, CWnd*>& Permanent() {
  static std::map<HWND, CWnd*> map;
  return map;
}
}  // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Detaching keeps the map from pointing at a destroyed object; the window itself is left alone.
CWnd::~CWnd() {
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = Permanent().find(hwnd);
  return it == Permanent().end() ? nullptr : it->second;
}

void CWnd::Attach(HWND hwnd) {
  m_hWnd = hwnd;
  // Attaching a handle that is already mapped replaces the earlier object.
  Permanent()[hwnd] = this;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  Permanent().erase(hwnd);
  m_hWnd = nullptr;
  return hwnd;
}

CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return nullptr;
  // The wrapper belongs to the caller until ReleaseDC with this same window, which releases the
  // handle and deletes it.
  auto* wrapper = new CDC;
  wrapper->m_hDC = dc;
  return wrapper;
}

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  int released = ::ReleaseDC(m_hWnd, dc->m_hDC);
  delete dc;
  return released;
}

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  // The message result is the icon that was set before.
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND hwnd = m_hWnd;
  BOOL ok = ::DestroyWindow(hwnd);
  // The handle stays mapped during ::DestroyWindow, so any message delivered during it still
  // reaches this object. Detaching happens even when destruction fails.
  Detach();
  return ok;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Saved and restored because a handler may send a message to this window while it runs; without
  // the restore, a later Default() would replay the nested message.
  CurrentMessage saved = m_current;
  m_current = {message, wParam, lParam};
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = ::DefWindowProc(m_hWnd, message, wParam, lParam);
  m_current = saved;
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Commands go through OnCommand instead of the map; an unhandled one returns FALSE so
  // DefWindowProc runs.
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  // Entries are looked up by message alone, with id and code 0.
  const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), message, 0, 0);
  if (!e) return FALSE;
  switch (e->nSig) {
    case AfxSig::vv:
      (this->*e->pfn)();
      *result = 0;
      return TRUE;
    // The handler returns a cursor handle, which becomes the message result.
    case AfxSig::hv:
      *result = reinterpret_cast<LRESULT>((this->*e->pfnHcursor)());
      return TRUE;
    case AfxSig::end:
      break;
  }
  return FALSE;
}

// For example, wParam 0x00000001 routes id 1 (IDOK) with code 0.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

// Uses the message saved by WindowProc, so it is only meaningful while a message is being handled.
LRESULT CWnd::Default() { return ::DefWindowProc(m_hWnd, m_current.message, m_current.wParam, m_current.lParam); }

void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProc(hwnd, message, wParam, lParam);
  // Only thrown CException pointers are caught here; the exception is reported, then deleted, and
  // the message answers 0.
  try {
    return wnd->WindowProc(message, wParam, lParam);
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
    return 0;
  }
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  // DestroyWindow also detaches the handle from the map.
  if (m_hWnd) DestroyWindow();
}

std::intptr_t CDialog::DoModal() {
  auto bytes = win::FindResource(win::RT_DIALOG, static_cast<int>(m_nIDTemplate));
  // A missing resource or a template that will not parse answers -1 before any window exists.
  if (bytes.empty()) return -1;
  win::DialogTemplate dialogTemplate;
  try {
    dialogTemplate = win::ParseDialogTemplateEx(bytes);
  } catch (const std::runtime_error&) {
    return -1;
  }
  HWND hwnd = win::CreateDialogWindow(dialogTemplate, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, AfxWndProc);
  // Attached before WM_INITDIALOG so that AfxWndProc finds this object for it.
  Attach(hwnd);
  ::SendMessage(hwnd, WM_INITDIALOG, 0, 0);
  // Shown only if the window survived set-up, the template asks for WS_VISIBLE, and set-up did not
  // already end the dialog.
  if (::IsWindow(hwnd) && (dialogTemplate.style & WS_VISIBLE) && !hwnd->ended) ::ShowWindow(hwnd, SW_SHOW);
  // The loop's answer is the value given to EndDialog, for example IDOK.
  std::intptr_t result = win::RunModalLoop(hwnd);
  DestroyWindow();
  return result;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_INITDIALOG skips the message map and answers OnInitDialog's result.
  if (message == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnInitDialog() {
  // Exchange runs here with saveAndValidate FALSE; OnOK runs it with TRUE before ending the
  // dialog.
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// A dialog's commands go to its own map first, then to the application.
BOOL CDialog::OnCmdMsg(UINT id, int code) {
  // The dialog's own map is tried first; with no application, the command stays unhandled.
  if (CWnd::OnCmdMsg(id, code)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(id, code) : FALSE;
}
