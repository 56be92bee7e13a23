/*
 * Parses an extended dialog template (version 1, signature 0xFFFF) into a DialogTemplate and its
 * controls. ParseDialogTemplateEx reads the header in order, then the font block when the style
 * asks for it, then each item through ReadControl. FieldReader holds the cursor and a section
 * label set by Enter, so each error names the field, the item and the byte offset. Short or
 * malformed input throws std::runtime_error, and no partial template is returned.
 */
#include "platform/win/dialog_template.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace win {
namespace {

// The style bit that says a font block follows the title.
constexpr std::uint32_t kDsSetFont = 0x40;
// A first word with this value means a 16-bit ordinal follows instead of a string.
constexpr std::uint16_t kOrdinalMarker = 0xFFFF;

// Reads little-endian fields front to back; every read is bounds-checked so
// errors can say which field ran off the end.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  void Enter(std::string section) { section_ = std::move(section); }

  std::uint8_t Byte(std::string_view field) {
    Need(1, field);
    return bytes_[pos_++];
  }

  std::uint16_t Word(std::string_view field) {
    Need(2, field);
    // The low byte comes first.
    auto value = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return value;
  }

  std::uint16_t PeekWord(std::string_view field) {
    // Reads the word and then rewinds, so it fails in the same way as Word when fewer than two
    // bytes remain.
    std::uint16_t value = Word(field);
    pos_ -= 2;
    return value;
  }

  std::uint32_t Dword(std::string_view field) {
    // The low word comes first.
    std::uint32_t low = Word(field);
    std::uint32_t high = Word(field);
    return low | high << 16;
  }

  short Short(std::string_view field) { return static_cast<short>(Word(field)); }

  std::int32_t Long(std::string_view field) { return static_cast<std::int32_t>(Dword(field)); }

  // Offsets count from the start of the template, which a resource section
  // always places on a DWORD boundary.
  void AlignToDword(std::string_view field) { Skip((4 - pos_ % 4) % 4, field); }

  void Skip(std::size_t count, std::string_view field) {
    Need(count, field);
    pos_ += count;
  }

  // A zero-terminated UTF-16LE string, returned as UTF-8.
  std::string String(std::string_view field) {
    // Example: the units D83D DE00 combine to 0x1F600 and become four UTF-8 bytes. A high
    // surrogate with no low surrogate after it becomes U+FFFD, and the next unit is then read as
    // usual; a lone low surrogate also becomes U+FFFD.
    std::string utf8;
    for (;;) {
      std::uint32_t unit = Word(field);
      if (unit == 0) return utf8;
      std::uint32_t code = unit;
      if (unit >= 0xD800 && unit < 0xDC00) {
        std::uint16_t next = PeekWord(field);
        // The second unit is consumed only when it completes a valid pair.
        if (next >= 0xDC00 && next < 0xE000) {
          pos_ += 2;
          code = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        } else {
          code = 0xFFFD;
        }
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        code = 0xFFFD;
      }
      AppendUtf8(utf8, code);
    }
  }

  // Example: "dialog template: item 2 of 3: truncated in style at offset 40".
  [[noreturn]] void Fail(std::string_view reason) const {
    std::string message = "dialog template: ";
    if (!section_.empty()) message += section_ + ": ";
    message += reason;
    message += " at offset " + std::to_string(pos_);
    throw std::runtime_error(message);
  }

 private:
  void Need(std::size_t count, std::string_view field) const {
    // Written as size minus pos_ so nothing can overflow; pos_ never passes the end, because every
    // advance first goes through Need.
    if (bytes_.size() - pos_ < count) Fail("truncated in " + std::string(field));
  }

