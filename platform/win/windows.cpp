// Windows, messages and the event loop, common to both backends.
#include <deque>
#include <stdexcept>

#include "platform/win/backend.h"
#include "platform/win/loop.h"

namespace win {
namespace {

// CurrentBackend throws until InstallBackend fills this.
std::unique_ptr<Backend> g_backend;
ExternalSources g_sources;

struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Messages queued by PostMessage, delivered in order by RunLoopUntil.
std::deque<Posted> g_posted;

}  // namespace

void InstallBackend(std::unique_ptr<Backend> backend) {
  // Clearing the queue means messages posted under the previous backend are never delivered under
  // the new one.
  g_posted.clear();
  g_backend = std::move(backend);
}

Backend& CurrentBackend() {
  if (!g_backend) throw std::logic_error("no window-system backend installed");
  return *g_backend;
}

bool HasBackend() { return g_backend != nullptr; }

void SetExternalSources(ExternalSources sources) { g_sources = std::move(sources); }
const ExternalSources& GetExternalSources() { return g_sources; }

bool IsPushButton(const Control& control) {
  DWORD type = control.style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

const Control* DefaultButton(HWND dialog) {
  // The focused control wins if it is a push button. Otherwise the first BS_DEFPUSHBUTTON in
  // control order wins, and null means neither exists.
  if (dialog->focus >= 0 && IsPushButton(dialog->controls[dialog->focus])) return &dialog->controls[dialog->focus];
  for (const auto& c : dialog->controls)
    if ((c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return &c;
  return nullptr;
}

void RunLoopUntil(const bool& done) {
  while (!done) {
    // Posted messages are delivered one per pass, before the backend is asked to wait. done is
    // re-checked after each message, so a handler that sets it stops the loop before the next
    // message. A message whose window was destroyed after posting is dropped.
    if (!g_posted.empty()) {
      Posted p = g_posted.front();
      g_posted.pop_front();
      if (IsWindow(p.hwnd)) SendMessage(p.hwnd, p.msg, p.wParam, p.lParam);
      continue;
    }
    CurrentBackend().WaitForEvents();
  }
}

std::intptr_t RunModalLoop(HWND dialog) {
  // EndDialog sets this flag from inside a handler. A nested loop watches its own flag, so ending
  // an inner box does not end the dialog.
  RunLoopUntil(dialog->ended);
  return dialog->result;
}

void PressControl(HWND dialog, int index) {
  // An index out of range or on a non-push-button does nothing, so no command is sent.
  if (index < 0 || index >= static_cast<int>(dialog->controls.size())) return;
  const Control& c = dialog->controls[index];
  if (!IsPushButton(c)) return;
  dialog->focus = index;
  // The backend hears of the focus change before the command runs, which may end or destroy the
  // dialog.
  CurrentBackend().ControlsChanged(dialog);
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), BN_CLICKED), 0);
}

void DialogKey(HWND dialog, Key key) {
  switch (key) {
    case Key::Return: {
      const Control* button = DefaultButton(dialog);
      // With no focused or default push button, Return still sends IDOK.
      int id = button ? button->id : IDOK;
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
      break;
    }
    case Key::Escape:
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      break;
    case Key::Space:
      if (dialog->focus >= 0) PressControl(dialog, dialog->focus);
      break;
    case Key::Tab:
    case Key::BackTab: {
      int n = static_cast<int>(dialog->controls.size());
      // BackTab steps by n - 1, which is -1 modulo n. Tab with no focus starts from -1, so control
      // 0 is tried first; BackTab with no focus starts from 0, so control n - 1 is tried first.
      // With n = 4 and focus 1, BackTab tries 0, 3, 2, then 1 itself. If no control has
      // WS_TABSTOP, focus stays as it was, and with no controls the loop does not run.
      int step = key == Key::Tab ? 1 : n - 1;
      for (int i = 1; i <= n; ++i) {
        int next = ((dialog->focus < 0 ? (key == Key::Tab ? -1 : 0) : dialog->focus) + i * step) % n;
        if (next < 0) next += n;
        if (dialog->controls[next].style & WS_TABSTOP) {
          dialog->focus = next;
          CurrentBackend().ControlsChanged(dialog);
          break;
        }
      }
      break;
    }
  }
}

void FocusFirstTabStop(HWND dialog) {
  // With no tab stop, focus stays -1.
  for (int i = 0; i < static_cast<int>(dialog->controls.size()); ++i) {
    if (dialog->controls[i].style & WS_TABSTOP) {
      dialog->focus = i;
      return;
    }
  }
}

HWND CreateWindowRecord(WNDPROC proc, HWND owner) {
  // Records stay allocated after destruction, so a stale handle is
  // recognisable instead of dangling; there are only a handful per run.
  static std::vector<std::unique_ptr<WindowHandle>> records;
  records.push_back(std::make_unique<WindowHandle>());
  HWND hwnd = records.back().get();
  hwnd->proc = proc;
  hwnd->owner = owner;
  return hwnd;
}

}  // namespace win

