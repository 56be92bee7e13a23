// Dialogs made from an extended dialog template.
#pragma once

#include "platform/win/dialog_template.h"
#include "platform/win/win.h"

namespace win {
// Dialog units convert to pixels with fixed base units of 6 x 13 pixels (the
// template's "MS Sans Serif" 8 pt), so the window has the same size everywhere.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// Creates the dialog window and its controls, hidden; the caller sends
// WM_INITDIALOG and shows it.
HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner, WNDPROC proc);
}  // namespace win
