// Bytes that are not a valid message: the decoder rejects them with
// BadMessage, and a connection that receives them closes, releasing what
// the peer held, while every other connection carries on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <ostream>

#include "connection_pair.h"
#include "platform/ole/variant.h"
#include "platform/ole/wire/codec.h"
#include "platform/ole/wire/dump.h"
#include "platform/ole/wire/writer.h"
#include "variants.h"
#include "watchdog.h"
#include "wire_stubs.h"

namespace {

using namespace ole::wire;
using namespace ole_test;

using Payload = std::function<void(Writer&)>;

// Writes the header in wire order (length placeholder, magic, type, reserved, call id), then the
// payload. The length is filled in last. The magic and reserved defaults are parameters so that
// cases can corrupt them.
std::vector<std::uint8_t> RawFrame(std::uint16_t type, std::uint32_t callId, const Payload& payload,
                                   std::uint32_t magic = kMagic, std::uint16_t reserved = 0) {
  Writer w(std::size_t{1} << 26);
  w.U32(0);
  w.U32(magic);
  w.U16(type);
  w.U16(reserved);
  w.U32(callId);
  payload(w);
  // The length excludes its own field. A Release payload of 8 + 4 bytes gives 12 header bytes + 12
  // = 24.
  w.PatchU32(0, static_cast<std::uint32_t>(w.Size() - kLengthSize));
  return w.Take();
}

std::uint16_t T(MessageType type) { return static_cast<std::uint16_t>(type); }

// The server's TestObject after setup (see MalformedFrames::SetUp).
constexpr std::uint64_t kFactoryId = 1;
// The object made by CreateInstance in RawPeerTest::SetUp, which that reply names "#2".
constexpr std::uint64_t kObjectId = 2;

// An Invoke of Echo on `object` with `argc` arguments written by `args`,
// then `named` named dispids.
std::vector<std::uint8_t> RawInvoke(std::uint64_t object, std::uint32_t argc, const Payload& args,
                                    std::uint32_t named = 0, WORD flags = DISPATCH_METHOD, std::uint8_t want = 1) {
  // Call id 9, then object, dispid 1, riid, lcid 0, flags, the want-result byte, the argument
  // count and the arguments, then the named count followed by that many -3 values.
  return RawFrame(T(MessageType::Invoke), 9, [&](Writer& w) {
    w.U64(object);
    w.I32(1);
    w.Guid(IID_NULL);
    w.U32(0);
    w.U16(flags);
    w.U8(want);
    w.U32(argc);
    args(w);
    w.U32(named);
    for (std::uint32_t i = 0; i < named; ++i) w.I32(-3);
  });
}

std::vector<std::uint8_t> OneArgument(const Payload& value) { return RawInvoke(kObjectId, 1, value); }

// Each level writes an array vt, 1 dimension, count 1 and lower bound 0. The innermost value is a
// single VT_EMPTY.
void NestedArray(Writer& w, int depth) {
  for (int i = 0; i < depth; ++i) {
    w.U16(VT_ARRAY | VT_VARIANT);
    w.U32(1);
    w.U32(1);
    w.I32(0);
  }
  w.U16(VT_EMPTY);
}

struct MalformedCase {
  const char* name;
  // Each case builds its bytes fresh. Cases with `needsConnection` set are only wrong given the
  // connection's state, so the bare decoder test skips them.
  const char* why;  // the start of the reason it is refused
  std::function<std::vector<std::uint8_t>()> bytes;
  bool needsConnection;  // only wrong given the connection's state, not in itself
};
// Test lists show the case by its name.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// The first two cases are written by hand. A length of 8 is shorter than the 12 header bytes that
// follow the length field. The second case's length word exceeds the frame limit.
std::vector<MalformedCase> Cases() {
  // An empty payload for cases whose fault lies in the header or in missing fields.
  const Payload none = [](Writer&) {};
  return {
      {"LengthShorterThanHeader", "frame shorter than its header",
       [] { return std::vector<std::uint8_t>{8, 0, 0, 0, 'T', 'B', 'R', 'O', 6, 0, 0, 0}; }, false},
      {"LengthBeyondLimit", "frame too long",  // rejected from the first eight bytes, without waiting for 16 MiB
       [] { return std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01, 'T', 'B', 'R', 'O'}; }, false},
      {"BadMagic", "not a frame of ours (magic)",
       [=] {
         // Otherwise a valid Release; only the magic differs.
         return RawFrame(
             T(MessageType::Release), 0, [](Writer& w) { w.U64(2), w.U32(1); }, 0x4D4F4F42);
       },
       false},
      {"TypeZero", "unknown message type", [=] { return RawFrame(0, 0, none); }, false},
      {"TypeEleven", "unknown message type", [=] { return RawFrame(11, 1, none); }, false},
      {"ReservedBitsSet", "reserved header bits set",
       [] {
         // The reserved header field is set to 1.
         return RawFrame(
             T(MessageType::Release), 0, [](Writer& w) { w.U64(2), w.U32(1); }, kMagic, 1);
       },
       false},
      {"CallWithoutCallId", "call without a call id",
       [] { return RawFrame(T(MessageType::QueryInterface), 0, [](Writer& w) { w.U64(2), w.Guid(IID_NULL); }); },
       false},
      {"OneWayWithCallId", "one-way message with a call id",
       [] { return RawFrame(T(MessageType::Release), 4, [](Writer& w) { w.U64(2), w.U32(1); }); }, false},
      {"PayloadEndsEarly", "message ends early", [=] { return RawInvoke(kObjectId, 1, none); }, false},
      {"BytesAfterPayload", "bytes after the end of the message",
       [] { return RawFrame(T(MessageType::Release), 0, [](Writer& w) { w.U64(2), w.U32(1), w.U8(0); }); }, false},
      {"FlagByteTwo", "flag is neither 0 nor 1", [=] { return RawInvoke(kObjectId, 0, none, 0, DISPATCH_METHOD, 2); },
       false},
      {"VariantTypeR4", "variant type that does not cross",
       [] { return OneArgument([](Writer& w) { w.U16(VT_R4), w.U32(0); }); }, false},
      {"VariantTypeByRef", "variant type that does not cross",
       [] { return OneArgument([](Writer& w) { w.U16(VT_I4 | VT_BYREF), w.U32(0); }); }, false},
      {"BoolByteTwo", "flag is neither 0 nor 1", [] { return OneArgument([](Writer& w) { w.U16(VT_BOOL), w.U8(2); }); },
       false},
      {"BstrLongerThanFrame", "message ends early",
       [] { return OneArgument([](Writer& w) { w.U16(VT_BSTR), w.U32(1000), w.U8('a'), w.U8('b'); }); }, false},
      {"ArrayWithoutDimensions", "array shape",
       [] { return OneArgument([](Writer& w) { w.U16(VT_ARRAY | VT_VARIANT), w.U32(0); }); }, false},
      {"ArrayNineDimensions", "too many array dimensions",
       [] {
         // Declares nine dimensions of one element each and supplies one element.
         return OneArgument([](Writer& w) {
           w.U16(VT_ARRAY | VT_VARIANT);
           w.U32(9);
           for (int i = 0; i < 9; ++i) w.U32(1), w.I32(0);
           w.U16(VT_EMPTY);
         });
       },
       false},
      {"ArrayMoreElementsThanBytes", "array elements missing",
       [] { return OneArgument([](Writer& w) { w.U16(VT_ARRAY | VT_VARIANT), w.U32(1), w.U32(1000000), w.I32(0); }); },
       false},
      {"ArrayDimensionTooLong", "array shape",
       [] {
         // The first dimension has 0 elements, so no elements follow. The second dimension's
         // 0xFFFFFFFF count is refused in itself.
         return OneArgument([](Writer& w) {
           w.U16(VT_ARRAY | VT_VARIANT), w.U32(2), w.U32(0), w.I32(0), w.U32(0xFFFFFFFF), w.I32(0);
         });
       },
       false},
      {"ArrayUpperBoundOverflows", "array shape",
       [] {
         // Two elements do follow, but INT_MAX as lower bound with count 2 overflows the upper
         // bound.
         return OneArgument([](Writer& w) {
           w.U16(VT_ARRAY | VT_VARIANT), w.U32(1), w.U32(2), w.I32(INT_MAX), w.U16(VT_EMPTY), w.U16(VT_EMPTY);
         });
       },
       false},
      {"ArraysNestedNineDeep", "arrays nested too deep",
       [] { return OneArgument([](Writer& w) { NestedArray(w, 9); }); }, false},
      {"ReferenceOwnerThree", "unknown reference owner",
       [] { return OneArgument([](Writer& w) { w.U16(VT_DISPATCH), w.U8(3), w.U64(1); }); }, false},
      {"ReferenceIdZero", "object reference 0",
       [] { return OneArgument([](Writer& w) { w.U16(VT_UNKNOWN), w.U8(1), w.U64(0); }); }, false},
      {"ReferenceToObjectNeverExported", "names an object of ours it holds no reference to",
       [] { return OneArgument([](Writer& w) { w.U16(VT_DISPATCH), w.U8(2), w.U64(77); }); }, false},
      {"TooManyArguments", "too many arguments",
       [] {
         // 2000 empty arguments, each a bare VT_EMPTY.
         return RawInvoke(kObjectId, 2000, [](Writer& w) {
           for (int i = 0; i < 2000; ++i) w.U16(VT_EMPTY);
         });
       },
       false},
      {"MoreNamedThanArguments", "more named arguments than arguments",
       [=] { return RawInvoke(kObjectId, 0, none, 1); }, false},
      {"InvokeFlagsZero", "invalid invoke flags", [=] { return RawInvoke(kObjectId, 0, none, 0, 0); }, false},
      {"NameWithZeroByte", "name with a zero byte",
       [] {
         return RawFrame(T(MessageType::GetIDsOfNames), 3, [](Writer& w) {
           // The explicit length 5 keeps the zero byte inside the name.
           w.U64(2), w.Guid(IID_NULL), w.U32(0), w.U32(1), w.Text(std::string_view("E\0cho", 5));
         });
       },
       false},
      {"TooManyNames", "too many names",
       [] {
         // 5000 empty names.
         return RawFrame(T(MessageType::GetIDsOfNames), 3, [](Writer& w) {
           w.U64(2), w.Guid(IID_NULL), w.U32(0), w.U32(5000);
           for (int i = 0; i < 5000; ++i) w.Text("");
         });
       },
       false},
      {"SuccessWithoutObject", "object does not match the result",
       [] { return RawFrame(T(MessageType::CreateInstanceReply), 1, [](Writer& w) { w.I32(S_OK), w.U64(0); }); },
       false},
      {"DispatchReferenceToNonDispatch",
       "VT_DISPATCH for an object of ours that is no IDispatch",  // object 1 is the class factory
       [] { return OneArgument([](Writer& w) { w.U16(VT_DISPATCH), w.U8(2), w.U64(kFactoryId); }); }, true},
      {"InvokeOnObjectNeverExported", "names an object of ours it holds no reference to",
       [=] { return RawInvoke(55, 0, none); }, true},
      {"ReleaseMoreThanHeld", "gives back references it does not hold",
       [] { return RawFrame(T(MessageType::Release), 0, [](Writer& w) { w.U64(kObjectId), w.U32(2); }); }, true},
      {"ReleaseOfObjectNeverExported", "gives back references it does not hold",
       [] { return RawFrame(T(MessageType::Release), 0, [](Writer& w) { w.U64(55), w.U32(1); }); }, true},
      {"ReplyToNoCall", "reply to no call of ours",
       [] { return RawFrame(T(MessageType::QueryInterfaceReply), 55, [](Writer& w) { w.I32(S_OK); }); }, true},
      {"PublishToTheServer", "publication the client did not expect",
       [] {
         // Publish travels only toward the client, so the server end refuses it.
         return RawFrame(T(MessageType::Publish), 0,
                         [](Writer& w) { w.U32(1), w.Guid(kTestClsid), w.Text("X"), w.U64(1); });
       },
       true},
  };
}

