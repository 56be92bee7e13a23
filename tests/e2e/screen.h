// A private X display for one test: its own Xvfb (on a display number it
// picks itself), and a connection that looks at the program's windows and
// acts as the user (keys and clicks through XTest) and, where there is no
// window manager, as the window manager (the close box, focus).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/image.h"
#include "tests/e2e/process.h"

namespace e2e {

using XWindow = unsigned long;

class Screen {
 public:
  // Throws with the reason when Xvfb cannot be started or reached.
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  const std::string& display() const { return display_; }
  int width() const;
  int height() const;

  // Top-level windows whose title (_NET_WM_NAME, else WM_NAME) matches,
  // or is `title`.
  std::vector<XWindow> WindowsWhoseTitle(const std::function<bool(const std::string&)>& matches);
  std::vector<XWindow> WindowsTitled(const std::string& title);
  // _NET_WM_PID: the process the window says it belongs to, or 0.
  pid_t WindowPid(XWindow window);
  std::vector<XWindow> ViewableWindowsTitled(const std::string& title);
  // The first viewable window with the title, once there is one; 0 when
  // none showed within `limit`.
  XWindow WaitForWindow(const std::string& title, std::chrono::milliseconds limit = 15s);
  bool Exists(XWindow window);
  bool Viewable(XWindow window);
  // The window's place on the screen and its size.
  Rect Geometry(XWindow window);
  // WM_TRANSIENT_FOR: the window that owns this one, or 0.
  XWindow TransientFor(XWindow window);

  // Window-relative pixels; `area` is clipped to the window.
  Image Grab(XWindow window, const Rect& area);
  Image Grab(XWindow window);
  // The whole screen.
  Image GrabScreen();

  // What a window manager does: asks the window to close (WM_DELETE_WINDOW)
  // and gives it the keyboard focus (as a click or a new window does).
  void CloseBox(XWindow window);
  void Focus(XWindow window);
  // Moves a window, as the user drags it by its title bar.
  void Move(XWindow window, int x, int y);

  // The user: a key (with Shift if asked) and a left click at a window point.
  void Key(unsigned long keysym, bool shift = false);
  void Click(XWindow window, int x, int y);

  // Unmaps the window and maps it again from outside, so that all of it is
  // exposed and the program must paint it afresh.
  void UnmapAndMap(XWindow window);
  // Puts a window of our own over it and takes it away again, as another
  // program's window passing over it would.
  void CoverAndUncover(XWindow window);

  // Text as the program draws it: the dialog font, black, on `background`,
  // in a box as wide as the text advances and one line high.
  Image RenderText(const std::string& utf8, Rgb background);
  // The part of RenderText that the text's ink covers, less its outermost
  // columns (they blend with the neighbouring letters): a pattern to Find
  // in a longer line of text.
  Image TextPattern(const std::string& utf8, Rgb background);
  // True when the window shows `utf8` (within `area`) on `background`.
  bool Shows(XWindow window, const Rect& area, const std::string& utf8, Rgb background);
  bool WaitUntilShows(XWindow window, const Rect& area, const std::string& utf8, Rgb background,
                      std::chrono::milliseconds limit = 15s);

 private:
  struct Connection;
  std::unique_ptr<Process> xvfb_;
  std::string display_;
  std::unique_ptr<Connection> x_;
};

// The dialog face colour the X11 backend paints windows with.
Rgb FaceColour();

}  // namespace e2e
