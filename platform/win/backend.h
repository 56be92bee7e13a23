// One backend interface, two implementations (x11 and headless), installed
// once at start-up. The common window code (windows.cpp, gdi.cpp) keeps all
// state; a backend shows it and delivers input.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/window.h"

namespace win {

// One GDI call as the application made it, with the state of its device
// context at that moment. The headless backend records these; the x11
// backend paints them.
struct DrawCall {
  enum class Op {
    GetDC,
    ReleaseDC,
    BeginPaint,
    EndPaint,
    CreatePen,
    DeleteObject,
    SelectObject,
    MoveTo,
    LineTo,
    TextOut,
    Rectangle,
    DrawIcon,
    EraseBackground,
  };
  Op op;
  HWND hwnd = nullptr;
  int dc = 0;          // device-context serial, 0 for calls on no DC
  int object = 0;      // CreatePen/DeleteObject/SelectObject: the object's serial
  int previous = 0;    // SelectObject: the serial of the object it replaced
  int pen = 0;         // serial of the pen selected in the DC
  COLORREF penColor = 0;
  int penStyle = PS_SOLID;
  int penWidth = 1;
  bool hollowBrush = false;  // the DC's brush is NULL_BRUSH
  POINT from{};              // LineTo: current position; Rectangle: left, top
  POINT to{};                // MoveTo/LineTo/TextOut/DrawIcon: the point; Rectangle: right, bottom
  std::string text;
  HICON icon = nullptr;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void CreateNative(HWND hwnd) = 0;
  virtual void DestroyNative(HWND hwnd) = 0;
  virtual void ShowNative(HWND hwnd, bool visible) = 0;
  virtual void SetIconicNative(HWND hwnd, bool iconic) = 0;
  virtual void IconsChanged(HWND hwnd) = 0;
  virtual void ControlsChanged(HWND hwnd) = 0;  // focus, pressed or default frame changed
  virtual void Draw(const DrawCall& call) = 0;
  // Blocks until something happened, then dispatches it: input, an expose,
  // or a readable external source (SetExternalSources).
  virtual void WaitForEvents() = 0;
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
};

void InstallBackend(std::unique_ptr<Backend> backend);
Backend& CurrentBackend();
bool HasBackend();

// File descriptors outside the window system that the event loop waits on
// too (the object runtime's connections), and what to do when one is ready.
struct ExternalSources {
  std::function<std::vector<int>()> fds;
  std::function<void(int fd)> onReadable;
};
void SetExternalSources(ExternalSources sources);
const ExternalSources& GetExternalSources();

}  // namespace win
