// Both ends of a connection in one process: calls, values, exceptions and
// the life of remote references.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <ostream>

#include "connection_pair.h"
#include "platform/ole/remote_proxy.h"
#include "platform/ole/wire/dump.h"
#include "tests/support/ref_counted.h"
#include "variants.h"
#include "watchdog.h"

namespace {

using namespace ole_test;

using ConnectionTest = PairTest;

// Each case builds its value through a function, so every run gets a fresh VARIANT; Call clears
// the arguments it is given.
struct EchoCase {
  const char* name;
  std::function<VARIANT()> value;
};
// Test lists show the case by its name.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class EchoTest : public ConnectionTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTest, ValueComesBackAsItWent) {
  VARIANT sent = GetParam().value();
  // Call clears the argument, which frees what sent points to, so the expected value is copied
  // before the call.
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &sent), S_OK);
  VARIANT result;
  ASSERT_EQ(Call(object_, kEcho, {sent}, &result), S_OK);
  EXPECT_EQ(ole::wire::DumpValue(result), ole::wire::DumpValue(copy));
  VariantClear(&result);
  VariantClear(&copy);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, EchoTest,
    ::testing::Values(EchoCase{"Empty", [] { return Empty(); }}, EchoCase{"Null", [] { return Null(); }},
                      EchoCase{"I2", [] { return I2(-12345); }}, EchoCase{"I4", [] { return I4(INT_MIN); }},
                      EchoCase{"Int", [] { return Int(77); }}, EchoCase{"R8", [] { return R8(3.25e-300); }},
                      EchoCase{"Date", [] { return Date(45292.5); }}, EchoCase{"BoolTrue", [] { return Bool(true); }},
                      EchoCase{"BoolFalse", [] { return Bool(false); }},
                      EchoCase{"Error", [] { return Error(DISP_E_PARAMNOTFOUND); }},
                      EchoCase{"Bstr",
                               [] {
                                 // The length 12 keeps the zero byte and the four bytes after it
                                 // in the string; the literal is split so that e is not read as
                                 // part of the \x9F escape.
                                 return Bstr(
                                     std::string_view("Gr\xC3\xB6\xC3\x9F"
                                                      "e\0zero",
                                                      12));
                               }},
                      EchoCase{"NullBstr", [] { return Typed(VT_BSTR); }},
                      EchoCase{"NullDispatch", [] { return Dispatch(nullptr); }},
                      EchoCase{"Grid21x5",
                               [] {
                                 std::vector<VARIANT> cells;
                                 // The first column holds strings and the others doubles of
                                 // r*100+c, so row 3, column 2 holds 302.
                                 for (int r = 1; r <= 21; ++r)
                                   for (int c = 1; c <= 5; ++c) cells.push_back(c == 1 ? Bstr("row") : R8(r * 100 + c));
                                 // Each dimension is given as an element count and a lower bound:
                                 // 21 rows from 1 and 5 columns from 1.
                                 return Array({{21, 1}, {5, 1}}, std::move(cells));
                               }},
                      EchoCase{"ArrayKeepsLowerBounds",
                               [] {
                                 // Two by one elements, so two cells, with lower bounds -3 and 10
                                 // that must survive the round trip.
                                 return Array({{2, -3}, {1, 10}}, {I2(1), Null()});
                               }},
                      EchoCase{"ArrayOfArrays",
                               [] {
                                 return Array({{2, 0}}, {Array({{1, 1}}, {Bool(true)}), Empty()});
                               }},
                      EchoCase{"LargeArray",
                               [] {
                                 std::vector<VARIANT> cells;
                                 for (int i = 0; i < 200000; ++i) cells.push_back(I4(i));
                                 return Array({{200000, 0}}, std::move(cells));
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, GetIDsOfNamesAnswersEachName) {
  // The names are plain char arrays because LPOLESTR is a char pointer here.
  char echo[] = "Echo", child[] = "Child", nope[] = "Nope";
  LPOLESTR names[] = {echo, child, nope};
  DISPID ids[3] = {};
  // One unknown name makes the whole call return DISP_E_UNKNOWNNAME, yet the known names still get
  // their ids and the unknown one gets DISPID_UNKNOWN.
  EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 3, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], kEcho);
  EXPECT_EQ(ids[1], kChild);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
}