// A server end whose peer is this test, writing bytes by hand; a
// bystander pair shows that other connections are not affected.
class RawPeerTest : public ::testing::Test {
 protected:
  // Records the live object count so TearDown can check for leaks. Builds a bystander pair and one
  // of its objects. Then opens a server connection whose peer is a raw socket driven by this test,
  // reads its Publish, and creates object #2 from factory #1.
  void SetUp() override {
    baseline_ = LiveTestObjects();
    bystander_ = ConnectPair();
    bystanderObject_ = CreateTestObject(bystander_);

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    raw_ = ole::sys::UniqueFd(fds[0]);
    // The raw end is non-blocking so ReadMessage's read returns at once and PumpUntil can keep
    // serving.
    ASSERT_TRUE(ole::sys::SetNonBlocking(raw_.Get()));
    server_ = ole::Connection::Open(ole::sys::UniqueFd(fds[1]), ole::Connection::Side::Server);
    IClassFactory* factory = NewTestFactory();
    ASSERT_EQ(server_->Publish({{kTestClsid, kTestProgId, factory}}), S_OK);
    // Drops the test's own reference to the factory once it has been published.
    factory->Release();
    Message publish = ReadMessage();
    // 14 is the length of "call=0 Publish".
    ASSERT_EQ(Dump(publish).substr(0, 14), "call=0 Publish");

    Send(RawFrame(T(MessageType::CreateInstance), 1, [](Writer& w) { w.U64(kFactoryId), w.Guid(IID_IDispatch); }));
    Message created = ReadMessage();
    ASSERT_EQ(Dump(created), "call=1 CreateInstanceReply hr=0x00000000 #2");
    // The factory and the created object are both exported.
    ASSERT_EQ(server_->ExportCount(), 2u);
  }

