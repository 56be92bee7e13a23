// Frames to bytes and back. Encoding checks what the caller gave (a
// caller's mistake is an HRESULT); decoding checks every field of what a
// peer sent (a peer's mistake is BadMessage, from the one Reader).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/ole/wire/messages.h"
#include "platform/ole/wire/object_refs.h"
#include "platform/ole/wire/reader.h"

namespace ole::wire {

// The whole frame, length prefix included. DISP_E_BADVARTYPE for a value
// whose type does not cross; E_INVALIDARG for a malformed value or message
// or one too big for a frame. Objects are exported as the encoder meets
// them; when encoding fails the caller takes back what was handed out.
HRESULT EncodeFrame(const Message& message, ObjectExporter& exporter, std::vector<std::uint8_t>* frame);

// The size of the first frame in `buffered` (length prefix included) once
// its header is in; nothing before that. BadMessage as soon as the length
// or the magic shows the bytes are not ours.
std::optional<std::size_t> FrameSize(std::span<const std::uint8_t> buffered);

// One whole frame, as FrameSize delimited it.
Message DecodeFrame(std::span<const std::uint8_t> frame, ObjectImporter& importer);

// The rules of a message that do not depend on how it is encoded (call id
// against type, counts that must agree, ...): what is wrong, or null.
const char* ShapeProblem(const Message& message);

// The shape of an array: dimensions, element counts and bounds that fit;
// the element count through *count.
bool ValidArrayShape(std::span<const SAFEARRAYBOUND> bounds, std::size_t* count);

}  // namespace ole::wire
