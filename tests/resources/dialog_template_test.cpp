/*
 * Checks the built-in DIALOG 102 template and the extended-dialog parser against each other. The
 * raw bytes are first checked for size, item alignment and padding, so the parser is not the only
 * witness; then the parsed header and its three controls are compared field by field. A template
 * built with ResourceWriter covers the cases DIALOG 102 lacks, and edited or truncated copies must
 * throw a runtime_error whose message names the field where reading stopped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "resources/resource_writer.h"
#include "resources/resources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copied into a vector so that tests can truncate it or overwrite words in it.
Bytes Dialog102() {
  auto bytes = resources::DialogTemplate102();
  return {bytes.begin(), bytes.end()};
}

// Little-endian read. The top byte is widened first because a byte is promoted to int, and
// shifting 0x80 or more left by 24 would pass INT_MAX.
std::uint32_t DwordAt(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Little-endian write in place; both at and at + 1 must already be inside the vector.
void PutWord(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(Dialog102, Is234Bytes) { EXPECT_EQ(resources::DialogTemplate102().size(), 234u); }

// Checked on the raw bytes so that a padding mistake shared by the encoder
// and the parser cannot hide: items start at 84, 124 and 188.
TEST(Dialog102, ItemsStartOnTheirDwordBoundaries) {
  Bytes bytes = Dialog102();
  // Offset 8 inside an item skips its helpID and exStyle dwords to reach the style, which must
  // equal the styles the Controls test expects.
  EXPECT_EQ(DwordAt(bytes, 84 + 8), 0x50010001u);
  EXPECT_EQ(DwordAt(bytes, 124 + 8), 0x50010000u);
  EXPECT_EQ(DwordAt(bytes, 188 + 8), 0x50000307u);
  // The two bytes before the items at 84 and 188 must be zero padding.
  EXPECT_EQ(bytes[82], 0);
  EXPECT_EQ(bytes[83], 0);
  EXPECT_EQ(bytes[186], 0);
  EXPECT_EQ(bytes[187], 0);
}

TEST(Dialog102, Header) {
  win::DialogTemplate dialog = win::ParseDialogTemplateEx(resources::DialogTemplate102());
  EXPECT_EQ(dialog.version, 1);
  EXPECT_EQ(dialog.signature, 0xFFFF);
  EXPECT_EQ(dialog.helpId, 0u);
  EXPECT_EQ(dialog.exStyle, 0x00040000u);
  EXPECT_EQ(dialog.style, 0x90CF0844u);
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, 420);
  EXPECT_EQ(dialog.cy, 311);
  EXPECT_EQ(dialog.menu, "");
  EXPECT_EQ(dialog.windowClass, "");
  EXPECT_EQ(dialog.title, "Graphics");
  EXPECT_EQ(dialog.pointSize, 8);
  EXPECT_EQ(dialog.weight, 0);
  EXPECT_EQ(dialog.italic, 0);
  EXPECT_EQ(dialog.charset, 1);
  EXPECT_EQ(dialog.typeface, "MS Sans Serif");
}

TEST(Dialog102, Controls) {
  struct Expected {
    std::int32_t id;
    const char* title;
    std::uint32_t style;
    short x, y, cx, cy;
  };
  // Listed in template order. The static's id of -1 is compared as a signed 32-bit value.
  const Expected expected[] = {
      {1000, "DRAW", 0x50010001, 95, 279, 66, 18},
      {1004, "Configure Excel", 0x50010000, 250, 279, 63, 17},
      {-1, "Drawing", 0x50000307, 14, 16, 391, 257},
  };
  win::DialogTemplate dialog = win::ParseDialogTemplateEx(resources::DialogTemplate102());
  ASSERT_EQ(dialog.controls.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Labels each failure with the control's title.
    SCOPED_TRACE(expected[i].title);
    const win::DialogControl& control = dialog.controls[i];
    EXPECT_EQ(control.helpId, 0u);
    EXPECT_EQ(control.exStyle, 0u);
    EXPECT_EQ(control.style, expected[i].style);
    EXPECT_EQ(control.x, expected[i].x);
    EXPECT_EQ(control.y, expected[i].y);
    EXPECT_EQ(control.cx, expected[i].cx);
    EXPECT_EQ(control.cy, expected[i].cy);
    EXPECT_EQ(control.id, expected[i].id);
    EXPECT_EQ(control.classOrdinal, 0x0080);
    EXPECT_EQ(control.className, "");
    EXPECT_EQ(control.title, expected[i].title);
  }
}

// A template exercising what DIALOG 102 does not: no DS_SETFONT (so no font
// fields), ordinal menu and class, a named control class, an ordinal title,
// creation data, and non-ASCII text.
Bytes UnusualTemplate() {
  // Header in order: dlgVer 1, signature 0xFFFF, then helpID, exStyle and style.
  resources::ResourceWriter<512> out;
  out.Word(1);
  out.Word(0xFFFF);
  out.Dword(7);           // helpID
  out.Dword(0);           // exStyle
  out.Dword(0x80000000);  // WS_POPUP, no DS_SETFONT
  // Must match the two items written below, or parsing would run past the end.
  out.Word(2);            // cDlgItems
  // Signed, so x of -5 checks that the parser keeps the sign.
  out.Short(-5);
  out.Short(6);
  out.Short(100);
  out.Short(50);
  // The parser is expected to report an ordinal as "#" and its number, so this one becomes "#200".
  out.Ordinal(200);    // menu
  out.Ordinal(32770);  // windowClass
  // title "Größe €😀" in UTF-16
  for (std::uint16_t unit : {0x47, 0x72, 0xF6, 0xDF, 0x65, 0x20, 0x20AC, 0xD83D, 0xDE00, 0}) out.Word(unit);

  // Items start on dword boundaries. The header is 26 bytes, the two ordinals 8 more, and the
  // 10-unit title 20 more, ending at 54, so this pads to 56.
  out.AlignToDword();
  out.Dword(0);
  out.Dword(0);
  out.Dword(0x50000003);  // SS_ICON
  out.Short(1);
  out.Short(2);
  out.Short(3);
  out.Short(4);
  // A control id is a full 32-bit value.
  out.Long(1010);
  out.Ordinal(0x0082);  // static
  out.Ordinal(128);     // the icon resource, not text
  // The item starts at 56; its fixed fields and two ordinals end at 88, the count at 90, and the
  // three bytes at 93. Aligning moves the next item to 96.
  out.Word(3);          // extraCount
  out.Byte(0xAA);
  out.Byte(0xBB);
  out.Byte(0xCC);

  out.AlignToDword();
  out.Dword(9);
  out.Dword(0x200);
  out.Dword(0x50810080);
  out.Short(10);
  out.Short(20);
  out.Short(30);
  out.Short(40);
  out.Long(1011);
  // A named class, so the parser should leave classOrdinal at 0 and fill className.
  out.String("Edit");
  out.String("");
  // The last item's extraCount of zero means it has no creation data.
  out.Word(0);
  auto bytes = out.bytes();
  return {bytes.begin(), bytes.end()};
}

TEST(ParseDialogTemplateEx, ReadsOrdinalsNamedClassesAndCreationData) {
  win::DialogTemplate dialog = win::ParseDialogTemplateEx(UnusualTemplate());
  EXPECT_EQ(dialog.helpId, 7u);
  EXPECT_EQ(dialog.x, -5);
  EXPECT_EQ(dialog.menu, "#200");
  EXPECT_EQ(dialog.windowClass, "#32770");
  EXPECT_EQ(dialog.title, "Gr\u00f6\u00dfe \u20ac\U0001F600");
  EXPECT_EQ(dialog.pointSize, 0);
  EXPECT_EQ(dialog.typeface, "");
  ASSERT_EQ(dialog.controls.size(), 2u);

  const win::DialogControl& icon = dialog.controls[0];
  EXPECT_EQ(icon.id, 1010);
  EXPECT_EQ(icon.classOrdinal, 0x0082);
  EXPECT_EQ(icon.title, "");

  // Found only if the creation data was skipped and the next item realigned.
  const win::DialogControl& edit = dialog.controls[1];
  EXPECT_EQ(edit.helpId, 9u);
  EXPECT_EQ(edit.exStyle, 0x200u);
  EXPECT_EQ(edit.style, 0x50810080u);
  EXPECT_EQ(edit.cy, 40);
  EXPECT_EQ(edit.id, 1011);
  EXPECT_EQ(edit.classOrdinal, 0);
  EXPECT_EQ(edit.className, "Edit");
  EXPECT_EQ(edit.title, "");
}

TEST(ParseDialogTemplateEx, ReplacesLoneSurrogates) {
  Bytes bytes = UnusualTemplate();
  // The title starts at 34: the 26-byte header plus two 4-byte ordinals. Unit 8 is 0xDE00, so
  // writing 'A' there leaves 0xD83D unpaired. The expected title shows it as U+FFFD followed by
  // the 'A'.
  PutWord(bytes, 34 + 2 * 8, 0x0041);  // drop the low half of the emoji
  EXPECT_EQ(win::ParseDialogTemplateEx(bytes).title, "Gr\u00f6\u00dfe \u20ac\uFFFDA");
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  const char* reason;  // expected somewhere in the message
};

// Keeps only the first size bytes of DIALOG 102.
Bytes TruncatedAt(std::size_t size) {
  Bytes bytes = Dialog102();
  bytes.resize(size);
  return bytes;
}

// Changes one word of DIALOG 102.
Bytes With(std::size_t at, std::uint16_t word) {
  Bytes bytes = Dialog102();
  PutWord(bytes, at, word);
  return bytes;
}

// Offsets traced through DIALOG 102. The fixed header is 16 bytes before cDlgItems at 16. After
// the header come the empty menu and class at 26 and 28, and the title from 30 to 48. The font has
// pointSize at 48, weight at 50, then italic and charset, and the typeface from 54 to 82. Padding
// runs to the first item at 84, which has its id at 104 and its class ordinal at 108. The last
// item's extraCount sits at 232.
std::vector<MalformedCase> MalformedCases() {
  return {
      {"empty", TruncatedAt(0), "truncated in dlgVer"},
      {"half a signature", TruncatedAt(3), "truncated in signature"},
      {"in the header", TruncatedAt(17), "truncated in cDlgItems"},
      {"in the title", TruncatedAt(40), "truncated in title"},
      {"in the font", TruncatedAt(51), "truncated in weight"},
      {"in the typeface", TruncatedAt(70), "truncated in typeface"},
      {"at the padding before the first item", TruncatedAt(82), "item 1 of 3: truncated in padding"},
      {"in the first item", TruncatedAt(106), "item 1 of 3: truncated in id"},
      {"in a control class", TruncatedAt(110), "item 1 of 3: truncated in windowClass"},
      {"in the padding before the last item", TruncatedAt(187), "item 3 of 3: truncated in padding"},
      {"last byte missing", TruncatedAt(233), "item 3 of 3: truncated in extraCount"},
      {"bad signature", With(2, 0x0000), "signature 0x0000"},
      {"old-style version", With(0, 2), "dlgVer 2"},
      {"more items than present", With(16, 4), "item 4 of 4"},
      {"creation data past the end", With(232, 10), "truncated in creation data"},
      {"unterminated title", [] {
         // Byte 46 holds the title's terminator; replacing it and cutting at 48 leaves a title
         // with no end.
         Bytes bytes = TruncatedAt(48);
         PutWord(bytes, 46, 'X');
         return bytes;
       }(), "truncated in title"},
  };
}

// Every case must throw a runtime_error containing the expected reason. Another exception type
// would escape the loop and fail the whole test.
TEST(ParseDialogTemplateEx, RejectsMalformedTemplates) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    try {
      win::ParseDialogTemplateEx(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
