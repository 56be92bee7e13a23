// The wire format between two processes of the object runtime.
//
// A frame is a little-endian u32 body length, then the body: a header
// (u32 magic, u16 message type, u16 reserved = 0, u32 call id) and the
// message's payload. Calls carry a non-zero id that their reply repeats;
// one-way messages (Publish, Release) carry 0.
//
// Payload items: integers little-endian; GUIDs as Data1 (u32), Data2,
// Data3 (u16), Data4 (8 bytes); text as a u32 byte count and the bytes;
// object references as an owner byte (RefOwner) and, unless null, a
// non-zero u64 id in the owner's table; values as a u16 VARTYPE followed by
// its data (see codec.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ole::wire {

constexpr std::uint32_t kMagic = 0x4F524254;  // "TBRO" as bytes
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxFrameBody = std::size_t{16} << 20;

// Bounds that keep what a peer can make us allocate in proportion to what
// it sent.
constexpr std::size_t kMaxArrayElements = std::size_t{1} << 20;  // per array
constexpr std::size_t kMaxArrayDims = 8;
constexpr int kMaxValueDepth = 8;  // arrays of arrays of ...
constexpr std::size_t kMaxArguments = 1024;
constexpr std::size_t kMaxNames = 1024;
constexpr std::size_t kMaxClasses = 256;
constexpr std::size_t kMinValueSize = 2;  // a VARTYPE with no data

enum class MessageType : std::uint16_t {
  Publish = 1,  // server -> client, once: the class objects it offers
  CreateInstance = 2,
  CreateInstanceReply = 3,
  QueryInterface = 4,
  QueryInterfaceReply = 5,
  Release = 6,  // gives back references to the owner's object
  GetIDsOfNames = 7,
  GetIDsOfNamesReply = 8,
  Invoke = 9,
  InvokeReply = 10,
};

// Whose table an object reference's id is in, seen from the sender.
enum class RefOwner : std::uint8_t {
  None = 0,      // a null pointer
  Sender = 1,    // the sender's object; the receiver gets one reference
  Receiver = 2,  // the receiver's own object coming back to it
};

}  // namespace ole::wire