  // Closes the server end and releases the bystander's object. It then waits for the bystander's
  // server end to close, and finally requires the live object count to be back at the baseline.
  void TearDown() override {
    if (server_) server_->Close("the test is over");
    if (bystanderObject_) bystanderObject_->Release();
    ASSERT_TRUE(PumpUntil([&] { return !bystander_.server->IsOpen(); }));
    EXPECT_EQ(LiveTestObjects(), baseline_);
  }

  void Send(const std::vector<std::uint8_t>& bytes) {
    // MSG_NOSIGNAL turns writing to a closed peer into an error instead of SIGPIPE. The whole
    // frame must be taken in a single send.
    ASSERT_EQ(::send(raw_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // The next whole frame from the server, serving the connections while
  // it comes.
  Message ReadMessage() {
    std::vector<std::uint8_t> buffer;
    std::optional<Message> message;
    EXPECT_TRUE(PumpUntil([&] {
      std::uint8_t chunk[4096];
      // A read that returns nothing just leaves the buffer as it is for the next pump.
      ssize_t n = ::read(raw_.Get(), chunk, sizeof chunk);
      if (n > 0) buffer.insert(buffer.end(), chunk, chunk + n);
      auto size = FrameSize(buffer);
      // Keeps pumping until FrameSize knows the frame's size and the buffer holds all of it.
      if (!size || buffer.size() < *size) return false;
      // Only the first frame is decoded. Any bytes after it are lost with the local buffer.
      message = DecodeFrame(std::span(buffer).first(*size), stubs_);
      return true;
    }));
    // If PumpUntil gave up, the EXPECT has already failed, and a default Message is returned.
    return message ? std::move(*message) : Message{};
  }

  int baseline_ = 0;
  ConnectedPair bystander_;
  IDispatch* bystanderObject_ = nullptr;
  ole::sys::UniqueFd raw_;
  std::shared_ptr<ole::Connection> server_;
  StubRefs stubs_;
};

// Runs every case, including those that need the connection, against a live server end.
class MalformedFrames : public RawPeerTest, public ::testing::WithParamInterface<MalformedCase> {};

class MalformedBytes : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedBytes, DecoderRejectsThem) {
  StubRefs refs;
  // Both ids are known as ours, so ReferenceToObjectNeverExported fails only because of id 77.
  refs.ours = {kFactoryId, kObjectId};
  auto bytes = GetParam().bytes();
  try {
    // Every case must throw, either from FrameSize or from DecodeFrame. If FrameSize returns
    // nullopt, nothing is decoded and the failure below fires.
    if (FrameSize(bytes)) Message m = DecodeFrame(bytes, refs);
    ADD_FAILURE() << "decoded";
  } catch (const BadMessage& e) {
    // rfind(why, 0) == 0 means the message begins with `why`.
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().why, 0), 0u) << e.what();
  }
}

