// The X11 backend's text conversions, which need no display.
#include <gtest/gtest.h>

#include "platform/win/x11/x11_text.h"

namespace win::x11 {
namespace {

// Each case gives the title, the text with its markers removed, the byte offset of the mnemonic in
// that text and its length in bytes, or npos and 0 when there is none. In "&&&Ok", "&&" becomes
// "&" and the next "&" marks the "O" at offset 1 of "&Ok".
TEST(X11Text, LabelsLoseTheirMnemonicMarker) {
  struct LabelCase {
    std::string title;
    std::string text;
    std::size_t mnemonic;
    std::size_t length;
  };
  const std::vector<LabelCase> cases = {
      {"&Draw", "Draw", 0, 1},
      {"Dr&aw", "Draw", 2, 1},
      {"Save && Quit", "Save & Quit", std::string::npos, 0},
      {"&&&Ok", "&Ok", 1, 1},
      {"Plain", "Plain", std::string::npos, 0},
      {"Trailing&", "Trailing", std::string::npos, 0},
      {"&\u00dcber", "\u00dcber", 0, 2},  // the mnemonic is a whole UTF-8 character
      {"A&b&c", "Abc", 1, 1},              // only the first marker counts
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.title);
    Label label = ParseLabel(c.title);
    EXPECT_EQ(label.text, c.text);
    EXPECT_EQ(label.mnemonic, c.mnemonic);
    EXPECT_EQ(label.mnemonicLength, c.length);
  }
}

// ToUtf8 keeps valid UTF-8 and reads any other input, overlong forms and surrogates included, as
// Latin-1, one character per byte. Utf8ToLatin1 passes such input through unchanged and turns each
// character beyond Latin-1 into a single "?".
TEST(X11Text, TextIsUtf8OrTakenAsLatin1) {
  struct TextCase {
    std::string in;
    std::string utf8;
    std::string latin1;
  };
  const std::vector<TextCase> cases = {
      {"plain", "plain", "plain"},
      {"caf\u00e9", "caf\u00e9", "caf\xE9"},
      {"caf\xE9", "caf\u00e9", "caf\xE9"},             // not UTF-8: Latin-1
      {"a\u2013b", "a\u2013b", "a?b"},                  // beyond Latin-1
      {"\xC0\x80", "\u00c0\u0080", "\xC0\x80"},         // overlong: Latin-1
      {"\xED\xA0\x80", "\u00ed\u00a0\u0080", "\xED\xA0\x80"},  // a surrogate: Latin-1
      {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82", "?"},
      {"", "", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ToUtf8(c.in), c.utf8);
    EXPECT_EQ(Utf8ToLatin1(c.in), c.latin1);
  }
}

// Both "\r\n" and "\n" end a line, and a trailing newline leaves a final empty line.
TEST(X11Text, LinesSplitOnNewlines) {
  EXPECT_EQ(SplitLines("one\r\ntwo\nthree"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(SplitLines("single"), (std::vector<std::string>{"single"}));
  EXPECT_EQ(SplitLines("end\n"), (std::vector<std::string>{"end", ""}));
}

}  // namespace
}  // namespace win::x11
