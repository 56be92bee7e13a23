// A blind backend for tests: no screen, no clock. It records every GDI call
// in order, and the loop runs scripted steps instead of waiting for input.
// Message boxes are answered by a script, which may run further code from
// inside the box, as the box's own message loop would let it.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/backend.h"

namespace win::headless {

struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

class HeadlessBackend : public Backend {
 public:
  std::vector<DrawCall> calls;
  std::vector<MessageBoxCall> boxes;
  // Answers a box; by default it dismisses it with IDOK.
  std::function<int(const MessageBoxCall&)> answerBox;
  // Steps that the loop runs, one each time it would wait for input. A loop
  // that waits with no step left fails the test instead of hanging.
  std::deque<std::function<void()>> script;

  std::vector<DrawCall> CallsOf(DrawCall::Op op) const;

  void CreateNative(HWND) override {}
  void DestroyNative(HWND) override {}
  void ShowNative(HWND, bool) override {}
  void SetIconicNative(HWND, bool) override {}
  void IconsChanged(HWND) override {}
  void ControlsChanged(HWND) override {}
  void Draw(const DrawCall& call) override { calls.push_back(call); }
  void WaitForEvents() override;
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
  int ScreenWidth() override { return 1024; }
  int ScreenHeight() override { return 768; }
};

// Installs a fresh headless backend and answers it.
HeadlessBackend& Install();

}  // namespace win::headless
