// The connection to the display and the top-level windows: creating,
// showing, iconifying and naming them, and their icons.
#include "platform/win/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrender.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/ole/waiting.h"
#include "platform/win/icon.h"
#include "platform/win/x11/x11_backend_impl.h"
#include "platform/win/x11/x11_text.h"

namespace win::x11 {
namespace {

// A window the user may resize; dialogs and message boxes have a fixed size.
constexpr DWORD WS_THICKFRAME = 0x00040000;

// Every backend window selects these events: exposes for repainting, keys and Button1 press,
// release and motion for the dialog manager, StructureNotify for resizes and map changes, and
// PropertyChange so changes to WM_STATE reach OnStateEvent.
constexpr long kEventMask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                            StructureNotifyMask | PropertyChangeMask;

// The RENDER extension's first error code on our display, -1 if it has none.
int g_renderErrorBase = -1;

// Installed by the constructor as the Xlib error handler. Returning 0 lets Xlib carry on past the
// error; any error not skipped here ends the process at once, after the message is printed.
int OnXError(Display* display, XErrorEvent* error) {
  // Events, drawing and property requests can still name a window that was
  // destroyed (by us or by another client) before the server got to them;
  // the server frees a window's render pictures (text, icons) along with it.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  // The base stays -1 when RENDER is missing, so no code matches. Otherwise BadPicture is an
  // offset from the extension's base: with a base of 140, a bad picture arrives as code 141.
  if (g_renderErrorBase >= 0 && error->error_code == g_renderErrorBase + BadPicture) return 0;
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "tabrelo: fatal X error on display %s: %s (request %d.%d, resource 0x%lx)\n",
               DisplayString(display), text, error->request_code, error->minor_code, error->resourceid);
  std::fflush(stderr);
  // Exiting normally would run destructors that talk to the server again.
  std::_Exit(EXIT_FAILURE);
}

// Exits with a failure status straight away and, like OnXError, skips destructors.
[[noreturn]] int OnXIOError(Display* display) {
  std::fprintf(stderr, "tabrelo: lost the connection to X display %s\n", DisplayString(display));
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

// The dynamic_cast yields null when the installed backend is another kind, so the two exported
// lookups at the end answer 0 or null.
X11Backend* CurrentX11Backend() { return HasBackend() ? dynamic_cast<X11Backend*>(&CurrentBackend()) : nullptr; }

}  // namespace

// Takes over the display, which the destructor closes. The error handlers and g_renderErrorBase
// are process-wide, so they describe the most recently constructed backend's display.
X11Backend::X11Backend(Display* display)
    : display_(display),
      screen_(DefaultScreen(display)),
      root_(RootWindow(display, screen_)),
      visual_(DefaultVisual(display, screen_)),
      colormap_(DefaultColormap(display, screen_)),
      depth_(DefaultDepth(display, screen_)) {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  int renderEventBase = 0;
  if (!XRenderQueryExtension(display_, &renderEventBase, &g_renderErrorBase)) g_renderErrorBase = -1;

  // A window manager owns the WM_Sn selection for screen n, for example "WM_S0" on screen 0;
  // HasWindowManager asks who owns it.
  std::string screenSelection = "WM_S" + std::to_string(screen_);
  char* names[] = {
      const_cast<char*>("WM_PROTOCOLS"),     const_cast<char*>("WM_DELETE_WINDOW"),
      const_cast<char*>("WM_STATE"),         screenSelection.data(),
      const_cast<char*>("_NET_WM_NAME"),     const_cast<char*>("_NET_WM_ICON_NAME"),
      const_cast<char*>("UTF8_STRING"),      const_cast<char*>("_NET_WM_ICON"),
      const_cast<char*>("_NET_WM_WINDOW_TYPE"), const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"),
  };
  // XInternAtoms fills atoms in the order of names, so the index assignments below must follow
  // that array; a new atom needs an entry in both places.
  Atom atoms[std::size(names)];
  XInternAtoms(display_, names, static_cast<int>(std::size(names)), False, atoms);
  wmProtocols_ = atoms[0];
  wmDeleteWindow_ = atoms[1];
  wmState_ = atoms[2];
  wmScreenSelection_ = atoms[3];
  netWmName_ = atoms[4];
  netWmIconName_ = atoms[5];
  utf8String_ = atoms[6];
  netWmIcon_ = atoms[7];
  netWmWindowType_ = atoms[8];
  netWmWindowTypeDialog_ = atoms[9];

  // font_ stays null when fontconfig finds no match. CreateX11Backend checks HasFont and refuses
  // such a backend.
  font_ = XftFontOpen(display_, screen_, XFT_FAMILY, XftTypeString, "sans-serif", XFT_PIXEL_SIZE, XftTypeDouble,
                      static_cast<double>(kFontPixelSize), nullptr);
  XRenderColor black{0, 0, 0, 0xFFFF};
  XftColorAllocValue(display_, visual_, colormap_, &black, &textColor_);

  // While a call to another process waits, windows still repaint.
  ole::SetServedWhileWaiting({ConnectionNumber(display_), [this] { ServeExposesOnly(); }});
}

// Frees each NativeWindow that is still listed without reading its window record, which may
// already be gone. The waiting hook is cleared only if it is still the one registered for this
// connection's descriptor.
X11Backend::~X11Backend() {
  if (ole::GetServedWhileWaiting().fd == ConnectionNumber(display_)) ole::SetServedWhileWaiting({});
  for (auto& [window, native] : windows_) {
    XftDrawDestroy(native->draw);
    XFreeGC(display_, native->gc);
    XDestroyWindow(display_, window);
  }
  XftColorFree(display_, visual_, colormap_, &textColor_);
  if (font_) XftFontClose(display_, font_);
  XCloseDisplay(display_);
}

// Null for a null handle, for a destroyed record, or for a record that has no native part yet.
NativeWindow* X11Backend::NativeOf(HWND hwnd) const {
  return hwnd && !hwnd->destroyed ? static_cast<NativeWindow*>(hwnd->native) : nullptr;
}

HWND X11Backend::HwndOf(Window window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second->hwnd;
}

int X11Backend::ScreenWidth() { return DisplayWidth(display_, screen_); }
int X11Backend::ScreenHeight() { return DisplayHeight(display_, screen_); }

// A round trip to the server on every call. The answer is true only while some client owns the
// selection.
bool X11Backend::HasWindowManager() { return XGetSelectionOwner(display_, wmScreenSelection_) != None; }

// The legacy WM_NAME and WM_ICON_NAME get the title converted to Latin-1, while the _NET_
// properties carry the full UTF-8 bytes typed UTF8_STRING.
void X11Backend::SetTitle(Window window, const std::string& title) {
  std::string utf8 = ToUtf8(title);
  std::string latin1 = Utf8ToLatin1(utf8);
  XStoreName(display_, window, latin1.c_str());
  XSetIconName(display_, window, latin1.c_str());
  auto bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  int length = static_cast<int>(utf8.size());
  XChangeProperty(display_, window, netWmName_, utf8String_, 8, PropModeReplace, bytes, length);
  XChangeProperty(display_, window, netWmIconName_, utf8String_, 8, PropModeReplace, bytes, length);
}

// Reads hwnd->native, so CreateNative sets that field before calling here. A window without
// WS_THICKFRAME gets min = max = its size: a 200x100 dialog asks for exactly 200x100.
void X11Backend::SetSizeHints(HWND hwnd, int x, int y) {
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PPosition | PSize;
  hints->x = x;
  hints->y = y;
  hints->width = hwnd->width;
  hints->height = hwnd->height;
  if (!(hwnd->style & WS_THICKFRAME)) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = hwnd->width;
    hints->min_height = hints->max_height = hwnd->height;
  }
  XSetWMNormalHints(display_, static_cast<NativeWindow*>(hwnd->native)->window, hints);
  XFree(hints);
}

