// The X11 backend: shows the common window code's windows on an X display
// and delivers its input. Nothing outside this folder sees Xlib.
#pragma once

#include <memory>
#include <string>

#include "platform/win/backend.h"

// Connects to $DISPLAY. Answers null and sets *error ("DISPLAY is not set",
// "cannot open display :N") when there is no display to use.
std::unique_ptr<win::Backend> CreateX11Backend(std::string* error);

// For tests and tools that look at the windows from another X connection:
// the X window showing hwnd (0 if none), and the window record an X window
// shows (null if none). Both need the X11 backend installed.
unsigned long X11WindowOf(HWND hwnd);
HWND X11WindowHandleOf(unsigned long window);

namespace win::x11 {

// The 3-D colours the controls are drawn with (the classic Windows scheme).
constexpr COLORREF kFaceColor = RGB(212, 208, 200);
constexpr COLORREF kHighlightColor = RGB(255, 255, 255);
constexpr COLORREF kLightColor = RGB(212, 208, 200);
constexpr COLORREF kShadowColor = RGB(128, 128, 128);
constexpr COLORREF kDarkShadowColor = RGB(64, 64, 64);
constexpr COLORREF kFrameColor = RGB(0, 0, 0);  // the default button's extra frame
constexpr COLORREF kTextColor = RGB(0, 0, 0);

// Dialog, control and device-context text size, in pixels: the size at
// which a sans font's average character is about 6 pixels wide, like the
// dialog font the base units of 6 x 13 come from, so titles fit their
// controls.
constexpr int kFontPixelSize = 11;

}  // namespace win::x11
