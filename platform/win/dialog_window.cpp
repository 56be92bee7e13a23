/*
 * Turns a parsed extended dialog template into a hidden window record: sizes and positions go from
 * dialog units to pixels, and each template item becomes a Control. Focus goes to the first tab
 * stop before the backend creates the native window, so the backend sees the finished record.
 */
#include "platform/win/dialog_window.h"

#include "platform/win/backend.h"
#include "platform/win/loop.h"

namespace win {

// MulDiv rounding, as the dialog manager converts units.
int DialogUnitsToPixelsX(int units) { return (units * kBaseUnitX * 2 + (units >= 0 ? 4 : -4)) / 8; }
// Eight vertical units make one base height: (8 * 13 * 2 + 8) / 16 = 13 pixels. Four horizontal
// units make (48 + 4) / 8 = 6.
int DialogUnitsToPixelsY(int units) { return (units * kBaseUnitY * 2 + (units >= 0 ? 8 : -8)) / 16; }

HWND CreateDialogWindow(const DialogTemplate& t, HWND owner, WNDPROC proc) {
  HWND hwnd = CreateWindowRecord(proc, owner);
  hwnd->isDialog = true;
  hwnd->title = t.title;
  hwnd->style = t.style;
  hwnd->width = DialogUnitsToPixelsX(t.cx);
  hwnd->height = DialogUnitsToPixelsY(t.cy);
  for (const auto& item : t.controls) {
    Control c;
    c.id = item.id;
    c.style = item.style;
    c.title = item.title;
    // Place and size convert separately, as the dialog manager does.
    c.rect.left = DialogUnitsToPixelsX(item.x);
    c.rect.top = DialogUnitsToPixelsY(item.y);
    c.rect.right = c.rect.left + DialogUnitsToPixelsX(item.cx);
    c.rect.bottom = c.rect.top + DialogUnitsToPixelsY(item.cy);
    hwnd->controls.push_back(c);
  }
  FocusFirstTabStop(hwnd);
  CurrentBackend().CreateNative(hwnd);
  return hwnd;
}

}  // namespace win
