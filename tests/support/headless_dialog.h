// The program's dialog on the headless window system, without the modal
// loop: a window of the template's client size, and its buttons clicked the
// way the dialog manager clicks them, through the dialog's message map. A
// failure inside a handler reaches the user, and the backend, as a message box.
#pragma once

#include <optional>
#include <string>

#include "dialog/TabreloDlg.h"
#include "platform/afx/wnd.h"
#include "platform/win/headless/headless.h"
#include "platform/win/loop.h"
#include "resources/resources.h"

namespace testing_support {

constexpr int kDrawButton = 1000;
constexpr int kConfigureExcelButton = 1004;

// A shown dialog window of the template's client size, 630 x 505.
inline void AttachHeadlessWindow(CWnd& dialog) {
  HWND hwnd = win::CreateWindowRecord(AfxWndProc, nullptr);
  hwnd->isDialog = true;
  hwnd->width = 630;
  hwnd->height = 505;
  hwnd->visible = true;
  dialog.Attach(hwnd);
}

inline void ClickButton(CWnd& dialog, int id) {
  ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

// A fresh backend, the program's resources, and the dialog (it loads its
// icon through the program's application object, which must be linked in).
class HeadlessDialog {
 public:
  HeadlessDialog() { AttachHeadlessWindow(dlg); }

  // Clicks the button; answers the text of the message box the click raised.
  std::optional<std::string> Click(int id) {
    backend.boxes.clear();
    ClickButton(dlg, id);
    if (backend.boxes.empty()) return std::nullopt;
    return backend.boxes.back().text;
  }

  win::headless::HeadlessBackend& backend = win::headless::Install();
  const bool resourcesRegistered = (resources::RegisterAll(), true);  // before the dialog loads its icon
  CTabreloDlg dlg;
};

}  // namespace testing_support
