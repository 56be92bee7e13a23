// DIALOG 102: the main window, a "Graphics" frame holding the drawing area
// and two buttons.

#include <array>

#include "resources/dialog_encoding.h"
#include "resources/resources.h"

namespace resources {
namespace {

using namespace styles;

constexpr std::uint32_t kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

constexpr std::array<DialogItemSource, 3> kItems = {{
    {.helpId = 0, .exStyle = 0, .style = kButtonStyle | BS_DEFPUSHBUTTON,
     .x = 95, .y = 279, .cx = 66, .cy = 18,
     .id = 1000, .classOrdinal = kButtonClass, .title = "DRAW"},
    {.helpId = 0, .exStyle = 0, .style = kButtonStyle | BS_PUSHBUTTON,
     .x = 250, .y = 279, .cx = 63, .cy = 17,
     .id = 1004, .classOrdinal = kButtonClass, .title = "Configure Excel"},
    // A static frame: id -1 (IDC_STATIC) and no tab stop.
    {.helpId = 0, .exStyle = 0, .style = WS_CHILD | WS_VISIBLE | BS_GROUPBOX | BS_CENTER,
     .x = 14, .y = 16, .cx = 391, .cy = 257,
     .id = -1, .classOrdinal = kButtonClass, .title = "Drawing"},
}};

constexpr DialogSource kDialog102 = {
    .version = 1,
    .signature = 0xFFFF,
    .helpId = 0,
    .exStyle = WS_EX_APPWINDOW,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
             DS_CENTER | DS_SETFONT | DS_3DLOOK,
    .x = 0, .y = 0, .cx = 420, .cy = 311,
    .menu = {},
    .windowClass = {},
    .title = "Graphics",
    .pointSize = 8,
    .weight = 0,
    .italic = 0,
    .charset = 1,  // DEFAULT_CHARSET
    .typeface = "MS Sans Serif",
    .items = kItems,
};

// Header 82 bytes, padded to 84; DRAW 40 bytes ends at 124; "Configure
// Excel" 62 bytes ends at 186, padded to 188; "Drawing" 46 bytes ends at 234.
// The last item needs no trailing padding.
constexpr std::size_t kDialog102Size = 234;

constexpr auto kDialog102Bytes = [] {
  ResourceWriter<kDialog102Size> out;
  EncodeDialogTemplateEx(out, kDialog102);
  return out;
}();
static_assert(kDialog102Bytes.size() == kDialog102Size, "DIALOG 102 must fill exactly its 234 bytes");

}  // namespace

std::span<const std::uint8_t> DialogTemplate102() { return kDialog102Bytes.bytes(); }

}  // namespace resources