std::vector<MalformedCase> WrongInThemselves() {
  auto cases = Cases();
  std::erase_if(cases, [](const MalformedCase& c) { return c.needsConnection; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedBytes, ::testing::ValuesIn(WrongInThemselves()),
                         [](const auto& info) { return std::string(info.param.name); });

// Sends one bad frame and waits for the server end to close. It checks the reason and that the
// peer's references were dropped, then sees end-of-file on the raw socket and makes an Echo call
// on the bystander.
TEST_P(MalformedFrames, CloseThatConnectionAndNothingElse) {
  Watchdog watchdog;
  Send(GetParam().bytes());
  ASSERT_TRUE(PumpUntil([&] { return !server_->IsOpen(); }));
  // Here the whole reason must equal the prefix plus `why`, which is stricter than the decoder
  // test's prefix match.
  EXPECT_EQ(server_->CloseReason(), std::string("bad message from the peer: ") + GetParam().why);
  // What the peer held went with the connection.
  EXPECT_EQ(server_->ExportCount(), 0u);
  EXPECT_EQ(LiveTestObjects(), baseline_ + 1);  // the bystander's object only
  // The peer sees the connection closed.
  std::uint8_t byte;
  // A read of 0 bytes is end-of-file, meaning the server end has shut the socket.
  ASSERT_TRUE(PumpUntil([&] { return ::read(raw_.Get(), &byte, 1) == 0; }));
  // The other connection still works.
  ASSERT_TRUE(bystander_.client->IsOpen());
  VARIANT arg = I4(5), result;
  VariantInit(&result);
  // The fields are the argument array, no named dispids, 1 argument and 0 named.
  DISPPARAMS params{&arg, nullptr, 1, 0};
  ASSERT_EQ(bystanderObject_->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 5);
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFrames, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// 1000 argument-less calls of kBig, all sent at once by a peer that never reads.
TEST_F(RawPeerTest, PeerThatNeverReadsItsRepliesIsCutOff) {
  Watchdog watchdog;
  // Small requests for big replies: once the replies fill the socket, each
  // blocked reply serves the next request, one level deeper.
  std::vector<std::uint8_t> requests;
  for (std::uint32_t call = 1; call <= 1000; ++call) {
    auto frame = RawFrame(T(MessageType::Invoke), call, [](Writer& w) {
      // The same layout as RawInvoke, with dispid kBig, no arguments and no named dispids.
      w.U64(kObjectId), w.I32(kBig), w.Guid(IID_NULL), w.U32(0), w.U16(DISPATCH_METHOD), w.U8(1), w.U32(0), w.U32(0);
    });
    requests.insert(requests.end(), frame.begin(), frame.end());
  }
  Send(requests);
  ASSERT_TRUE(PumpUntil([&] { return !server_->IsOpen(); }));
  // The server gives up once handling is nested more than 64 deep.
  EXPECT_EQ(server_->CloseReason().rfind("messages nested more than 64 deep", 0), 0u) << server_->CloseReason();
  // Cutting off the peer also drops every reference it held.
  EXPECT_EQ(server_->ExportCount(), 0u);
}

}  // namespace
