#pragma once

#include <cstdint>

// The window, dialog and button style bits our dialog template uses, with
// their Windows names and values.
namespace resources::styles {

constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;

constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;

constexpr std::uint32_t DS_CENTER = 0x0800;
constexpr std::uint32_t DS_SETFONT = 0x0040;
constexpr std::uint32_t DS_3DLOOK = 0x0004;

constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr std::uint32_t BS_GROUPBOX = 0x0007;
constexpr std::uint32_t BS_CENTER = 0x0300;

// Predefined control class ordinals.
constexpr std::uint16_t kButtonClass = 0x0080;

}  // namespace resources::styles
