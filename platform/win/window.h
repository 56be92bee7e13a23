// The record behind a window handle. The common window code keeps the
// window's state here; the backend keeps its native counterpart in `native`.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win.h"

namespace win {

struct Control {
  int id = 0;
  DWORD style = 0;
  std::string title;
  RECT rect{};  // pixels, in the parent's client area
  bool pressed = false;
};

}  // namespace win

struct WindowHandle {
  WNDPROC proc = nullptr;
  HWND owner = nullptr;
  std::string title;
  DWORD style = 0;
  bool isDialog = false;
  bool isMessageBox = false;
  int width = 0;  // client size, pixels
  int height = 0;
  bool visible = false;
  bool iconic = false;
  bool destroyed = false;
  bool disabled = false;  // an owned message box is up: input is ignored
  std::vector<win::Control> controls;
  int focus = -1;  // index into controls, or -1
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  bool ended = false;  // EndDialog was called
  std::intptr_t result = 0;
  std::string text;  // a message box's text
  void* native = nullptr;
};

namespace win {
// True for push buttons (default or not).
bool IsPushButton(const Control& control);
// The push button that Return presses: the focused one, else the default one.
const Control* DefaultButton(HWND dialog);
}  // namespace win
