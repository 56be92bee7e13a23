// Both ends of a connection in this process, over a socketpair: the server
// end publishes a TestObject factory, the client end receives it. Waits on
// one end serve the other, so calls work without a second process.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ole/connection.h"
#include "platform/ole/connection_set.h"
#include "platform/ole/variant.h"
#include "test_object.h"
#include "watchdog.h"

namespace ole_test {

struct ConnectedPair {
  std::shared_ptr<ole::Connection> client;
  std::shared_ptr<ole::Connection> server;
};

inline ConnectedPair ConnectPair(bool refuse = false) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  ConnectedPair pair;
  pair.server = ole::Connection::Open(ole::sys::UniqueFd(fds[1]), ole::Connection::Side::Server);
  pair.client = ole::Connection::Open(ole::sys::UniqueFd(fds[0]), ole::Connection::Side::Client);
  IClassFactory* factory = NewTestFactory(refuse);
  EXPECT_EQ(pair.server->Publish({{kTestClsid, kTestProgId, factory}}), S_OK);
  factory->Release();  // the server's export table holds it now
  EXPECT_EQ(pair.client->WaitForPublication(ole::sys::Deadline::After(std::chrono::seconds(10))), S_OK);
  return pair;
}

// One TestObject from the pair's server, through a proxy; the client then
// holds no class object any more.
inline IDispatch* CreateTestObject(ConnectedPair& pair) {
  void* p = nullptr;
  EXPECT_EQ(
      pair.client->CreateInstance(kTestClsid, IID_IDispatch, &p, ole::sys::Deadline::After(std::chrono::seconds(10))),
      S_OK);
  pair.client->ReleasePublishedClasses();
  return static_cast<IDispatch*>(p);
}

// Serves the process's connections until done() or ten seconds have gone.
inline bool PumpUntil(const std::function<bool()>& done) {
  auto deadline = ole::sys::Deadline::After(std::chrono::seconds(10));
  while (!done()) {
    if (deadline.Expired()) return false;
    ole::connections::PumpOnce(ole::sys::Deadline::After(std::chrono::milliseconds(50)));
  }
  return true;
}

// A pair with one TestObject proxy; at the end, releasing it must close
// both ends and leave no TestObject behind.
class PairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = LiveTestObjects();
    pair_ = ConnectPair();
    object_ = CreateTestObject(pair_);
    ASSERT_NE(object_, nullptr);
  }
  void TearDown() override {
    if (object_) object_->Release();
    EXPECT_TRUE(PumpUntil([&] { return !pair_.client->IsOpen() && !pair_.server->IsOpen(); }));
    EXPECT_EQ(LiveTestObjects(), baseline_);
  }

  Watchdog watchdog_;
  int baseline_ = 0;
  ConnectedPair pair_;
  IDispatch* object_ = nullptr;
};

// Invoke with the arguments in call order (DISPPARAMS wants them reversed);
// the arguments are cleared afterwards.
inline HRESULT Call(IDispatch* object, DISPID dispid, std::vector<VARIANT> args, VARIANT* result,
                    EXCEPINFO* excepInfo = nullptr, UINT* argErr = nullptr) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  if (result) VariantInit(result);
  HRESULT hr =
      object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, excepInfo, argErr);
  for (auto& v : reversed) VariantClear(&v);
  return hr;
}

}  // namespace ole_test
