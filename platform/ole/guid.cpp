/*
 * Converts GUIDs between their binary fields and the 38-character braced text form, and defines
 * the interface IDs declared in interfaces.h. GuidToString prints fixed-width uppercase hex.
 * GuidFromString checks the length, the braces and the dash positions, parses each group with
 * ParseHex, and splits the last two groups into the eight Data4 bytes.
 */
#include "platform/ole/guid.h"

#include <cstdio>

#include "platform/ole/interfaces.h"

const IID IID_NULL = {};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

std::string GuidToString(REFGUID g) {
  // 38 characters of text plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

namespace {

// Accepts either case, so lowercase input parses but prints back in uppercase. Callers pass at
// most 12 digits (48 bits), which fits in 64 bits.
std::optional<std::uint64_t> ParseHex(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    int nibble;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    else return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(nibble);
  }
  return value;
}

}  // namespace

std::optional<GUID> GuidFromString(std::string_view t) {
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-')
    return std::nullopt;
  auto d1 = ParseHex(t.substr(1, 8));
  auto d2 = ParseHex(t.substr(10, 4));
  auto d3 = ParseHex(t.substr(15, 4));
  auto d4a = ParseHex(t.substr(20, 4));
  auto d4b = ParseHex(t.substr(25, 12));
  if (!d1 || !d2 || !d3 || !d4a || !d4b) return std::nullopt;
  GUID g;
  g.Data1 = static_cast<std::uint32_t>(*d1);
  g.Data2 = static_cast<std::uint16_t>(*d2);
  g.Data3 = static_cast<std::uint16_t>(*d3);
  g.Data4[0] = static_cast<std::uint8_t>(*d4a >> 8);
  g.Data4[1] = static_cast<std::uint8_t>(*d4a);
  // Byte i takes bits 40 down to 0, so "112233445566" gives Data4[2] = 0x11 through Data4[7] =
  // 0x66.
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(*d4b >> (8 * (5 - i)));
  return g;
}
