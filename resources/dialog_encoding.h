#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "resources/resource_writer.h"
#include "resources/window_styles.h"

namespace resources {

// One DLGITEMTEMPLATEEX, field for field.
struct DialogItemSource {
  std::uint32_t helpId;
  std::uint32_t exStyle;
  std::uint32_t style;
  std::int16_t x, y, cx, cy;
  std::int32_t id;
  std::uint16_t classOrdinal;  // a predefined class such as styles::kButtonClass
  std::string_view title;
};

// One DLGTEMPLATEEX, field for field; cDlgItems is the length of items.
struct DialogSource {
  std::uint16_t version;
  std::uint16_t signature;
  std::uint32_t helpId;
  std::uint32_t exStyle;
  std::uint32_t style;
  std::int16_t x, y, cx, cy;
  std::string_view menu;         // empty for none
  std::string_view windowClass;  // empty for the standard dialog class
  std::string_view title;
  std::uint16_t pointSize;
  std::uint16_t weight;
  std::uint8_t italic;
  std::uint8_t charset;
  std::string_view typeface;
  std::span<const DialogItemSource> items;
};

// Writes the fields in the order the format lays them out. An empty string
// encodes as the single 0x0000 that sz_Or_Ord uses for "none".
template <std::size_t Size>
constexpr void EncodeDialogTemplateEx(ResourceWriter<Size>& out, const DialogSource& dialog) {
  out.Word(dialog.version);
  out.Word(dialog.signature);
  out.Dword(dialog.helpId);
  out.Dword(dialog.exStyle);
  out.Dword(dialog.style);
  out.Word(static_cast<std::uint16_t>(dialog.items.size()));
  out.Short(dialog.x);
  out.Short(dialog.y);
  out.Short(dialog.cx);
  out.Short(dialog.cy);
  out.String(dialog.menu);
  out.String(dialog.windowClass);
  out.String(dialog.title);
  if (dialog.style & styles::DS_SETFONT) {
    out.Word(dialog.pointSize);
    out.Word(dialog.weight);
    out.Byte(dialog.italic);
    out.Byte(dialog.charset);
    out.String(dialog.typeface);
  }
  for (const DialogItemSource& item : dialog.items) {
    out.AlignToDword();
    out.Dword(item.helpId);
    out.Dword(item.exStyle);
    out.Dword(item.style);
    out.Short(item.x);
    out.Short(item.y);
    out.Short(item.cx);
    out.Short(item.cy);
    out.Long(item.id);
    out.Ordinal(item.classOrdinal);
    out.String(item.title);
    out.Word(0);  // extraCount: no creation data
  }
}

}  // namespace resources
