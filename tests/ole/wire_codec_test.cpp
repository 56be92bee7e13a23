// Encode, decode, dump and compare: every message kind and every variant
// kind goes to bytes and back, the dump of what came back is what we
// expect, and encoding it again gives the same bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "platform/ole/wire/codec.h"
#include "platform/ole/wire/dump.h"
#include "test_object.h"
#include "variants.h"
#include "wire_stubs.h"

namespace {

using namespace ole::wire;
using namespace ole_test;

// Named copy of IID_IUnknown for the QueryInterface case, whose expected dump spells out that
// GUID.
const IID kIUnknown = IID_IUnknown;

// Every Invoke built here targets object 7, which is why each Invoke dump reads "#7". Its riid is
// IID_NULL and its lcid is LOCALE_USER_DEFAULT, which dumps as lcid=0x00000400.
Invoke MakeInvoke(DISPID dispid, WORD flags, bool wantResult, std::vector<VARIANT> args,
                  std::vector<DISPID> named = {}) {
  // The argument list is sized up front to args.size() and then filled slot by slot.
  Invoke m{7, dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, wantResult, VariantList(args.size()), std::move(named)};
  for (std::size_t i = 0; i < args.size(); ++i) m.args[i] = args[i];  // the list owns them now
  return m;
}

// An absent `result` leaves the reply's result unset, which dumps as "result=none". A present one
// is placed in result->value, so Empty() dumps as "result=EMPTY". `exception` and `argErr` pass
// through unchanged.
InvokeReply MakeInvokeReply(HRESULT hr, std::optional<VARIANT> result, std::optional<ExceptionInfo> exception,
                            UINT argErr) {
  InvokeReply m{hr, std::nullopt, std::move(exception), argErr};
  if (result) {
    m.result.emplace();
    m.result->value = *result;
  }
  return m;
}

// Returns a new stub object carrying the given owner and id, which the dump shows as, for example,
// "sender#4". The Dispatch and Unknown helpers take over the reference returned here.
IDispatch* Stub(RefOwner owner, std::uint64_t id) { return new StubObject({owner, id}); }

// One round-trip case. `make` builds a fresh message on each call because the message owns its
// variants. `dump` is the exact text Dump must produce for it.
struct RoundTripCase {
  const char* name;
  std::function<Message()> make;
  std::string dump;
};
// Test lists show the case by its name.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Each entry pairs a message with its expected dump. Call id 0 marks one-way messages (Publish,
// Release); the others carry a non-zero call id. The WireShape cases below refuse either mix-up.
std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"Publish",
       [] {
         // Two published classes. The second has an empty prog id, which dumps as "".
         return Message{0, Publish{{{kTestClsid, "Tabrelo.OleTest", 1}, {kOtherClsid, "", 2}}}};
       },
       "call=0 Publish {{5E1F0A11-7B2C-4D3E-9F10-213243546576} \"Tabrelo.OleTest\" #1} "
       "{{5E1F0A12-7B2C-4D3E-9F10-213243546577} \"\" #2}"},
      {"PublishNothing",
       [] {
         // A Publish with no classes dumps as the kind name and nothing after it.
         return Message{0, Publish{}};
       },
       "call=0 Publish"},
      {"CreateInstance",
       [] {
         return Message{1, CreateInstance{1, IID_IDispatch}};
       },
       "call=1 CreateInstance #1 iid={00020400-0000-0000-C000-000000000046}"},
      {"CreateInstanceReply",
       [] {
         return Message{1, CreateInstanceReply{S_OK, 7}};
       },
       "call=1 CreateInstanceReply hr=0x00000000 #7"},
      {"CreateInstanceRefused",
       [] {
         // A refused creation carries object 0. The shape cases require 0 on failure and non-zero
         // on success.
         return Message{2, CreateInstanceReply{E_OUTOFMEMORY, 0}};
       },
       "call=2 CreateInstanceReply hr=0x8007000E #0"},
      {"QueryInterface",
       [] {
         return Message{3, QueryInterface{7, kIUnknown}};
       },
       "call=3 QueryInterface #7 iid={00000000-0000-0000-C000-000000000046}"},
      {"QueryInterfaceReply",
       [] {
         // This reply carries only the HRESULT.
         return Message{3, QueryInterfaceReply{E_NOINTERFACE}};
       },
       "call=3 QueryInterfaceReply hr=0x80004002"},
      {"Release",
       [] {
         // A single Release gives back 3 references at once. A count of 0 is refused (see
         // ReleaseOfNothing).
         return Message{0, Release{7, 3}};
       },
       "call=0 Release #7 count=3"},
      {"GetIDsOfNames",
       [] {
         // The names include non-ASCII bytes and an empty name; Dump prints non-ASCII bytes as \x
         // escapes. The literal is split because a \x escape swallows every hex digit that follows
         // it, and `e` is a hex digit.
         return Message{4, GetIDsOfNames{7,
                                         IID_NULL,
                                         LOCALE_USER_DEFAULT,
                                         {"Echo",
                                          "Gr\xC3\xB6\xC3\x9F"
                                          "e",
                                          ""}}};
       },
       "call=4 GetIDsOfNames #7 riid={00000000-0000-0000-0000-000000000000} lcid=0x00000400 "
       "names=[\"Echo\",\"Gr\\xC3\\xB6\\xC3\\x9Fe\",\"\"]"},
      {"GetIDsOfNamesReply",
       [] {
         // Names that are not found come back as -1 beside DISP_E_UNKNOWNNAME.
         return Message{4, GetIDsOfNamesReply{DISP_E_UNKNOWNNAME, {1, -1, -1}}};
       },
       "call=4 GetIDsOfNamesReply hr=0x80020006 dispids=[1,-1,-1]"},
      {"InvokeScalars",
       [] {
         // Boundary scalars: SHRT_MIN, INT_MAX, infinity (dumped "inf"), and a six-byte BSTR built
         // with an explicit length so that its zero byte is kept. The dump escapes that zero as
         // \x00 and also escapes the quote and the backslash.
         return Message{
             5, MakeInvoke(kEcho, DISPATCH_METHOD, true,
                           {Empty(), Null(), I2(SHRT_MIN), I4(INT_MAX), Int(-1), R8(-0.5),
                            R8(std::numeric_limits<double>::infinity()), Date(45000.25), Bool(true), Bool(false),
                            Error(DISP_E_PARAMNOTFOUND), Bstr(std::string_view("a\0b\"c\\", 6)), Bstr("")})};
       },
       "call=5 Invoke #7 dispid=1 riid={00000000-0000-0000-0000-000000000000} lcid=0x00000400 flags=1 result=yes "
       "args=[EMPTY, NULL, I2 -32768, I4 2147483647, INT -1, R8 -0.5, R8 inf, DATE 45000.25, BOOL true, BOOL false, "
       "ERROR 0x80020004, BSTR \"a\\x00b\\\"c\\\\\", BSTR \"\"] named=[]"},
      {"InvokeObjects",
       [] {
         // A property put names DISPID_PROPERTYPUT (-3) and asks for no result. Object references
         // carry their owner and id, and null pointers cross as "null".
         return Message{6, MakeInvoke(kHold, DISPATCH_PROPERTYPUT, false,
                                      {Dispatch(Stub(RefOwner::Sender, 4)), Unknown(Stub(RefOwner::Receiver, 9)),
                                       Dispatch(nullptr), Unknown(nullptr)},
                                      {DISPID_PROPERTYPUT})};
       },
       "call=6 Invoke #7 dispid=5 riid={00000000-0000-0000-0000-000000000000} lcid=0x00000400 flags=4 result=no "
       "args=[DISPATCH sender#4, UNKNOWN receiver#9, DISPATCH null, UNKNOWN null] named=[-3]"},
      {"InvokeArrays",
       [] {
         // SAFEARRAYBOUND is {element count, lower bound}, while Dump prints lower:count. So
         // {3,1},{2,-2} dumps as [1:3,-2:2] and needs 3×2 = 6 elements, with the first index
         // varying slowest.
         VARIANT grid = Array({{3, 1}, {2, -2}}, {I4(1), I4(2), I4(3), I4(4), I4(5), I4(6)});
         // An array nested inside an array. The inner one has one element at lower bound 5, which
         // dumps as [5:1].
         VARIANT nested = Array({{2, 0}}, {Array({{1, 5}}, {Bstr("x")}), Empty()});
         // A dimension of zero elements still keeps its lower bound: [7:0]{}.
         VARIANT empty = Array({{0, 7}}, {});
         // The first dimension has 0 elements, so the total is 0×5 = 0 and no elements are given,
         // even though the second dimension counts 5.
         VARIANT noRows = Array({{0, 1}, {5, 1}}, {});
         // DISPATCH_METHOD | DISPATCH_PROPERTYGET is 1|2, which dumps as flags=3.
         return Message{7,
                        MakeInvoke(kEcho, DISPATCH_METHOD | DISPATCH_PROPERTYGET, true, {grid, nested, empty, noRows})};
       },
       "call=7 Invoke #7 dispid=1 riid={00000000-0000-0000-0000-000000000000} lcid=0x00000400 flags=3 result=yes "
       "args=[ARRAY[1:3,-2:2]{I4 1, I4 2, I4 3, I4 4, I4 5, I4 6}, ARRAY[0:2]{ARRAY[5:1]{BSTR \"x\"}, EMPTY}, "
       "ARRAY[7:0]{}, ARRAY[1:0,1:5]{}] named=[]"},
      {"InvokeReplyException",
       [] {
         // Exception fields in order: code, source, description, help file, help context, scode.
         // The newline dumps as \x0A and E_FAIL as 0x80004005. The reply's hr must be
         // DISP_E_EXCEPTION for an exception to be accepted.
         ExceptionInfo e{1001, "S", "line1\nline2", "", 42, E_FAIL};
         return Message{5, MakeInvokeReply(DISP_E_EXCEPTION, Empty(), e, 0)};
       },
       "call=5 InvokeReply hr=0x80020009 result=EMPTY exception={code=1001 source=\"S\" "
       "description=\"line1\\x0Aline2\" helpFile=\"\" helpContext=42 scode=0x80004005} argErr=0"},
      {"InvokeReplyObject",
       [] {
         return Message{5, MakeInvokeReply(S_OK, Dispatch(Stub(RefOwner::Sender, 12)), std::nullopt, 0)};
       },
       "call=5 InvokeReply hr=0x00000000 result=DISPATCH sender#12 argErr=0"},
      {"InvokeReplyNoResult",
       [] {
         // No result value, with argErr pointing at argument 2.
         return Message{6, MakeInvokeReply(DISP_E_TYPEMISMATCH, std::nullopt, std::nullopt, 2)};
       },
       "call=6 InvokeReply hr=0x80020005 result=none argErr=2"},
  };
}

class WireRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Each case is checked four ways. The dump of the built message is compared, then the message is
// encoded, then the decoded copy is dumped and compared, then it is re-encoded and must give
// byte-identical output.
TEST_P(WireRoundTrip, DecodesToWhatWasEncodedAndEncodesToTheSameBytes) {
  StubRefs refs;
  // Lists 9 among the objects of the receiving side, matching the receiver#9 reference in
  // InvokeObjects.
  refs.ours = {9};
  Message original = GetParam().make();
  // Checking the dump before encoding separates a wrong expected string from a codec fault.
  EXPECT_EQ(Dump(original, NameStub), GetParam().dump);

  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(EncodeFrame(original, refs, &bytes), S_OK);
  // For a complete frame, FrameSize must report exactly the buffer's length.
  ASSERT_EQ(FrameSize(bytes), bytes.size());

  Message decoded = DecodeFrame(bytes, refs);
  EXPECT_EQ(Dump(decoded, NameStub), GetParam().dump);

  std::vector<std::uint8_t> again;
  ASSERT_EQ(EncodeFrame(decoded, refs, &again), S_OK);
  // Identical bytes show that decoding keeps everything the encoder writes.
  EXPECT_EQ(again, bytes);
}

// Uses each case's name as the generated test's name.
INSTANTIATE_TEST_SUITE_P(AllKinds, WireRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The first four bytes give the length of everything after them. Here that is 4 magic + 2 type + 2
// reserved + 4 call id + 8 object + 4 count = 24, so the frame is 28 bytes.
TEST(WireFormat, FrameLayoutIsLittleEndianLengthHeaderPayload) {
  StubRefs refs;
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(EncodeFrame(Message{0, Release{7, 3}}, refs, &bytes), S_OK);
  const std::vector<std::uint8_t> expected = {
      24,  0,   0,   0,                // body length
      'T', 'B', 'R', 'O',              // magic
      6,   0,   0,   0,                // Release, reserved
      0,   0,   0,   0,                // call id
      7,   0,   0,   0,   0, 0, 0, 0,  // object
      3,   0,   0,   0,                // count
  };
  EXPECT_EQ(bytes, expected);
}

// FrameSize needs the length and the magic (8 bytes) before it answers. From then on it reports
// the full 28 even while the rest of the frame is still missing.
TEST(WireFormat, FrameSizeWaitsForTheHeaderThenKnowsTheWholeFrame) {
  StubRefs refs;
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(EncodeFrame(Message{0, Release{7, 3}}, refs, &bytes), S_OK);
  for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(FrameSize(std::span(bytes).first(n)), std::nullopt) << n;
  for (std::size_t n = 8; n <= bytes.size(); ++n) EXPECT_EQ(FrameSize(std::span(bytes).first(n)), bytes.size());
}

// Checks that a 300000-element array encodes and decodes, keeping its element count, its lower
// bound and the last element's value.
TEST(WireFormat, ArraysUpToHundredsOfThousandsOfElementsCross) {
  StubRefs refs;
  const ULONG rows = 300000;
  std::vector<VARIANT> cells;
  // Even indices become I4 and odd ones R8. Index 299999 is odd, so it decodes to the R8 value
  // 299999 × 0.5 checked below.
  for (ULONG i = 0; i < rows; ++i) cells.push_back(i % 2 ? R8(i * 0.5) : I4(static_cast<LONG>(i)));
  Message m{1, MakeInvoke(kEcho, DISPATCH_METHOD, true, {Array({{rows, 1}}, std::move(cells))})};
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(EncodeFrame(m, refs, &bytes), S_OK);
  Message decoded = DecodeFrame(bytes, refs);
  const VARIANT& a = std::get<Invoke>(decoded.body).args[0];
  ASSERT_EQ(a.vt, VT_ARRAY | VT_VARIANT);
  ASSERT_EQ(a.parray->elements.size(), rows);
  EXPECT_EQ(a.parray->bounds[0].lLbound, 1);
  EXPECT_EQ(a.parray->elements[299999].dblVal, 299999 * 0.5);
}

// ---- what a caller may not send

struct SenderCase {
  // A variant the encoder must refuse, with the HRESULT it must return. Type refusals return
  // DISP_E_BADVARTYPE; shape and size refusals return E_INVALIDARG.
  const char* name;
  std::function<VARIANT()> value;
  HRESULT expected;
};
// Test lists show the case by its name.
void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.name; }

