/*
 * Each BSTR is one malloc block: a 32-bit length prefix, then the characters, then a terminating
 * zero. The returned pointer sits just past the prefix, so SysFreeString and SysStringLen step
 * back kPrefix bytes to reach the block.
 */
#include "platform/ole/bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // For a length of 5 the block is 4 + 5 + 1 = 10 bytes.
  auto* block = static_cast<char*>(std::malloc(kPrefix + length + 1));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, &length, kPrefix);
  BSTR result = block + kPrefix;
  if (text) std::memcpy(result, text, length);
  else std::memset(result, 0, length);
  result[length] = 0;
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  // Null text gives a null BSTR, which SysStringLen reads as length 0.
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::strlen(text)));
}

void SysFreeString(BSTR text) {
  if (text) std::free(text - kPrefix);
}

UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  UINT length;
  std::memcpy(&length, text - kPrefix, kPrefix);
  return length;
}

// A null BSTR becomes a view of an empty literal with length 0.
std::string_view BstrView(BSTR text) { return {text ? text : "", SysStringLen(text)}; }

BSTR BstrFromView(std::string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }
