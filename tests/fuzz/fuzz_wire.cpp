// Fuzz target for the wire decoder: the input is split into frames the way
// a connection splits its byte stream, and each frame is decoded. Bytes
// that are not a valid message must end in BadMessage and nothing else;
// a frame that decodes must encode back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ole/wire/codec.h"
#include "platform/ole/wire/dump.h"
#include "tests/ole/wire_stubs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ole::wire;
  std::span<const std::uint8_t> rest(data, size);
  ole_test::StubRefs refs;
  refs.ours = {1, 2, 3};  // objects of "ours" the input may name
  try {
    for (;;) {
      auto frameSize = FrameSize(rest);
      if (!frameSize || *frameSize > rest.size()) return 0;  // a connection would wait for more
      auto frame = rest.first(*frameSize);
      Message message = DecodeFrame(frame, refs);
      (void)Dump(message, ole_test::NameStub);
      std::vector<std::uint8_t> again;
      if (EncodeFrame(message, refs, &again) != S_OK) __builtin_trap();
      if (!std::equal(again.begin(), again.end(), frame.begin(), frame.end())) __builtin_trap();
      rest = rest.subspan(*frameSize);
    }
  } catch (const BadMessage&) {
    return 0;
  }
}
