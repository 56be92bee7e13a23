/*
 * Decodes little-endian fields from a span, using the cursor at_. Every read goes through Take,
 * which throws BadMessage through Fail before any byte past the end is touched. Count and Require
 * bound item counts by the bytes still left, before anything is allocated for them.
 */
#include "platform/ole/wire/reader.h"

#include <bit>
#include <cstring>

namespace ole::wire {

void Reader::Fail(const char* what) { throw BadMessage(what); }

std::span<const std::uint8_t> Reader::Take(std::size_t size) {
  // Compares against Remaining rather than computing at_ + size, so a huge size cannot overflow.
  if (size > Remaining()) Fail("message ends early");
  auto part = bytes_.subspan(at_, size);
  at_ += size;
  return part;
}

std::uint8_t Reader::U8() { return Take(1)[0]; }

std::uint16_t Reader::U16() {
  auto b = Take(2);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t Reader::U32() {
  auto b = Take(4);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

std::uint64_t Reader::U64() {
  // The low half comes first, matching the order of the bytes on the wire.
  std::uint64_t low = U32();
  return low | std::uint64_t{U32()} << 32;
}

// Reinterprets the eight bytes as a double, so NaN payloads and -0.0 come through unchanged.
double Reader::F64() { return std::bit_cast<double>(U64()); }

bool Reader::Bool() {
  std::uint8_t b = U8();
  if (b > 1) Fail("flag is neither 0 nor 1");
  return b == 1;
}

GUID Reader::Guid() {
  GUID g;
  g.Data1 = U32();
  g.Data2 = U16();
  g.Data3 = U16();
  auto rest = Take(8);
  std::memcpy(g.Data4, rest.data(), 8);
  return g;
}

std::string_view Reader::Text() {
  std::uint32_t size = U32();
  auto b = Take(size);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Example: 10 items of at least 2 bytes with 15 bytes left fails, because 10 > 15 / 2 = 7.
std::size_t Reader::Count(std::size_t max, std::size_t minItemSize, const char* what) {
  std::uint32_t count = U32();
  if (count > max) Fail(what);
  Require(count, minItemSize, what);
  return count;
}

void Reader::Require(std::size_t items, std::size_t minItemSize, const char* what) const {
  // Divides rather than multiplying, so items * minItemSize cannot overflow; a minItemSize of 0
  // skips the check.
  if (minItemSize != 0 && items > Remaining() / minItemSize) Fail(what);
}

void Reader::ExpectEnd() const {
  if (Remaining() != 0) Fail("bytes after the end of the message");
}

}  // namespace ole::wire
