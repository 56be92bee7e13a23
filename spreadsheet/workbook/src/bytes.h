// Little-endian reads over byte spans. Callers check lengths first; these
// helpers check again (cheaply) and throw instead of reading out of bounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "workbook/workbook.h"

namespace workbook::detail {

[[noreturn]] inline void Fail(const std::string& reason) { throw ReadError(reason); }

// "0x" and at least `digits` hex digits (rounded up to whole bytes).
inline std::string Hex(std::uint64_t v, std::size_t digits = 2) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  while (s.size() < digits || s.size() % 2 != 0) s.insert(s.begin(), '0');
  return "0x" + s;
}

inline void Need(std::span<const std::uint8_t> b, std::size_t pos, std::size_t n) {
  if (pos > b.size() || n > b.size() - pos) Fail("internal read past a checked buffer");
}

inline std::uint8_t U8(std::span<const std::uint8_t> b, std::size_t pos) {
  Need(b, pos, 1);
  return b[pos];
}
inline std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t pos) {
  Need(b, pos, 2);
  return static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8));
}
inline std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t pos) {
  Need(b, pos, 4);
  return static_cast<std::uint32_t>(b[pos]) | (static_cast<std::uint32_t>(b[pos + 1]) << 8) |
         (static_cast<std::uint32_t>(b[pos + 2]) << 16) |
         (static_cast<std::uint32_t>(b[pos + 3]) << 24);
}
inline std::uint64_t U64(std::span<const std::uint8_t> b, std::size_t pos) {
  Need(b, pos, 8);
  return static_cast<std::uint64_t>(U32(b, pos)) |
         (static_cast<std::uint64_t>(U32(b, pos + 4)) << 32);
}

}  // namespace workbook::detail
