// The event loop and the dialog manager, shared by both backends.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

namespace win {

HWND CreateWindowRecord(WNDPROC proc, HWND owner);

// Runs the loop until `done` turns true; loops nest (a message box inside a
// modal dialog runs its own, and commands are still delivered there).
void RunLoopUntil(const bool& done);
// Runs until EndDialog is called for the dialog; answers its result.
std::intptr_t RunModalLoop(HWND dialog);

enum class Key { Return, Escape, Tab, BackTab, Space };
// The dialog manager's keyboard handling.
void DialogKey(HWND dialog, Key key);
// A push button clicked (released inside): focus it and send its command.
void PressControl(HWND dialog, int index);
void FocusFirstTabStop(HWND dialog);

// Fills the client area with the dialog background (WM_ICONERASEBKGND's default).
void EraseBackground(HWND hwnd, HDC dc);

}  // namespace win

BOOL EndDialog(HWND dialog, std::intptr_t result);
