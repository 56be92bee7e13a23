// The X11 backend's own declarations, shared by its source files only.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/x11/x11_text.h"

namespace win::x11 {

// What the backend keeps per window (WindowHandle::native).
struct NativeWindow {
  HWND hwnd = nullptr;
  Window window = None;
  GC gc = nullptr;
  XftDraw* draw = nullptr;
  // Exposed area not yet repainted: its bounding box.
  bool damaged = false;
  XRectangle damage{};
  // Set while WM_PAINT runs for an expose: what BeginPaint's DC is clipped to.
  std::optional<XRectangle> paintClip;
  // The push button the mouse button went down on, or -1.
  int captured = -1;
  // Serial of our latest map, unmap or iconify request: map and WM_STATE
  // events older than it describe a state we have since asked to leave.
  unsigned long stateSerial = 0;
};

// Where a message box puts its text and its OK button.
struct MessageBoxLayout {
  int width = 0;
  int height = 0;
  RECT button{};
};
constexpr int kMessageBoxMargin = 12;

class X11Backend final : public Backend {
 public:
  explicit X11Backend(Display* display);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  void CreateNative(HWND hwnd) override;
  void DestroyNative(HWND hwnd) override;
  void ShowNative(HWND hwnd, bool visible) override;
  void SetIconicNative(HWND hwnd, bool iconic) override;
  void IconsChanged(HWND hwnd) override;
  void ControlsChanged(HWND hwnd) override;
  void Draw(const DrawCall& call) override;
  void WaitForEvents() override;
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
  int ScreenWidth() override;
  int ScreenHeight() override;

  // False when no font could be opened: the backend cannot draw text.
  bool HasFont() const { return font_ != nullptr; }
  NativeWindow* NativeOf(HWND hwnd) const;
  HWND HwndOf(Window window) const;

 private:
  // x11_backend.cpp
  bool HasWindowManager();
  void SetTitle(Window window, const std::string& title);
  void SetSizeHints(HWND hwnd, int x, int y);
  void SetInitialState(Window window, bool iconic);

  // x11_paint.cpp
  unsigned long Pixel(COLORREF color);
  void SetClip(NativeWindow& native, const XRectangle* clip);
  void Fill(NativeWindow& native, int x, int y, int width, int height, COLORREF color);
  void Frame(NativeWindow& native, int left, int top, int right, int bottom, COLORREF color);
  void DrawUtf8(NativeWindow& native, int x, int top, const std::string& utf8);
  void DrawLabel(NativeWindow& native, int x, int top, const Label& label);
  int TextWidth(const std::string& utf8);
  int LineHeight() const;
  void PaintControls(HWND hwnd, bool pushButtonsOnly);
  void PaintPushButton(HWND hwnd, int index);
  void PaintGroupBox(HWND hwnd, const Control& control);
  void PaintMessageText(HWND hwnd);
  void Repaint(HWND hwnd);
  void RepaintDamaged();
  void DrawLine(NativeWindow& native, const DrawCall& call);
  void DrawRectangle(NativeWindow& native, const DrawCall& call);
  void DrawTextOut(NativeWindow& native, const DrawCall& call);
  void DrawIconImage(NativeWindow& native, const DrawCall& call, const XRectangle* clip);

  // x11_events.cpp
  void Dispatch(XEvent& event);
  // Repaints what was exposed; every other event stays queued.
  void ServeExposesOnly();
  void OnExpose(const XExposeEvent& event);
  void OnButton(const XButtonEvent& event);
  void OnMotion(const XMotionEvent& event);
  void OnKey(XKeyEvent& event);
  void OnClientMessage(const XClientMessageEvent& event);
  void OnConfigure(const XConfigureEvent& event);
  void OnStateEvent(Window window, unsigned long serial, int type);
  std::optional<long> ReadWmState(Window window);
  void SetIconicFromOutside(HWND hwnd, bool iconic);

  // x11_message_box.cpp
  MessageBoxLayout LayoutMessageBox(const std::string& text);

  Display* display_;
  int screen_;
  Window root_;
  Visual* visual_;
  Colormap colormap_;
  int depth_;
  XftFont* font_ = nullptr;
  XftColor textColor_{};

  Atom wmProtocols_, wmDeleteWindow_, wmState_, wmScreenSelection_;
  Atom netWmName_, netWmIconName_, utf8String_, netWmIcon_;
  Atom netWmWindowType_, netWmWindowTypeDialog_;

  // The backend owns its part of each window; the window records belong to
  // the common code (and may be gone by the time the backend is destroyed).
  std::map<Window, std::unique_ptr<NativeWindow>> windows_;
  // Open device contexts by serial: the clip a paint DC draws through.
  std::map<int, std::optional<XRectangle>> dcClips_;
  std::map<COLORREF, unsigned long> pixels_;
};

}  // namespace win::x11