// InputHint asks the window manager to give the window keyboard focus. The initial state takes
// effect only at the next map, which is why ShowNative and SetIconicNative set it again before
// mapping.
void X11Backend::SetInitialState(Window window, bool iconic) {
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = iconic ? IconicState : NormalState;
  XSetWMHints(display_, window, hints);
  XFree(hints);
}

// Does nothing when the record already has a native window. Sizes are raised to at least 1 because
// X refuses zero-sized windows. With DS_CENTER, a 300-pixel-wide window on a 1024-pixel screen
// gets x = 362; otherwise it is placed at 0,0.
void X11Backend::CreateNative(HWND hwnd) {
  if (hwnd->native) return;
  if (hwnd->width < 1) hwnd->width = 1;
  if (hwnd->height < 1) hwnd->height = 1;
  int x = 0;
  int y = 0;
  if (hwnd->style & DS_CENTER) {
    x = (ScreenWidth() - hwnd->width) / 2;
    y = (ScreenHeight() - hwnd->height) / 2;
  }

  XSetWindowAttributes attributes{};
  attributes.background_pixel = Pixel(kFaceColor);
  attributes.border_pixel = 0;
  attributes.colormap = colormap_;
  attributes.event_mask = kEventMask;
  Window window = XCreateWindow(display_, root_, x, y, static_cast<unsigned>(hwnd->width),
                                static_cast<unsigned>(hwnd->height), 0, depth_, InputOutput, visual_,
                                CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);

  auto native = std::make_unique<NativeWindow>();
  native->hwnd = hwnd;
  native->window = window;
  native->gc = XCreateGC(display_, window, 0, nullptr);
  native->draw = XftDrawCreate(display_, window, visual_, colormap_);
  // Must come before SetSizeHints and IconsChanged, which reach the native part through hwnd.
  hwnd->native = native.get();
  windows_[window] = std::move(native);

  SetTitle(window, hwnd->title);
  XClassHint classHint{const_cast<char*>("tabrelo"), const_cast<char*>("Tabrelo")};
  XSetClassHint(display_, window, &classHint);
  // The close box then arrives as a ClientMessage, which OnClientMessage turns into WM_CLOSE,
  // instead of the window manager ending the connection.
  XSetWMProtocols(display_, window, &wmDeleteWindow_, 1);
  SetSizeHints(hwnd, x, y);
  SetInitialState(window, hwnd->iconic);
  // The transient-for hint is set only when the owner still has a native window.
  if (NativeWindow* owner = NativeOf(hwnd->owner)) XSetTransientForHint(display_, window, owner->window);
  if (hwnd->isMessageBox || hwnd->owner) {
    XChangeProperty(display_, window, netWmWindowType_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&netWmWindowTypeDialog_), 1);
  }
  // Icons assigned before the window existed are sent now, once NativeOf can find the native part.
  if (hwnd->bigIcon || hwnd->smallIcon) IconsChanged(hwnd);
  XFlush(display_);
}

