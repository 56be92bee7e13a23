#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace resources {

// Little-endian field writer usable in constant expressions, so resource bytes
// are built by the compiler. Size is the exact byte count the resource must
// come to: writing past it fails to compile, and callers static_assert that
// it was reached.
template <std::size_t Size>
class ResourceWriter {
 public:
  constexpr void Byte(std::uint8_t value) { Put(value); }

  constexpr void Word(std::uint16_t value) {
    Put(static_cast<std::uint8_t>(value));
    Put(static_cast<std::uint8_t>(value >> 8));
  }

  constexpr void Short(std::int16_t value) { Word(static_cast<std::uint16_t>(value)); }

  constexpr void Dword(std::uint32_t value) {
    Word(static_cast<std::uint16_t>(value));
    Word(static_cast<std::uint16_t>(value >> 16));
  }

  constexpr void Long(std::int32_t value) { Dword(static_cast<std::uint32_t>(value)); }

  // Zero-terminated UTF-16LE. Our resource strings are ASCII; anything else
  // stops the build rather than being mis-encoded.
  constexpr void String(std::string_view ascii) {
    for (char c : ascii) {
      if (static_cast<unsigned char>(c) >= 0x80) throw std::logic_error("resource strings must be ASCII");
      Word(static_cast<std::uint16_t>(c));
    }
    Word(0);
  }

  // sz_Or_Ord holding a 16-bit ordinal.
  constexpr void Ordinal(std::uint16_t ordinal) {
    Word(0xFFFF);
    Word(ordinal);
  }

  // Offsets count from the start of the resource, which is DWORD aligned.
  constexpr void AlignToDword() {
    while (size_ % 4 != 0) Put(0);
  }

  constexpr void Zeros(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Put(0);
  }

  constexpr std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

 private:
  constexpr void Put(std::uint8_t value) {
    if (size_ == Size) throw std::length_error("resource is longer than its declared size");
    bytes_[size_++] = value;
  }

  std::array<std::uint8_t, Size> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace resources