TEST_F(ConnectionTest, ExcepInfoCrosses) {
  VARIANT result;
  EXCEPINFO info{};
  ASSERT_EQ(Call(object_, kFail, {}, &result, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.wCode, 1001);
  EXPECT_EQ(BstrView(info.bstrSource), "TestObject");
  EXPECT_EQ(BstrView(info.bstrDescription), "Enter the correct values\nplease");
  EXPECT_EQ(BstrView(info.bstrHelpFile), "/help/test.txt");
  EXPECT_EQ(info.dwHelpContext, 42u);
  EXPECT_EQ(info.scode, E_FAIL);
  // The strings in the EXCEPINFO belong to the caller, which frees them.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
}

TEST_F(ConnectionTest, ArgErrCrossesWithTypeMismatch) {
  VARIANT result;
  // argErr starts at 99, so a 0 afterwards shows that the index of the bad argument was written
  // back.
  UINT argErr = 99;
  EXPECT_EQ(Call(object_, kCallBack, {I4(1)}, &result, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
}

TEST_F(ConnectionTest, NamedArgumentsCross) {
  // DISPPARAMS lists arguments in reverse order, so args[0] is the one named DISPID_PROPERTYPUT
  // and the other two are positional.
  VARIANT args[3] = {I4(1), I4(2), I4(3)};
  DISPID named[] = {DISPID_PROPERTYPUT};
  DISPPARAMS params{args, named, 3, 1};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(object_->Invoke(kShape, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(BstrView(result.bstrVal), "3/1 -3");
  VariantClear(&result);
}

TEST_F(ConnectionTest, DispatchResultBecomesANewProxy) {
  VARIANT child;
  ASSERT_EQ(Call(object_, kChild, {}, &child), S_OK);
  ASSERT_EQ(child.vt, VT_DISPATCH);
  ASSERT_NE(child.pdispVal, nullptr);
  EXPECT_NE(child.pdispVal, object_);
  EXPECT_NE(dynamic_cast<ole::RemoteObjectProxy*>(child.pdispVal), nullptr);
  EXPECT_EQ(LiveTestObjects(), baseline_ + 2);
  VARIANT result;
  ASSERT_EQ(Call(child.pdispVal, kEcho, {I4(9)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 9);
  EXPECT_EQ(pair_.server->ExportCount(), 2u);
  VariantClear(&child);  // the last reference to that proxy
  // The release reaches the server only when its end is pumped, so the test waits for the child to
  // go before checking the export count.
  EXPECT_TRUE(PumpUntil([&] { return LiveTestObjects() == baseline_ + 1; }));
  EXPECT_EQ(pair_.server->ExportCount(), 1u);
}

TEST_F(ConnectionTest, ProxyComingHomeIsTheSameProxy) {
  // Call clears its arguments, which releases one reference; this extra AddRef keeps object_ alive
  // for the rest of the test.
  object_->AddRef();
  VARIANT result;
  ASSERT_EQ(Call(object_, kEcho, {Dispatch(object_)}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  // The proxy that went out returns as the same pointer, and the client still keeps just one
  // proxy.
  EXPECT_EQ(result.pdispVal, object_);
  EXPECT_EQ(pair_.client->ProxyCount(), 1u);
  VariantClear(&result);
  EXPECT_EQ(pair_.server->ExportCount(), 1u);
}

TEST_F(ConnectionTest, LocalObjectComingHomeIsTheSameObject) {
  IDispatch* local = NewTestObject();
  // The extra reference keeps local alive after Call clears the argument; it is dropped at the
  // end.
  local->AddRef();
  VARIANT result;
  ASSERT_EQ(Call(object_, kEcho, {Dispatch(local)}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  // A client object sent to the server and back arrives as the object itself.
  EXPECT_EQ(result.pdispVal, local);
  VariantClear(&result);
  // The server held it only for the call.
  EXPECT_TRUE(PumpUntil([&] { return pair_.client->ExportCount() == 0; }));
  local->Release();
}

TEST_F(ConnectionTest, ServerCallsBackIntoTheClientDuringACall) {
  IDispatch* local = NewTestObject();
  VARIANT result;
  // The server calls local back while this call waits for its reply, so the wait has to serve the
  // incoming call.
  ASSERT_EQ(Call(object_, kCallBack, {Dispatch(local)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 7);
  // The server's hold on local ends after the call; the client's export goes once that release is
  // pumped.
  EXPECT_TRUE(PumpUntil([&] { return pair_.client->ExportCount() == 0; }));
}

TEST_F(ConnectionTest, ServerHoldsAClientObjectUntilItLetsGo) {
  IDispatch* local = NewTestObject();
  VARIANT result;
  // Hold with an argument keeps it in the server: the client exports it and two TestObjects are
  // alive.
  ASSERT_EQ(Call(object_, kHold, {Dispatch(local)}, &result), S_OK);
  EXPECT_EQ(pair_.client->ExportCount(), 1u);
  EXPECT_EQ(LiveTestObjects(), baseline_ + 2);
  // Hold with no argument lets go; the release arrives only while pumped, hence the wait.
  ASSERT_EQ(Call(object_, kHold, {}, &result), S_OK);
  EXPECT_TRUE(PumpUntil([&] { return pair_.client->ExportCount() == 0; }));
  EXPECT_EQ(LiveTestObjects(), baseline_ + 1);
}

TEST_F(ConnectionTest, ReleasingTheLastProxyReleasesTheServerObjectAndClosesBothEnds) {
  EXPECT_EQ(LiveTestObjects(), baseline_ + 1);
  object_->AddRef();
  // With a reference left nothing is sent, but the class object released in CreateTestObject may
  // still be on its way, so the test pumps until the server exports only the TestObject.
  object_->Release();                                                        // not the last: nothing goes
  EXPECT_TRUE(PumpUntil([&] { return pair_.server->ExportCount() == 1; }));  // the class object went
  EXPECT_EQ(LiveTestObjects(), baseline_ + 1);
  // The last release closes the client end at once; the server end closes only once it is pumped.
  object_->Release();
  // Cleared so that TearDown does not release it again.
  object_ = nullptr;
  EXPECT_FALSE(pair_.client->IsOpen());
  EXPECT_TRUE(PumpUntil([&] { return !pair_.server->IsOpen(); }));
  EXPECT_EQ(LiveTestObjects(), baseline_);
}

TEST_F(ConnectionTest, ClosingAConnectionReleasesThePeersReferences) {
  IDispatch* local = NewTestObject();
  VARIANT result;
  ASSERT_EQ(Call(object_, kHold, {Dispatch(local)}, &result), S_OK);
  EXPECT_EQ(LiveTestObjects(), baseline_ + 2);
  pair_.client->Close("the client went away");
  // The client's exported object goes at once; the server's when it sees the end.
  EXPECT_EQ(LiveTestObjects(), baseline_ + 1);
  EXPECT_TRUE(PumpUntil([&] { return !pair_.server->IsOpen(); }));
  // No exports remain in the server, so its TestObject is gone too.
  EXPECT_EQ(pair_.server->ExportCount(), 0u);
  EXPECT_EQ(LiveTestObjects(), baseline_);
}

TEST_F(ConnectionTest, CallsOnADeadConnectionFailWithDisconnected) {
  VARIANT child;
  ASSERT_EQ(Call(object_, kChild, {}, &child), S_OK);
  // Only the server end is closed; the client finds out on its next call.
  pair_.server->Close("the server went away");
  VARIANT result;
  EXPECT_EQ(Call(object_, kEcho, {I4(1)}, &result), RPC_E_DISCONNECTED);
  EXPECT_FALSE(pair_.client->IsOpen());
  // A proxy obtained earlier, here the child, fails the same way, as does GetIDsOfNames.
  EXPECT_EQ(Call(child.pdispVal, kEcho, {I4(1)}, &result), RPC_E_DISCONNECTED);
  char echo[] = "Echo";
  LPOLESTR names[] = {echo};
  DISPID id;
  EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), RPC_E_DISCONNECTED);
  VariantClear(&child);
}

TEST_F(ConnectionTest, PeerClosingInTheMiddleOfACallFailsIt) {
  // While the client waits for CallBack, the server calls the client's
  // object, which cuts the server's end, as a crashing server would.
  class Closer final : public testing_support::RefCounted<IDispatch, IID_IDispatch> {
   public:
    explicit Closer(ole::Connection* c) : connection_(c) {}
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      // Closing the server end in the middle of the client's CallBack makes the client's wait
      // fail.
      connection_->Close("crashed");
      return S_OK;
    }

   private:
    // The destructor is private, so a Closer cannot live on the stack or be deleted directly.
    ~Closer() override = default;
    ole::Connection* connection_;
  };
  VARIANT result;
  // The client's own call fails with RPC_E_DISCONNECTED, and afterwards it holds no exports,
  // Closer included.
  EXPECT_EQ(Call(object_, kCallBack, {Dispatch(new Closer(pair_.server.get()))}, &result), RPC_E_DISCONNECTED);
  EXPECT_FALSE(pair_.client->IsOpen());
  EXPECT_EQ(pair_.client->ExportCount(), 0u);
}

TEST_F(ConnectionTest, ValuesThatDoNotCrossFailAtTheSenderAndLeaveNoReference) {
  IDispatch* local = NewTestObject();
  VARIANT result;
  // The object would have been exported before the R4 was met.
  EXPECT_EQ(Call(object_, kEcho, {Array({{2, 0}}, {Dispatch(local), Typed(VT_R4)})}, &result), DISP_E_BADVARTYPE);
  // Failing at the sender undoes that export, so the client exports nothing and local is gone,
  // leaving only the first TestObject.
  EXPECT_EQ(pair_.client->ExportCount(), 0u);
  EXPECT_EQ(LiveTestObjects(), baseline_ + 1);
  EXPECT_TRUE(pair_.client->IsOpen());
  ASSERT_EQ(Call(object_, kEcho, {I4(3)}, &result), S_OK);
}

TEST_F(ConnectionTest, ResultThatDoesNotCrossComesBackAsItsReason) {
  VARIANT result;
  // The server's result could not be sent; its reason, DISP_E_BADVARTYPE, comes back as the call's
  // HRESULT and the result stays empty.
  EXPECT_EQ(Call(object_, kBadResult, {}, &result), DISP_E_BADVARTYPE);
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_TRUE(pair_.client->IsOpen());
}

TEST_F(ConnectionTest, CallersMistakesAreInvalidArg) {
  VARIANT arg = I4(1);
  DISPID named[] = {1, 2};
  // Two named arguments but only one argument in all.
  DISPPARAMS moreNamed{&arg, named, 1, 2};
  // One argument counted but no array to hold it.
  DISPPARAMS noArgs{nullptr, nullptr, 1, 0};
  EXPECT_EQ(object_->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(object_->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &moreNamed, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(object_->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &noArgs, nullptr, nullptr, nullptr), E_INVALIDARG);
  DISPPARAMS one{&arg, nullptr, 1, 0};
  EXPECT_EQ(object_->Invoke(kEcho, IID_NULL, 0, 0, &one, nullptr, nullptr, nullptr), E_INVALIDARG);
  LPOLESTR names[] = {nullptr};
  DISPID id;
  EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_INVALIDARG);
  EXPECT_TRUE(pair_.client->IsOpen());
}

TEST_F(ConnectionTest, QueryInterfaceAnswersTheStandardInterfaces) {
  void* p = nullptr;
  ASSERT_EQ(object_->QueryInterface(IID_IUnknown, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();
  ASSERT_EQ(object_->QueryInterface(IID_IDispatch, &p), S_OK);
  static_cast<IDispatch*>(p)->Release();
  EXPECT_EQ(object_->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  // A refused QueryInterface sets the out pointer to null.
  EXPECT_EQ(p, nullptr);
}

TEST_F(ConnectionTest, UnknownResultAsksTheServerWhetherItIsADispatch) {
  VARIANT unknown;
  ASSERT_EQ(Call(object_, kChildUnknown, {}, &unknown), S_OK);
  ASSERT_EQ(unknown.vt, VT_UNKNOWN);
  void* p = nullptr;
  // The unknown refuses IClassFactory but answers IDispatch, and that IDispatch can then be
  // called.
  EXPECT_EQ(unknown.punkVal->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  ASSERT_EQ(unknown.punkVal->QueryInterface(IID_IDispatch, &p), S_OK);
  auto* dispatch = static_cast<IDispatch*>(p);
  VARIANT result;
  ASSERT_EQ(Call(dispatch, kEcho, {I2(4)}, &result), S_OK);
  EXPECT_EQ(result.iVal, 4);
  dispatch->Release();
  VariantClear(&unknown);
  // Once both references are cleared and the release is pumped, the child is gone in the server.
  EXPECT_TRUE(PumpUntil([&] { return LiveTestObjects() == baseline_ + 1; }));
}

TEST_F(ConnectionTest, SameRemoteObjectIsOneProxyCountingEveryReference) {
  // Two AddRefs, one for each Call that clears its argument.
  object_->AddRef();
  object_->AddRef();
  VARIANT a, b;
  ASSERT_EQ(Call(object_, kEcho, {Dispatch(object_)}, &a), S_OK);
  ASSERT_EQ(Call(object_, kEcho, {Dispatch(object_)}, &b), S_OK);
  // Both echoes return the same proxy, and the client keeps a single proxy for the remote object.
  EXPECT_EQ(a.pdispVal, b.pdispVal);
  EXPECT_EQ(pair_.client->ProxyCount(), 1u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(pair_.server->ExportCount(), 1u);
}

}  // namespace