// hwnd->native is cleared first so later lookups see no native window. The map entry is erased
// last because native->window is still read from it; late events for the X window then find no
// record.
void X11Backend::DestroyNative(HWND hwnd) {
  auto* native = static_cast<NativeWindow*>(hwnd->native);
  if (!native) return;
  hwnd->native = nullptr;
  XftDrawDestroy(native->draw);
  XFreeGC(display_, native->gc);
  XDestroyWindow(display_, native->window);
  XFlush(display_);
  windows_.erase(native->window);  // frees native
}

void X11Backend::ShowNative(HWND hwnd, bool visible) {
  NativeWindow* native = NativeOf(hwnd);
  if (!native) return;
  // The serial of the next request. OnStateEvent drops map, unmap and WM_STATE events with lower
  // serials, since those describe a state from before this request.
  native->stateSerial = NextRequest(display_);
  if (!visible) {
    // Withdrawing (rather than a bare unmap) tells the window manager the
    // window is gone, not iconified.
    XWithdrawWindow(display_, native->window, screen_);
  } else {
    SetInitialState(native->window, hwnd->iconic);
    // Without a window manager there is nobody to show an icon: an iconic
    // window simply stays unmapped until it is restored.
    if (!hwnd->iconic || HasWindowManager()) XMapRaised(display_, native->window);
  }
  XFlush(display_);
}