// Depth 0 is a bare I4. Each pass wraps the previous value as the single element of an array with
// bound {count 1, lower 0}, so depth 9 yields nine array levels.
VARIANT NestedArrays(int depth) {
  VARIANT v = I4(1);
  for (int i = 0; i < depth; ++i) v = Array({{1, 0}}, {v});
  return v;
}

std::vector<SenderCase> SenderCases() {
  return {
      {"R4", [] { return Typed(VT_R4); }, DISP_E_BADVARTYPE},
      {"CY", [] { return Typed(VT_CY); }, DISP_E_BADVARTYPE},
      {"UI4", [] { return Typed(VT_UI4); }, DISP_E_BADVARTYPE},
      {"VARIANT", [] { return Typed(VT_VARIANT); }, DISP_E_BADVARTYPE},
      {"ByRefI4", [] { return Typed(VT_I4 | VT_BYREF); }, DISP_E_BADVARTYPE},
      {"ArrayOfI4",
       [] {
         // Only VT_ARRAY | VT_VARIANT crosses. Relabelling the same array as VT_ARRAY | VT_I4 must
         // be refused.
         VARIANT v = Array({{1, 0}}, {I4(1)});
         v.vt = VT_ARRAY | VT_I4;
         return v;
       },
       DISP_E_BADVARTYPE},
      {"R4InsideAnArray",
       [] {
         // A bad type is found even inside an array.
         return Array({{2, 0}}, {I4(1), Typed(VT_R4)});
       },
       DISP_E_BADVARTYPE},
      {"NullArray", [] { return Typed(VT_ARRAY | VT_VARIANT); }, E_INVALIDARG},
      {"ElementsDoNotMatchBounds",
       [] {
         return Array({{3, 0}}, {I4(1), I4(2)});
       },
       E_INVALIDARG},
      {"NoDimensions", [] { return Array({}, {}); }, E_INVALIDARG},
      {"NineDimensions",
       [] {
         // Nine dimensions holding one element in total (1 to the ninth power).
         return Array(std::vector<SAFEARRAYBOUND>(9, {1, 0}), {I4(1)});
       },
       E_INVALIDARG},
      {"UpperBoundOverflows",
       [] {
         // A lower bound of INT_MAX with 2 elements puts the last index at INT_MAX + 1, which does
         // not fit in a LONG.
         return Array({{2, INT_MAX}}, {I4(1), I4(2)});
       },
       E_INVALIDARG},
      {"NestedNineDeep", [] { return NestedArrays(9); }, E_INVALIDARG},
      {"BstrBiggerThanAFrame", [] { return Bstr(std::string(kMaxFrameBody + 1, 'x')); }, E_INVALIDARG},
  };
}

