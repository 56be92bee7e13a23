// Text conversions the X11 backend needs before handing strings to X:
// nothing here touches the display.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace win::x11 {

// Application text is meant to be UTF-8; bytes that are not valid UTF-8 are
// taken as Latin-1 (the narrow-character code page) rather than dropped.
std::string ToUtf8(const std::string& text);

// WM_NAME is a Latin-1 STRING: characters beyond Latin-1 become '?'.
std::string Utf8ToLatin1(const std::string& utf8);

// A control title with its '&' mnemonic marker taken out ("&&" is a literal
// '&'); `mnemonic` and `mnemonicLength` give the underlined character's
// byte range in `text`, or npos when there is none.
struct Label {
  std::string text;
  std::size_t mnemonic = std::string::npos;
  std::size_t mnemonicLength = 0;
};
Label ParseLabel(const std::string& title);

// Splits on '\n', dropping a '\r' before it.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace win::x11
