// The one checked reader of bytes from a peer. Every read is bounds-checked
// and every violation throws BadMessage, so decoding code reads straight
// through and a short or inconsistent frame can never be read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/ole/types.h"

namespace ole::wire {

// Bytes from a peer that are not a valid message. The connection they came
// from is closed; nothing else happens.
class BadMessage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[noreturn]] static void Fail(const char* what);

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::uint64_t U64();
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  double F64();
  bool Bool();  // a byte that must be 0 or 1
  GUID Guid();
  // A u32 byte count and that many bytes, viewed in place.
  std::string_view Text();
  // A u32 item count, checked against `max` and against the bytes left
  // (each item takes at least minItemSize), before anyone allocates for it.
  std::size_t Count(std::size_t max, std::size_t minItemSize, const char* what);
  // Fails unless `items` items of at least minItemSize bytes each can still
  // follow.
  void Require(std::size_t items, std::size_t minItemSize, const char* what) const;

  std::size_t Remaining() const { return bytes_.size() - at_; }
  void ExpectEnd() const;

 private:
  std::span<const std::uint8_t> Take(std::size_t size);

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace ole::wire
