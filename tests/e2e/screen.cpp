/*
 * Runs a private Xvfb and drives it through one Xlib connection, so that tests can look at the
 * program's windows and act as the user and as a window manager. The constructor starts Xvfb with
 * a pipe, reads back its display number, opens the display, checks for XTEST and loads an Xft font
 * and a black colour for drawing reference text. Window queries read properties and attributes;
 * input and window-manager actions end in XSync, so the server has the requests before the call
 * returns. Text checks render the expected string off screen in the same font, crop it to its ink
 * and search for it in grabbed pixels. The connection is closed before Xvfb is stopped.
 */
#include "tests/e2e/screen.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/win/x11/x11_backend.h"

namespace e2e {

Rgb FaceColour() {
  // COLORREF keeps red in the low byte, so 0x00C0D0E0 becomes MakeRgb(0xE0, 0xD0, 0xC0), that is
  // 0xE0D0C0.
  COLORREF face = win::x11::kFaceColor;  // 0x00BBGGRR
  return MakeRgb(face & 0xFF, face >> 8 & 0xFF, face >> 16 & 0xFF);
}

struct Screen::Connection {
  Display* display = nullptr;
  XftFont* font = nullptr;
  XftColor black{};
  bool blackAllocated = false;

  // When the Screen constructor throws, its members are still destroyed, so this runs with
  // whatever had been set up; the display closes last because freeing the colour and font needs
  // it.
  ~Connection() {
    if (!display) return;
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    if (blackAllocated) XftColorFree(display, visual, colormap, &black);
    if (font) XftFontClose(display, font);
    XCloseDisplay(display);
  }
  // False creates the atom when the server does not know it yet.
  Atom Intern(const char* name) { return XInternAtom(display, name, False); }
};

namespace {

// The program's windows may go away between our requests: a request on a
// destroyed window is no failure of the test.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::string FindXvfb() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

}  // namespace

Screen::Screen() {
  std::string xvfb = FindXvfb();
  if (xvfb.empty()) throw std::runtime_error("Xvfb is not installed (apt-get install xvfb)");
  // Xvfb writes its display number on its standard output once it accepts
  // connections.
  Process::Options options;
  options.environment = CurrentEnvironment();
  // -displayfd 1 makes Xvfb write the number on its standard output, which this pipe lets ReadLine
  // read.
  options.pipeStdio = true;
  xvfb_ = std::make_unique<Process>(
      std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, options);
  // Empty when Xvfb printed nothing within 20 s or ended first.
  std::string number = xvfb_->ReadLine(20s);
  if (number.empty()) throw std::runtime_error("Xvfb did not report a display");
  display_ = ":" + number;

  x_ = std::make_unique<Connection>();
  x_->display = XOpenDisplay(display_.c_str());
  if (!x_->display) throw std::runtime_error("cannot open the test's display " + display_);
  // The handler is process-wide and covers every request on this connection from here on.
  XSetErrorHandler(IgnoreXErrors);
  int event, error, major, minor;
  if (!XTestQueryExtension(x_->display, &event, &error, &major, &minor))
    throw std::runtime_error("the X server has no XTEST extension");

  Display* d = x_->display;
  x_->font = XftFontOpen(d, DefaultScreen(d), XFT_FAMILY, XftTypeString, "sans-serif", XFT_PIXEL_SIZE, XftTypeDouble,
                         static_cast<double>(win::x11::kFontPixelSize), nullptr);
  if (!x_->font) throw std::runtime_error("no font for sans-serif through fontconfig");
  XRenderColor black{0, 0, 0, 0xFFFF};
  // blackAllocated records the outcome, so the destructor frees only a colour that was allocated.
  x_->blackAllocated = XftColorAllocValue(d, DefaultVisual(d, DefaultScreen(d)), DefaultColormap(d, DefaultScreen(d)),
                                          &black, &x_->black);
}

Screen::~Screen() {
  // The connection goes first, so Xvfb is not stopped under an open client; SIGTERM gets 5 s
  // before SIGKILL, and the Process destructor then reaps it.
  x_.reset();
  if (xvfb_) {
    xvfb_->Kill(SIGTERM);
    if (!xvfb_->WaitForExit(5s)) xvfb_->Kill(SIGKILL);
  }
}

int Screen::width() const { return DisplayWidth(x_->display, DefaultScreen(x_->display)); }
int Screen::height() const { return DisplayHeight(x_->display, DefaultScreen(x_->display)); }

namespace {

std::string TextProperty(Display* display, Window window, Atom property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string value;
  // At most 4096 32-bit units are read, and only 8-bit data is taken, so a property of another
  // format gives an empty string.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 8)
    value.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return value;
}

// The pixels of `area` of a window or pixmap; empty when they cannot be read.
Image ReadPixels(Display* display, Drawable drawable, const Rect& area) {
  // XGetImage gives null when the area lies outside the drawable or the window is gone; the X
  // error itself is swallowed by IgnoreXErrors.
  XImage* image = XGetImage(display, drawable, area.left, area.top, static_cast<unsigned>(area.width()),
                            static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
  if (!image) return {};
  Image out(area.width(), area.height(), 0);
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) out.Set(x, y, static_cast<Rgb>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

}  // namespace

std::vector<XWindow> Screen::WindowsWhoseTitle(const std::function<bool(const std::string&)>& matches) {
  Display* d = x_->display;
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<XWindow> found;
  // Only direct children of the root are searched, which are the top-level windows when no window
  // manager reparents them.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    std::string name = TextProperty(d, children[i], x_->Intern("_NET_WM_NAME"));
    // WM_NAME is the fallback when _NET_WM_NAME is absent or empty.
    if (name.empty()) name = TextProperty(d, children[i], XA_WM_NAME);
    if (matches(name)) found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

std::vector<XWindow> Screen::WindowsTitled(const std::string& title) {
  return WindowsWhoseTitle([&](const std::string& name) { return name == title; });
}

pid_t Screen::WindowPid(XWindow window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  // Xlib hands back 32-bit format data as an array of long, so the single value is read as
  // unsigned long.
  if (XGetWindowProperty(x_->display, window, x_->Intern("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count == 1)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

std::vector<XWindow> Screen::ViewableWindowsTitled(const std::string& title) {
  std::vector<XWindow> viewable;
  for (XWindow window : WindowsTitled(title))
    if (Viewable(window)) viewable.push_back(window);
  return viewable;
}

XWindow Screen::WaitForWindow(const std::string& title, std::chrono::milliseconds limit) {
  XWindow found = 0;
  WaitUntil(
      [&] {
        std::vector<XWindow> windows = ViewableWindowsTitled(title);
        // XQueryTree lists children bottom-most first, so front() is the lowest matching window in
        // the stacking order.
        found = windows.empty() ? 0 : windows.front();
        return found != 0;
      },
      limit);
  return found;
}

bool Screen::Exists(XWindow window) {
  XWindowAttributes attributes{};
  // A window that no longer exists makes XGetWindowAttributes answer zero; the BadWindow error
  // goes to IgnoreXErrors.
  return XGetWindowAttributes(x_->display, window, &attributes) != 0;
}

bool Screen::Viewable(XWindow window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x_->display, window, &attributes) && attributes.map_state == IsViewable;
}

Rect Screen::Geometry(XWindow window) {
  Display* d = x_->display;
  XWindowAttributes attributes{};
  // An empty Rect for a lost window makes Grab answer an empty Image.
  if (!XGetWindowAttributes(d, window, &attributes)) return {};
  int x = 0, y = 0;
  Window child;
  // Translating the origin to the root gives the position in screen coordinates, whatever the
  // window's parent is.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, x + attributes.width, y + attributes.height};
}

XWindow Screen::TransientFor(XWindow window) {
  Window owner = 0;
  return XGetTransientForHint(x_->display, window, &owner) ? owner : 0;
}

Image Screen::Grab(XWindow window, const Rect& wanted) {
  Rect whole = Geometry(window);
  // The area is clipped to the window: asking {-5, 10, 300, 50} of a 200 by 40 window gives {0,
  // 10, 200, 40}.
  Rect area{std::max(wanted.left, 0), std::max(wanted.top, 0), std::min(wanted.right, whole.width()),
            std::min(wanted.bottom, whole.height())};
  if (area.width() <= 0 || area.height() <= 0) return {};
  return ReadPixels(x_->display, window, area);
}

Image Screen::Grab(XWindow window) {
  Rect whole = Geometry(window);
  return Grab(window, {0, 0, whole.width(), whole.height()});
}

Image Screen::GrabScreen() { return Grab(DefaultRootWindow(x_->display)); }

void Screen::CloseBox(XWindow window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x_->Intern("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(x_->Intern("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // Sent to the window itself with an empty event mask, so only its owner receives it, as a window
  // manager's message would be.
  XSendEvent(x_->display, window, False, NoEventMask, &event);
  XSync(x_->display, False);
}

void Screen::Focus(XWindow window) {
  XSetInputFocus(x_->display, window, RevertToPointerRoot, CurrentTime);
  XSync(x_->display, False);
}

void Screen::Move(XWindow window, int x, int y) {
  XMoveWindow(x_->display, window, x, y);
  XSync(x_->display, False);
  // Waits up to the default 15 s for the server to report the new place, and returns either way.
  WaitUntil([&] {
    Rect place = Geometry(window);
    return place.left == x && place.top == y;
  });
}

void Screen::Key(unsigned long keysym, bool shift) {
  Display* d = x_->display;
  KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
  KeyCode code = XKeysymToKeycode(d, keysym);
  // Shift is pressed before the key and released after it, so the program sees a shifted key.
  if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
  XSync(d, False);
}

void Screen::Click(XWindow window, int x, int y) {
  Display* d = x_->display;
  int rootX = 0, rootY = 0;
  Window child;
  // XTest moves the pointer in screen coordinates, so the window point is translated to the root
  // first.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

void Screen::UnmapAndMap(XWindow window) {
  XUnmapWindow(x_->display, window);
  XSync(x_->display, False);
  // Waiting for the unmap before mapping again makes the program see both changes, so the map
  // exposes the whole window.
  WaitUntil([&] { return !Viewable(window); }, 5s);
  XMapWindow(x_->display, window);
  XSync(x_->display, False);
  WaitUntil([&] { return Viewable(window); }, 5s);
}

void Screen::CoverAndUncover(XWindow window) {
  Display* d = x_->display;
  Rect place = Geometry(window);
  XSetWindowAttributes attributes{};
  // override_redirect keeps any window manager from moving or framing the cover, and the black
  // background fills it at once.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
  Window cover = XCreateWindow(d, DefaultRootWindow(d), place.left, place.top, static_cast<unsigned>(place.width()),
                               static_cast<unsigned>(place.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, cover);
  XSync(d, False);
  // Once the cover is viewable the window under it is hidden; destroying the cover exposes that
  // area again.
  WaitUntil([&] { return Viewable(cover); }, 5s);
  XDestroyWindow(d, cover);
  XSync(d, False);
}

Image Screen::RenderText(const std::string& utf8, Rgb background) {
  Display* d = x_->display;
  int screen = DefaultScreen(d);
  XGlyphInfo extents{};
  XftTextExtentsUtf8(d, x_->font, reinterpret_cast<const FcChar8*>(utf8.data()), static_cast<int>(utf8.size()),
                     &extents);
  // The width is the text's advance, at least 1 so that an empty string still gives a valid
  // pixmap.
  int width = std::max<int>(extents.xOff, 1);
  int height = x_->font->ascent + x_->font->descent;
  Pixmap pixmap = XCreatePixmap(d, DefaultRootWindow(d), static_cast<unsigned>(width), static_cast<unsigned>(height),
                                static_cast<unsigned>(DefaultDepth(d, screen)));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  // The Rgb value serves as a pixel value directly because of the 24-bit layout ReadPixels relies
  // on.
  XSetForeground(d, gc, background);
  XFillRectangle(d, pixmap, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XftDraw* draw = XftDrawCreate(d, pixmap, DefaultVisual(d, screen), DefaultColormap(d, screen));
  // The baseline sits at the ascent, so the glyphs fill the box from its top.
  XftDrawStringUtf8(draw, &x_->black, x_->font, 0, x_->font->ascent, reinterpret_cast<const FcChar8*>(utf8.data()),
                    static_cast<int>(utf8.size()));
  XftDrawDestroy(draw);
  // The pixels are read back before the pixmap and GC are freed.
  Image out = ReadPixels(d, pixmap, {0, 0, width, height});
  XFreeGC(d, gc);
  XFreePixmap(d, pixmap);
  return out;
}

Image Screen::TextPattern(const std::string& utf8, Rgb background) {
  Image text = RenderText(utf8, background);
  // The ink box starts inverted (left at width, right at 0) so the first ink pixel sets every
  // edge; no ink leaves right at or below left.
  Rect ink{text.width, text.height, 0, 0};
  for (int y = 0; y < text.height; ++y)
    for (int x = 0; x < text.width; ++x)
      if (text.At(x, y) != background) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
  if (ink.right <= ink.left) return {};
  // Wider ink loses 2 columns on each side: ink spanning x 3 to 23 becomes 5 to 21.
  if (ink.width() > 8) ink.left += 2, ink.right -= 2;
  return text.Crop(ink);
}

bool Screen::Shows(XWindow window, const Rect& area, const std::string& utf8, Rgb background) {
  return Find(Grab(window, area), TextPattern(utf8, background));
}

bool Screen::WaitUntilShows(XWindow window, const Rect& area, const std::string& utf8, Rgb background,
                            std::chrono::milliseconds limit) {
  // The pattern is rendered once; only the grab is repeated on each poll.
  Image pattern = TextPattern(utf8, background);
  return WaitUntil([&] { return Find(Grab(window, area), pattern); }, limit);
}

}  // namespace e2e
