// Message boxes: a top-level window of their own with the text and an OK
// button, run in a nested loop so other windows keep getting their input.
#include <algorithm>

#include "platform/win/loop.h"
#include "platform/win/x11/x11_backend_impl.h"
#include "platform/win/x11/x11_text.h"

namespace win::x11 {
namespace {

constexpr int kButtonWidth = 75;  // 50 x 14 dialog units
constexpr int kButtonHeight = 23;
constexpr int kMinimumWidth = 180;

// Every way of dismissing the box (Return, Escape, space, the button, the
// close box) ends up as a command; an OK-only box answers IDOK to all.
LRESULT MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    EndDialog(hwnd, IDOK);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

MessageBoxLayout X11Backend::LayoutMessageBox(const std::string& text) {
  std::vector<std::string> lines = SplitLines(ToUtf8(text));
  int textWidth = 0;
  for (const std::string& line : lines) textWidth = std::max(textWidth, TextWidth(line));
  int textHeight = static_cast<int>(lines.size()) * LineHeight();

  MessageBoxLayout layout;
  layout.width = std::max({textWidth + 2 * kMessageBoxMargin, kButtonWidth + 2 * kMessageBoxMargin, kMinimumWidth});
  layout.width = std::min(layout.width, std::max(kMinimumWidth, ScreenWidth() - 2 * kMessageBoxMargin));
  layout.height = kMessageBoxMargin + textHeight + kMessageBoxMargin + kButtonHeight + kMessageBoxMargin;
  int buttonLeft = (layout.width - kButtonWidth) / 2;
  int buttonTop = layout.height - kMessageBoxMargin - kButtonHeight;
  layout.button = {buttonLeft, buttonTop, buttonLeft + kButtonWidth, buttonTop + kButtonHeight};
  return layout;
}

int X11Backend::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT) {
  HWND box = CreateWindowRecord(&MessageBoxProc, owner);
  box->isDialog = true;
  box->isMessageBox = true;
  box->title = caption;
  box->text = text;
  box->style = DS_CENTER;
  MessageBoxLayout layout = LayoutMessageBox(text);
  box->width = layout.width;
  box->height = layout.height;
  Control ok;
  ok.id = IDOK;
  ok.style = BS_DEFPUSHBUTTON | WS_TABSTOP;
  ok.title = "OK";
  ok.rect = layout.button;
  box->controls.push_back(ok);
  box->focus = 0;
  CreateNative(box);

  // The owner takes no input while the box is up; both are undone however
  // the loop is left.
  struct Restore {
    HWND owner;
    bool wasDisabled;
    HWND box;
    ~Restore() {
      if (owner) owner->disabled = wasDisabled;
      DestroyWindow(box);
    }
  } restore{owner, owner && owner->disabled, box};
  if (owner) owner->disabled = true;

  ShowWindow(box, SW_SHOW);
  RunLoopUntil(box->ended);
  return IDOK;
}

}  // namespace win::x11
