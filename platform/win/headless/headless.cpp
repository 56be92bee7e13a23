/*
 * Implements the headless backend's call lookup, its scripted event loop and its message boxes.
 */
#include "platform/win/headless/headless.h"

#include <stdexcept>

namespace win::headless {

std::vector<DrawCall> HeadlessBackend::CallsOf(DrawCall::Op op) const {
  std::vector<DrawCall> found;
  for (const auto& c : calls)
    if (c.op == op) found.push_back(c);
  return found;
}

void HeadlessBackend::WaitForEvents() {
  if (script.empty()) throw std::runtime_error("headless event loop waits with no scripted step left");
  // The step is taken off the queue before it runs, so it can add further steps or re-enter the
  // loop.
  auto step = std::move(script.front());
  script.pop_front();
  step();
}

int HeadlessBackend::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  boxes.push_back({owner, text, caption, type});
  // A copy is passed to the answer because the answer may open more boxes, which could reallocate
  // boxes and invalidate a reference.
  MessageBoxCall box = boxes.back();
  return answerBox ? answerBox(box) : IDOK;
}

HeadlessBackend& Install() {
  auto backend = std::make_unique<HeadlessBackend>();
  HeadlessBackend& ref = *backend;
  InstallBackend(std::move(backend));
  return ref;
}

}  // namespace win::headless
