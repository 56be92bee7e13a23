/*
 * Converts application strings into the UTF-8 that Xft draws and the Latin-1 that window names
 * use, strips '&' mnemonic markers from control titles, and splits message text into lines.
 * ToUtf8, Utf8ToLatin1 and ParseLabel all pass their input through ToUtf8 first. That call keeps
 * valid UTF-8 as it is and otherwise reads each byte as Latin-1, so the later steps can rely on
 * Utf8SequenceLength never returning 0.
 */
#include "platform/win/x11/x11_text.h"

#include <cstdint>

namespace win::x11 {
namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length;
  std::uint32_t min;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) length = 2, min = 0x80;
  else if ((lead & 0xF0) == 0xE0) length = 3, min = 0x800;
  else if ((lead & 0xF8) == 0xF0) length = 4, min = 0x10000;
  else return 0;
  if (i + length > text.size()) return 0;
  // 0x7F >> length keeps only the payload bits of the lead byte: 5 bits for a two-byte form, 4 for
  // three bytes and 3 for four.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not text.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string ToUtf8(const std::string& text) {
  // The test covers the whole string, so one bad byte causes every byte above 0x7F to be
  // reconverted, even those that formed valid characters; e.g. C3 A9 followed by a lone FF becomes
  // C3 83 C2 A9 C3 BF.
  if (IsUtf8(text)) return text;
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& utf8) {
  std::string text = ToUtf8(utf8);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = Utf8SequenceLength(text, i);
    auto lead = static_cast<unsigned char>(text[i]);
    // Two-byte sequences with lead C2 or C3 carry U+0080..U+00FF and decode to a single Latin-1
    // byte; longer sequences become '?'.
    if (n == 1) out += text[i];
    else if (n == 2 && lead <= 0xC3) out += static_cast<char>((lead & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
    else out += '?';
    i += n;
  }
  return out;
}

Label ParseLabel(const std::string& title) {
  Label label;
  std::string text = ToUtf8(title);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      label.text += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;  // a trailing '&' marks nothing
    if (text[i + 1] == '&') {
      label.text += '&';
      ++i;
      continue;
    }
    // Only the first single '&' counts; later ones are dropped from the text without marking
    // anything.
    if (label.mnemonic == std::string::npos) {
      label.mnemonic = label.text.size();
      label.mnemonicLength = Utf8SequenceLength(text, i + 1);
    }
  }
  return label;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Example: "a\r\nb\n" gives "a", "b" and a final empty line, so n newlines always yield n + 1
    // lines, and an empty string yields one empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace win::x11