void X11Backend::SetIconicNative(HWND hwnd, bool iconic) {
  NativeWindow* native = NativeOf(hwnd);
  if (!native) return;
  SetInitialState(native->window, iconic);
  // A hidden window only gets its hint, which is used at its next ShowNative; visible windows also
  // get a stateSerial like ShowNative's.
  if (hwnd->visible) {
    native->stateSerial = NextRequest(display_);
    if (!iconic) XMapRaised(display_, native->window);
    else if (HasWindowManager()) XIconifyWindow(display_, native->window, screen_);
    else XUnmapWindow(display_, native->window);
  }
  XFlush(display_);
}

void X11Backend::IconsChanged(HWND hwnd) {
  NativeWindow* native = NativeOf(hwnd);
  if (!native) return;
  HICON big = hwnd->bigIcon ? hwnd->bigIcon : hwnd->smallIcon;
  HICON small = hwnd->smallIcon ? hwnd->smallIcon : hwnd->bigIcon;
  const IconHandle::Image* images[] = {big ? big->Closest(32) : nullptr, small ? small->Closest(16) : nullptr};
  if (images[1] == images[0]) images[1] = nullptr;

  // _NET_WM_ICON: width, height, then the ARGB rows, for each size; format
  // 32 properties travel as longs on the client side.
  std::vector<long> data;
  for (const IconHandle::Image* image : images) {
    // An image whose pixel count is not width × height is skipped: a 16x16 image needs exactly 256
    // pixels.
    if (!image || image->argb.size() != static_cast<std::size_t>(image->width) * image->height) continue;
    data.push_back(image->width);
    data.push_back(image->height);
    for (std::uint32_t pixel : image->argb) data.push_back(static_cast<long>(pixel));
  }
  // With no usable image the property is removed rather than left holding an older icon.
  if (data.empty()) {
    XDeleteProperty(display_, native->window, netWmIcon_);
  } else {
    XChangeProperty(display_, native->window, netWmIcon_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
  }
  XFlush(display_);
}

}  // namespace win::x11

// Each failure answers null, with a message when error is given. On the font failure the backend
// is destroyed, which closes the display.
std::unique_ptr<win::Backend> CreateX11Backend(std::string* error) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    if (error) *error = "DISPLAY is not set";
    return nullptr;
  }
  Display* display = XOpenDisplay(name);
  if (!display) {
    if (error) *error = std::string("cannot open display ") + name;
    return nullptr;
  }
  auto backend = std::make_unique<win::x11::X11Backend>(display);
  if (!backend->HasFont()) {
    if (error) *error = std::string("no font found through fontconfig for display ") + name;
    return nullptr;
  }
  return backend;
}

// 0 when the X11 backend is not installed, when hwnd is null or destroyed, or when it has no
// native window.
unsigned long X11WindowOf(HWND hwnd) {
  win::x11::X11Backend* backend = win::x11::CurrentX11Backend();
  win::x11::NativeWindow* native = backend ? backend->NativeOf(hwnd) : nullptr;
  return native ? native->window : 0;
}

HWND X11WindowHandleOf(unsigned long window) {
  win::x11::X11Backend* backend = win::x11::CurrentX11Backend();
  return backend ? backend->HwndOf(window) : nullptr;
}