namespace {

bool Alive(HWND hwnd) { return hwnd && !hwnd->destroyed; }

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null or destroyed window gets 0 without any procedure running. A window without a procedure
  // gets DefWindowProc.
  if (!Alive(hwnd)) return 0;
  return hwnd->proc ? hwnd->proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!Alive(hwnd)) return FALSE;
  // Only queued here; RunLoopUntil checks liveness again at delivery.
  win::g_posted.push_back({hwnd, msg, wParam, lParam});
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Alive(hwnd) ? TRUE : FALSE; }

BOOL ShowWindow(HWND hwnd, int command) {
  if (!Alive(hwnd)) return FALSE;
  // Returns the visibility from before the call.
  BOOL wasVisible = hwnd->visible ? TRUE : FALSE;
  auto& backend = win::CurrentBackend();
  switch (command) {
    case SW_HIDE:
      if (hwnd->visible) {
        hwnd->visible = false;
        backend.ShowNative(hwnd, false);
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      // Minimizing leaves visibility unchanged, so a hidden window stays hidden.
      hwnd->iconic = true;
      backend.SetIconicNative(hwnd, true);
      break;
    case SW_RESTORE:
      hwnd->iconic = false;
      backend.SetIconicNative(hwnd, false);
      // Restore clears iconic and then shows. Any command not handled above, SW_SHOW included,
      // also shows.
      [[fallthrough]];
    default:
      if (!hwnd->visible) {
        hwnd->visible = true;
        backend.ShowNative(hwnd, true);
      }
      break;
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) { return Alive(hwnd) && hwnd->visible ? TRUE : FALSE; }
BOOL IsIconic(HWND hwnd) { return Alive(hwnd) && hwnd->iconic ? TRUE : FALSE; }

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!Alive(hwnd) || !rect) return FALSE;
  *rect = RECT{0, 0, hwnd->width, hwnd->height};
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!Alive(hwnd)) return FALSE;
  // WM_DESTROY is sent while the window is still alive, so its procedure can still use it. Once
  // destroyed is set, every later call on the handle fails, but the record stays allocated.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  win::CurrentBackend().DestroyNative(hwnd);
  hwnd->destroyed = true;
  hwnd->visible = false;
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // A dialog turns the close into its Cancel command.
      if (hwnd->isDialog) SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      else DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // With no handler, the paint is still bracketed by BeginPaint and EndPaint, so the backend
      // sees an empty paint.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ICONERASEBKGND:
      win::EraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
      // Returning 1 reports the background as erased.
      return 1;
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lParam);
      // Any wParam other than ICON_BIG targets the small icon. The icon it replaces is returned.
      HICON old = wParam == ICON_BIG ? hwnd->bigIcon : hwnd->smallIcon;
      (wParam == ICON_BIG ? hwnd->bigIcon : hwnd->smallIcon) = icon;
      win::CurrentBackend().IconsChanged(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    default:
      return 0;
  }
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // A null text becomes empty and a null caption becomes "Error".
  return win::CurrentBackend().MessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return win::CurrentBackend().ScreenWidth();
    case SM_CYSCREEN:
      return win::CurrentBackend().ScreenHeight();
    case SM_CXICON:
    case SM_CYICON:
      // Icon sizes are fixed at 32 and 16; unknown indices give 0.
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    default:
      return 0;
  }
}

BOOL EndDialog(HWND dialog, std::intptr_t result) {
  if (!Alive(dialog)) return FALSE;
  // The dialog is only marked, not hidden or destroyed. RunModalLoop returns once the current
  // message has finished.
  dialog->ended = true;
  dialog->result = result;
  return TRUE;
}
