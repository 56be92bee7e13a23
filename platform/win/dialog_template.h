#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace win {

struct DialogControl {
  std::uint32_t helpId, exStyle, style;
  short x, y, cx, cy;
  std::int32_t id;
  std::uint16_t classOrdinal;  // 0x0080 button etc, 0 if named
  std::string className;
  std::string title;  // empty when the title is an ordinal (an icon or bitmap id)
};

struct DialogTemplate {
  std::uint16_t version, signature;
  std::uint32_t helpId, exStyle, style;
  short x, y, cx, cy;
  // Empty when absent; an ordinal is written "#<number>" as resource names are.
  std::string menu, windowClass, title;
  // Zero and empty unless the style has DS_SETFONT.
  std::uint16_t pointSize, weight;
  std::uint8_t italic, charset;
  std::string typeface;
  std::vector<DialogControl> controls;
};

// Parses an extended dialog template (DLGTEMPLATEEX followed by its
// DLGITEMTEMPLATEEX items). Strings come back as UTF-8. Throws
// std::runtime_error naming the field and offset where the bytes go wrong.
DialogTemplate ParseDialogTemplateEx(std::span<const std::uint8_t> bytes);

}  // namespace win
