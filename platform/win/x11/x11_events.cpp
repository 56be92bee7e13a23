// The wait for input and its dispatch: exposes, the dialog manager's keys
// and mouse, the close box, resizes and iconic state.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/win/loop.h"
#include "platform/win/x11/x11_backend_impl.h"

namespace win::x11 {
namespace {

bool Contains(const RECT& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The push button under a point, or -1.
int PushButtonAt(HWND hwnd, int x, int y) {
  for (int i = 0; i < static_cast<int>(hwnd->controls.size()); ++i)
    if (IsPushButton(hwnd->controls[i]) && Contains(hwnd->controls[i].rect, x, y)) return i;
  return -1;
}

LPARAM SizeParam(int width, int height) {
  return static_cast<LPARAM>(static_cast<WORD>(width) | static_cast<DWORD>(static_cast<WORD>(height)) << 16);
}

}  // namespace

void X11Backend::WaitForEvents() {
  for (;;) {
    // Xlib may already hold events it read while waiting for a reply; they
    // never make the connection readable again, so look before sleeping.
    bool queued = XPending(display_) > 0;

    std::vector<pollfd> fds{{ConnectionNumber(display_), POLLIN, 0}};
    const ExternalSources& sources = GetExternalSources();
    if (sources.fds)
      for (int fd : sources.fds()) fds.push_back({fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), queued ? 0 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("waiting for X events: ") + std::strerror(errno));
    }

    bool handled = false;
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
      // An earlier callback may have dropped this source.
      const ExternalSources& current = GetExternalSources();
      std::vector<int> still = current.fds ? current.fds() : std::vector<int>{};
      if (std::find(still.begin(), still.end(), fds[i].fd) == still.end() || !current.onReadable) continue;
      current.onReadable(fds[i].fd);
      handled = true;
    }
    if (handled) {
      XFlush(display_);
      return;
    }

    if (queued || (fds[0].revents & POLLIN)) {
      // XPending reads what arrived; the data may have been only replies.
      if (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        Dispatch(event);
        XFlush(display_);
        return;
      }
    }
  }
}

void X11Backend::Dispatch(XEvent& event) {
  switch (event.type) {
    case Expose:
      OnExpose(event.xexpose);
      // Take every expose already queued, then paint each window once.
      while (XPending(display_) > 0) {
        XEvent next;
        XPeekEvent(display_, &next);
        if (next.type != Expose) break;
        XNextEvent(display_, &next);
        OnExpose(next.xexpose);
      }
      RepaintDamaged();
      break;
    case ButtonPress:
    case ButtonRelease:
      OnButton(event.xbutton);
      break;
    case MotionNotify:
      // Only the latest of a run of positions matters.
      while (XPending(display_) > 0) {
        XEvent next;
        XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
        XNextEvent(display_, &event);
      }
      OnMotion(event.xmotion);
      break;
    case KeyPress:
      OnKey(event.xkey);
      break;
    case ClientMessage:
      OnClientMessage(event.xclient);
      break;
    case ConfigureNotify:
      OnConfigure(event.xconfigure);
      break;
    case MapNotify:
    case UnmapNotify:
      OnStateEvent(event.xany.window, event.xany.serial, event.type);
      break;
    case PropertyNotify:
      if (event.xproperty.atom == wmState_) OnStateEvent(event.xproperty.window, event.xany.serial, event.type);
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    default:
      break;
  }
}

void X11Backend::ServeExposesOnly() {
  // XCheckIfEvent reads what the connection has, so nothing buffered is
  // missed, and takes only the events the predicate picks.
  auto isExpose = [](Display*, XEvent* event, XPointer) -> Bool { return event->type == Expose; };
  XEvent event;
  bool exposed = false;
  while (XCheckIfEvent(display_, &event, isExpose, nullptr)) {
    OnExpose(event.xexpose);
    exposed = true;
  }
  if (exposed) RepaintDamaged();
  XFlush(display_);
}

void X11Backend::OnExpose(const XExposeEvent& event) {
  HWND hwnd = HwndOf(event.window);
  NativeWindow* native = NativeOf(hwnd);
  if (!native || event.width <= 0 || event.height <= 0) return;
  int left = event.x, top = event.y, right = event.x + event.width, bottom = event.y + event.height;
  if (native->damaged) {
    left = std::min<int>(left, native->damage.x);
    top = std::min<int>(top, native->damage.y);
    right = std::max(right, native->damage.x + native->damage.width);
    bottom = std::max(bottom, native->damage.y + native->damage.height);
  }
  native->damaged = true;
  native->damage = {static_cast<short>(left), static_cast<short>(top), static_cast<unsigned short>(right - left),
                    static_cast<unsigned short>(bottom - top)};
}