class WireSender : public ::testing::TestWithParam<SenderCase> {};

// A refused message must leave the output buffer empty: no partial frame is written.
TEST_P(WireSender, RefusesWhatDoesNotCross) {
  StubRefs refs;
  Message m{1, MakeInvoke(kEcho, DISPATCH_METHOD, true, {GetParam().value()})};
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(EncodeFrame(m, refs, &bytes), GetParam().expected);
  EXPECT_TRUE(bytes.empty());
}

// Pairs with NestedNineDeep: eight levels still encode, and the decoded message dumps the same as
// the original.
TEST(WireSender, EightNestedArraysStillCross) {
  StubRefs refs;
  Message m{1, MakeInvoke(kEcho, DISPATCH_METHOD, true, {NestedArrays(8)})};
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(EncodeFrame(m, refs, &bytes), S_OK);
  Message decoded = DecodeFrame(bytes, refs);
  EXPECT_EQ(Dump(decoded), Dump(m));
}

INSTANTIATE_TEST_SUITE_P(Values, WireSender, ::testing::ValuesIn(SenderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShapeCase {
  const char* name;
  std::function<Message()> make;
};
// Test lists show the case by its name.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class WireShape : public ::testing::TestWithParam<ShapeCase> {};

// Every variant in these messages is acceptable, yet the message as a whole is malformed, and the
// encoder returns E_INVALIDARG.
TEST_P(WireShape, MalformedMessageIsTheCallersMistake) {
  StubRefs refs;
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(EncodeFrame(GetParam().make(), refs, &bytes), E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WireShape,
    ::testing::Values(ShapeCase{"CallWithoutId",
                                [] {
                                  // A call that expects a reply must carry a call id.
                                  return Message{0, QueryInterface{7, IID_IDispatch}};
                                }},
                      ShapeCase{"OneWayWithId",
                                [] {
                                  // A one-way message must carry call id 0.
                                  return Message{3, Release{7, 1}};
                                }},
                      ShapeCase{"ReleaseOfNothing",
                                [] {
                                  return Message{0, Release{7, 0}};
                                }},
                      ShapeCase{"ObjectZero",
                                [] {
                                  // Object id 0 never names an object.
                                  return Message{1, QueryInterface{0, IID_IDispatch}};
                                }},
                      ShapeCase{"NoInvokeFlags",
                                [] {
                                  return Message{1, MakeInvoke(kEcho, 0, false, {})};
                                }},
                      ShapeCase{"UnknownInvokeFlags",
                                [] {
                                  // 0x40 is not among the invoke flag bits the encoder accepts.
                                  return Message{1, MakeInvoke(kEcho, 0x40, false, {})};
                                }},
                      ShapeCase{"MoreNamedThanArguments",
                                [] {
                                  // Two named dispids for a single argument.
                                  return Message{1, MakeInvoke(kEcho, DISPATCH_METHOD, false, {I4(1)}, {1, 2})};
                                }},
                      ShapeCase{"NameWithZeroByte",
                                [] {
                                  // The explicit length 3 keeps the zero byte inside the name.
                                  return Message{1, GetIDsOfNames{7, IID_NULL, 0, {std::string("a\0b", 3)}}};
                                }},
                      ShapeCase{"BadProgId",
                                [] {
                                  // A prog id containing spaces is refused.
                                  return Message{0, Publish{{{kTestClsid, "no spaces", 1}}}};
                                }},
                      ShapeCase{"SuccessWithoutObject",
                                [] {
                                  return Message{1, CreateInstanceReply{S_OK, 0}};
                                }},
                      ShapeCase{"FailureWithObject",
                                [] {
                                  return Message{1, CreateInstanceReply{E_FAIL, 3}};
                                }},
                      ShapeCase{"ExceptionWithoutDispException",
                                [] {
                                  // An exception is only allowed with DISP_E_EXCEPTION, and
                                  // DISP_E_EXCEPTION requires one.
                                  return Message{1, MakeInvokeReply(E_FAIL, std::nullopt, ExceptionInfo{}, 0)};
                                }},
                      ShapeCase{"DispExceptionWithoutException",
                                [] {
                                  return Message{1, MakeInvokeReply(DISP_E_EXCEPTION, std::nullopt, std::nullopt, 0)};
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