  // Example: U+00E9 takes the two-byte branch, 0xE9 >> 6 = 3 gives C3, and 0xE9 & 0x3F = 0x29
  // gives A9.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | code >> 6);
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | code >> 12);
      put(0x80 | (code >> 6 & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | code >> 18);
      put(0x80 | (code >> 12 & 0x3F));
      put(0x80 | (code >> 6 & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::string section_;
};

// sz_Or_Ord: 0x0000 for none, 0xFFFF then a 16-bit ordinal, or a string.
struct NameOrOrdinal {
  std::string name;
  std::uint16_t ordinal = 0;
  bool isOrdinal = false;
};

// A 0x0000 first word is read by String as an empty terminated string, so "none" comes back as an
// empty name.
NameOrOrdinal ReadNameOrOrdinal(FieldReader& in, std::string_view field) {
  if (in.PeekWord(field) == kOrdinalMarker) {
    in.Word(field);
    return {.name = {}, .ordinal = in.Word(field), .isOrdinal = true};
  }
  return {.name = in.String(field)};
}

// Menus and window classes named by number are conventionally written "#123".
std::string NameOf(const NameOrOrdinal& value) {
  // Ordinal 100 gives "#100"; an empty name stays empty.
  return value.isOrdinal ? "#" + std::to_string(value.ordinal) : value.name;
}

DialogControl ReadControl(FieldReader& in) {
  // Each item starts on a DWORD boundary counted from the start of the template.
  in.AlignToDword("padding before the item");
  DialogControl control{};
  control.helpId = in.Dword("helpID");
  control.exStyle = in.Dword("exStyle");
  control.style = in.Dword("style");
  control.x = in.Short("x");
  control.y = in.Short("y");
  control.cx = in.Short("cx");
  control.cy = in.Short("cy");
  control.id = in.Long("id");
  NameOrOrdinal windowClass = ReadNameOrOrdinal(in, "windowClass");
  control.classOrdinal = windowClass.ordinal;
  control.className = windowClass.name;
  // Only the text is kept for the title, so an ordinal title gives an empty string; the class
  // keeps both forms.
  control.title = ReadNameOrOrdinal(in, "title").name;
  std::uint16_t extraCount = in.Word("extraCount");
  // The creation data is skipped but still bounds-checked, so a count that runs past the end fails
  // here.
  in.Skip(extraCount, "creation data");
  return control;
}

}  // namespace

DialogTemplate ParseDialogTemplateEx(std::span<const std::uint8_t> bytes) {
  FieldReader in(bytes);
  DialogTemplate dialog{};
  dialog.version = in.Word("dlgVer");
  dialog.signature = in.Word("signature");
  // Anything other than version 1 with signature 0xFFFF is rejected before further fields are
  // read.
  if (dialog.version != 1 || dialog.signature != 0xFFFF) {
    char found[48];
    std::snprintf(found, sizeof found, "dlgVer %u, signature 0x%04X", unsigned{dialog.version},
                  unsigned{dialog.signature});
    in.Fail("not an extended template (" + std::string(found) + ")");
  }
  dialog.helpId = in.Dword("helpID");
  dialog.exStyle = in.Dword("exStyle");
  dialog.style = in.Dword("style");
  // The item count sits between style and x in the layout, so it must be read at this point.
  std::uint16_t itemCount = in.Word("cDlgItems");
  dialog.x = in.Short("x");
  dialog.y = in.Short("y");
  dialog.cx = in.Short("cx");
  dialog.cy = in.Short("cy");
  dialog.menu = NameOf(ReadNameOrOrdinal(in, "menu"));
  dialog.windowClass = NameOf(ReadNameOrOrdinal(in, "windowClass"));
  dialog.title = in.String("title");
  // The font fields are present only when this style bit is set; reading them otherwise would
  // shift every later field.
  if (dialog.style & kDsSetFont) {
    dialog.pointSize = in.Word("pointsize");
    dialog.weight = in.Word("weight");
    dialog.italic = in.Byte("italic");
    dialog.charset = in.Byte("charset");
    dialog.typeface = in.String("typeface");
  }
  for (int i = 0; i < itemCount; ++i) {
    // The label goes into any error from this item, for example "item 2 of 3".
    in.Enter("item " + std::to_string(i + 1) + " of " + std::to_string(itemCount));
    dialog.controls.push_back(ReadControl(in));
  }
  return dialog;
}

}  // namespace win