void X11Backend::OnButton(const XButtonEvent& event) {
  if (event.button != Button1) return;
  HWND hwnd = HwndOf(event.window);
  NativeWindow* native = NativeOf(hwnd);
  if (!native) return;
  if (event.type == ButtonPress) {
    if (hwnd->disabled) return;
    int index = PushButtonAt(hwnd, event.x, event.y);
    if (index < 0) return;
    // A push button takes the focus and looks pressed while the button is
    // held over it; the click happens on release.
    native->captured = index;
    hwnd->focus = index;
    hwnd->controls[index].pressed = true;
    ControlsChanged(hwnd);
    return;
  }
  int index = native->captured;
  if (index < 0 || index >= static_cast<int>(hwnd->controls.size())) return;
  native->captured = -1;
  hwnd->controls[index].pressed = false;
  ControlsChanged(hwnd);
  if (!hwnd->disabled && Contains(hwnd->controls[index].rect, event.x, event.y)) PressControl(hwnd, index);
}

void X11Backend::OnMotion(const XMotionEvent& event) {
  HWND hwnd = HwndOf(event.window);
  NativeWindow* native = NativeOf(hwnd);
  if (!native || native->captured < 0 || native->captured >= static_cast<int>(hwnd->controls.size())) return;
  Control& control = hwnd->controls[native->captured];
  bool inside = Contains(control.rect, event.x, event.y);
  if (control.pressed == inside) return;
  control.pressed = inside;
  ControlsChanged(hwnd);
}

void X11Backend::OnKey(XKeyEvent& event) {
  HWND hwnd = HwndOf(event.window);
  if (!NativeOf(hwnd) || hwnd->disabled || !hwnd->isDialog) return;
  bool shift = event.state & ShiftMask;
  switch (XLookupKeysym(&event, 0)) {
    case XK_Return:
    case XK_KP_Enter:
      DialogKey(hwnd, Key::Return);
      break;
    case XK_Escape:
      DialogKey(hwnd, Key::Escape);
      break;
    case XK_Tab:
      DialogKey(hwnd, shift ? Key::BackTab : Key::Tab);
      break;
    case XK_ISO_Left_Tab:
      DialogKey(hwnd, Key::BackTab);
      break;
    case XK_space:
      DialogKey(hwnd, Key::Space);
      break;
    default:
      break;
  }
}

void X11Backend::OnClientMessage(const XClientMessageEvent& event) {
  HWND hwnd = HwndOf(event.window);
  if (!NativeOf(hwnd) || event.message_type != wmProtocols_ || event.format != 32) return;
  if (static_cast<Atom>(event.data.l[0]) != wmDeleteWindow_) return;
  // The close box of a window whose owned message box is up does nothing.
  if (hwnd->disabled) return;
  SendMessage(hwnd, WM_CLOSE, 0, 0);
}

void X11Backend::OnConfigure(const XConfigureEvent& event) {
  HWND hwnd = HwndOf(event.window);
  if (!NativeOf(hwnd) || hwnd->iconic) return;
  if (event.width == hwnd->width && event.height == hwnd->height) return;
  hwnd->width = event.width;
  hwnd->height = event.height;
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, SizeParam(event.width, event.height));
}

std::optional<long> X11Backend::ReadWmState(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> state;
  if (XGetWindowProperty(display_, window, wmState_, 0, 2, False, wmState_, &type, &format, &count, &after, &data) ==
          Success &&
      type == wmState_ && format == 32 && count >= 1) {
    state = reinterpret_cast<long*>(data)[0];
  }
  if (data) XFree(data);
  return state;
}

void X11Backend::OnStateEvent(Window window, unsigned long serial, int type) {
  HWND hwnd = HwndOf(window);
  NativeWindow* native = NativeOf(hwnd);
  // A hidden window has no iconic state to follow; events from before our
  // own latest request describe a state we asked to leave.
  if (!native || !hwnd->visible || serial < native->stateSerial) return;
  // The window manager says what it did in WM_STATE; without one, being
  // unmapped by someone else is the nearest thing to being iconified.
  if (std::optional<long> state = ReadWmState(window)) {
    if (*state == IconicState) SetIconicFromOutside(hwnd, true);
    else if (*state == NormalState) SetIconicFromOutside(hwnd, false);
  } else if (type == MapNotify) {
    SetIconicFromOutside(hwnd, false);
  } else if (type == UnmapNotify) {
    SetIconicFromOutside(hwnd, true);
  }
}

void X11Backend::SetIconicFromOutside(HWND hwnd, bool iconic) {
  if (hwnd->iconic == iconic) return;
  hwnd->iconic = iconic;
  if (iconic) SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  else SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, SizeParam(hwnd->width, hwnd->height));
}

}  // namespace win::x11
