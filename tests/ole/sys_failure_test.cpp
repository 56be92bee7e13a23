// The connection layer when system calls are cut short, interrupted or
// fail: short transfers and EINTR change nothing; real failures end the
// connection and fail the call instead of hanging it.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>

#include "connection_pair.h"
#include "platform/ole/sys_io.h"
#include "platform/ole/wire/dump.h"
#include "variants.h"

namespace {

using namespace ole_test;
using ole::sys::Ops;

// A 1000-by-3 array of 3000 cells in which every third cell (i = 0, 3, 6, ...) is the string
// "cell" and the rest are I4 values. This gives the echo a large, mixed payload to reassemble.
VARIANT SomeCells() {
  std::vector<VARIANT> cells;
  for (int i = 0; i < 3000; ++i) cells.push_back(i % 3 ? I4(i) : Bstr("cell"));
  return Array({{1000, 1}, {3, 1}}, std::move(cells));
}

struct Harmless {
  const char* name;
  // Builds replacement system calls from the real ones. `calls` counts how often the replacement
  // ran.
  std::function<Ops(Ops real, int* calls)> ops;
};
// Test lists show the case by its name.
void PrintTo(const Harmless& c, std::ostream* os) { *os << c.name; }

class HarmlessSysCalls : public PairTest, public ::testing::WithParamInterface<Harmless> {};

TEST_P(HarmlessSysCalls, CallsStillWork) {
  int calls = 0;
  // `ScopedOps` installs the replaced read, send and poll for this scope only, so the fixture's
  // own setup and teardown use the real ones.
  ole::sys::ScopedOps scoped(GetParam().ops(ole::sys::SystemOps(), &calls));
  // The copy is taken before the call, so the echoed result can be compared with an independent
  // copy of what was sent.
  VARIANT sent = SomeCells(), copy, result;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &sent), S_OK);
  ASSERT_EQ(Call(object_, kEcho, {sent}, &result), S_OK);
  // Compares the dumped text of the two values, so any cell lost or reordered by a partial
  // transfer shows up as a difference.
  EXPECT_EQ(ole::wire::DumpValue(result), ole::wire::DumpValue(copy));
  VariantClear(&result);
  VariantClear(&copy);
  // A second call that returns a new object checks that the connection is still usable after the
  // large echo.
  ASSERT_EQ(Call(object_, kChild, {}, &result), S_OK);
  VariantClear(&result);
  // Proves that the replaced call was actually exercised rather than bypassed.
  EXPECT_GT(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HarmlessSysCalls,
    ::testing::Values(Harmless{"ReadsOneByteAtATime",
                               [](Ops real, int* calls) {
                                 // Ignores the requested size and reads at most 1 byte per call,
                                 // so the connection layer must loop until a whole message
                                 // arrives.
                                 real.read = [read = real.read, calls](int fd, void* b, size_t) {
                                   ++*calls;
                                   return read(fd, b, 1);
                                 };
                                 return real;
                               }},
                      Harmless{"SendsOneByteAtATime",
                               [](Ops real, int* calls) {
                                 real.send = [send = real.send, calls](int fd, const void* b, size_t, int flags) {
                                   ++*calls;
                                   return send(fd, b, 1, flags);
                                 };
                                 return real;
                               }},
                      Harmless{"EveryOtherCallInterrupted",
                               [](Ops real, int* calls) {
                                 // One counter is shared by read, send and poll. Odd counts fail
                                 // with EINTR and even counts pass through; for example, call 1 is
                                 // interrupted, call 2 runs and call 3 is interrupted.
                                 auto interrupted = [calls] {
                                   if (++*calls % 2 == 0) return false;
                                   errno = EINTR;
                                   return true;
                                 };
                                 real.read = [read = real.read, interrupted](int fd, void* b, size_t n) -> ssize_t {
                                   // The explicit `ssize_t` return type lets -1 and the real
                                   // result share one type.
                                   return interrupted() ? -1 : read(fd, b, n);
                                 };
                                 real.send = [send = real.send, interrupted](int fd, const void* b, size_t n,
                                                                             int f) -> ssize_t {
                                   return interrupted() ? -1 : send(fd, b, n, f);
                                 };
                                 real.poll = [poll = real.poll, interrupted](pollfd* fds, nfds_t count, int timeout) {
                                   return interrupted() ? -1 : poll(fds, count, timeout);
                                 };
                                 return real;
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

struct Fatal {
  const char* name;
  std::function<Ops(Ops real)> ops;
};
// Test lists show the case by its name.
void PrintTo(const Fatal& c, std::ostream* os) { *os << c.name; }

class FatalSysCalls : public PairTest, public ::testing::WithParamInterface<Fatal> {};

TEST_P(FatalSysCalls, FailTheCallAndCloseTheConnection) {
  {
    // Only the first call runs with the failing operation. The ops are restored when this block
    // ends.
    ole::sys::ScopedOps scoped(GetParam().ops(ole::sys::SystemOps()));
    VARIANT result;
    // The failure surfaces as `RPC_E_DISCONNECTED` instead of blocking, and the client side of the
    // pair is closed.
    EXPECT_EQ(Call(object_, kEcho, {I4(1)}, &result), RPC_E_DISCONNECTED);
    EXPECT_FALSE(pair_.client->IsOpen());
  }
  // Later calls on that proxy fail at once.
  VARIANT result;
  // The real system calls are back in place here, yet the proxy still fails, so a closed
  // connection stays closed.
  EXPECT_EQ(Call(object_, kEcho, {I4(1)}, &result), RPC_E_DISCONNECTED);
}

INSTANTIATE_TEST_SUITE_P(Table, FatalSysCalls,
                         ::testing::Values(Fatal{"ReadFails",
                                                 [](Ops real) {
                                                   real.read = [](int, void*, size_t) -> ssize_t {
                                                     // EIO is a real failure, unlike EINTR, so the
                                                     // connection must give up rather than retry.
                                                     errno = EIO;
                                                     return -1;
                                                   };
                                                   return real;
                                                 }},
                                           Fatal{"SendFails",
                                                 [](Ops real) {
                                                   real.send = [](int, const void*, size_t, int) -> ssize_t {
                                                     errno = EPIPE;
                                                     return -1;
                                                   };
                                                   return real;
                                                 }},
                                           Fatal{"PollFails",
                                                 [](Ops real) {
                                                   real.poll = [](pollfd*, nfds_t, int) {
                                                     // A failing poll must end the connection too, not
                                                     // only a failing read or send.
                                                     errno = ENOMEM;
                                                     return -1;
                                                   };
                                                   return real;
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
