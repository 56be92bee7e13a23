// An automation object for the runtime's tests, served in process and by
// ole_test_server. Its members, by dispid:
//   1 Echo(v)        returns v
//   2 Fail()         raises an exception (DISP_E_EXCEPTION with EXCEPINFO)
//   3 Child()        returns a new TestObject (VT_DISPATCH)
//   4 CallBack(d)    calls Echo(7) on the object d and returns what it said
//   5 Hold(d)        keeps a reference to d; Hold() with no argument drops it
//   6 Shape()        returns "cArgs/cNamedArgs/named dispids..." of the call
//   7 Pid()          the process id
//   8 Crash()        kills its own process in the middle of the call
//   9 Hang()         never returns
//  10 BadResult()    returns a VT_R4, which does not cross
//  11 ChildUnknown() returns a new TestObject as VT_UNKNOWN
//  12 Big()          returns a 16 KiB string
// GetIDsOfNames knows these names.
#pragma once

#include <atomic>

#include "platform/ole/interfaces.h"

namespace ole_test {

extern const CLSID kTestClsid;
extern const CLSID kOtherClsid;
constexpr const char* kTestProgId = "Tabrelo.OleTest";

enum TestDispid : DISPID {
  kEcho = 1,
  kFail,
  kChild,
  kCallBack,
  kHold,
  kShape,
  kPid,
  kCrash,
  kHang,
  kBadResult,
  kChildUnknown,
  kBig,
};

// TestObjects alive in this process.
std::atomic<int>& LiveTestObjects();

IDispatch* NewTestObject();
// A class object that makes TestObjects; with `refuse`, it fails every
// request with E_OUTOFMEMORY.
IClassFactory* NewTestFactory(bool refuse = false);

}  // namespace ole_test
