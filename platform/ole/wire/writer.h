// Builds a frame's bytes. The writer has a size limit: past it, it stops
// storing and only remembers that it overflowed, so encoding a value that
// is too big to send costs no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ole/types.h"

namespace ole::wire {

class Writer {
 public:
  explicit Writer(std::size_t limit) : limit_(limit) {}

  void U8(std::uint8_t v);
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void U64(std::uint64_t v);
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F64(double v);
  void Bool(bool v) { U8(v ? 1 : 0); }
  void Guid(const GUID& g);
  void Text(std::string_view text);

  std::size_t Size() const { return bytes_.size(); }
  // Overwrites four bytes already written (a length known only at the end).
  void PatchU32(std::size_t at, std::uint32_t v);
  bool Overflowed() const { return overflowed_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Put(const void* data, std::size_t size);

  std::vector<std::uint8_t> bytes_;
  std::size_t limit_;
  bool overflowed_ = false;
};

}  // namespace ole::wire
