/*
 * Appends little-endian fields to bytes_ through Put, which enforces limit_. Once a write would
 * pass the limit, overflowed_ stays set, and every later write and patch is ignored. The encoder
 * can therefore check Overflowed once at the end instead of after each field.
 */
#include "platform/ole/wire/writer.h"

#include <bit>

namespace ole::wire {

void Writer::Put(const void* data, std::size_t size) {
  // No partial field is stored: with a limit of 16 and 14 bytes written, a U32 sets the overflow
  // flag even though 2 bytes would fit. Put never lets the size pass limit_, so the subtraction
  // cannot wrap.
  if (overflowed_ || size > limit_ - bytes_.size()) {
    overflowed_ = true;
    return;
  }
  auto* p = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}

void Writer::U8(std::uint8_t v) { Put(&v, 1); }

void Writer::U16(std::uint16_t v) {
  std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  Put(b, 2);
}

void Writer::U32(std::uint32_t v) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  Put(b, 4);
}

void Writer::U64(std::uint64_t v) {
  U32(static_cast<std::uint32_t>(v));
  U32(static_cast<std::uint32_t>(v >> 32));
}

void Writer::F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

void Writer::Guid(const GUID& g) {
  U32(g.Data1);
  U16(g.Data2);
  U16(g.Data3);
  Put(g.Data4, 8);
}

void Writer::Text(std::string_view text) {
  // A u32 cannot hold a larger length, so the text is treated as overflow whatever the limit.
  if (text.size() > 0xFFFFFFFFu) {
    overflowed_ = true;
    return;
  }
  U32(static_cast<std::uint32_t>(text.size()));
  Put(text.data(), text.size());
}

void Writer::PatchU32(std::size_t at, std::uint32_t v) {
  // After an overflow, bytes_ may be missing fields, so the patch is skipped; a position that has
  // not been written yet is ignored too.
  if (overflowed_ || at + 4 > bytes_.size()) return;
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace ole::wire
