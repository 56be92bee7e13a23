/*
 * Implements the test automation object and the class factory that makes it. `GetIDsOfNames` maps
 * names to dispids through a table indexed by dispid, and `Invoke` switches on the dispid to run
 * each member. Every `TestObject` increments `LiveTestObjects` when it is built and decrements it
 * when it is destroyed, so tests can see how many remain alive. The factory creates an object,
 * hands it out through `QueryInterface`, and releases its own creation reference.
 */
#include "test_object.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/ole/bstr.h"
#include "platform/ole/variant.h"
#include "tests/support/ref_counted.h"

namespace ole_test {

const CLSID kTestClsid = {0x5E1F0A11, 0x7B2C, 0x4D3E, {0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76}};
const CLSID kOtherClsid = {0x5E1F0A12, 0x7B2C, 0x4D3E, {0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x77}};

// A function-local static, so the counter is initialised on first use and shared by every caller
// in the process.
std::atomic<int>& LiveTestObjects() {
  static std::atomic<int> count{0};
  return count;
}

namespace {

// Indexed by dispid. Slot 0 is null because kEcho is 1, and the order must match the `TestDispid`
// enum.
const char* const kNames[] = {nullptr, "Echo",  "Fail", "Child",     "CallBack",     "Hold", "Shape",
                              "Pid",   "Crash", "Hang", "BadResult", "ChildUnknown", "Big"};

class TestObject final : public testing_support::RefCounted<IDispatch, IID_IDispatch> {
 public:
  TestObject() { ++LiveTestObjects(); }


  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      dispids[i] = DISPID_UNKNOWN;
      // Searches only kEcho to kBig, so the null slot 0 never reaches `strcmp`.
      for (DISPID d = kEcho; d <= kBig; ++d)
        if (std::strcmp(names[i], kNames[d]) == 0) dispids[i] = d;
      // One unknown name makes the whole call return `DISP_E_UNKNOWNNAME`, but the other names
      // still receive their dispids.
      if (dispids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                 UINT* argErr) override {
    switch (dispid) {
      case kEcho:
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        // With a null result pointer the echo succeeds without copying anything.
        return result ? VariantCopy(result, &params->rgvarg[0]) : S_OK;
      case kFail:
        if (excepInfo) {
          *excepInfo = EXCEPINFO{};
          excepInfo->wCode = 1001;
          excepInfo->bstrSource = SysAllocString("TestObject");
          excepInfo->bstrDescription = SysAllocString("Enter the correct values\nplease");
          excepInfo->bstrHelpFile = SysAllocString("/help/test.txt");
          excepInfo->dwHelpContext = 42;
          excepInfo->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
      case kChild:
        if (result) {
          result->vt = VT_DISPATCH;
          // As in `CreateInstance`, the reference a new object starts with passes to the caller
          // with the result.
          result->pdispVal = new TestObject;
        }
        return S_OK;
      case kCallBack: {
        if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH || !params->rgvarg[0].pdispVal) {
          if (argErr) *argErr = 0;
          return DISP_E_TYPEMISMATCH;
        }
        VARIANT seven;
        seven.vt = VT_I4;
        seven.lVal = 7;
        DISPPARAMS inner{&seven, nullptr, 1, 0};
        // Echo on the caller's object with the argument 7. That object's result and HRESULT are
        // returned unchanged.
        return params->rgvarg[0].pdispVal->Invoke(kEcho, IID_NULL, 0, DISPATCH_METHOD, &inner, result, nullptr,
                                                  nullptr);
      }
      case kHold:
        // Releases any previously held object before taking a new one. A call without a dispatch
        // argument just drops the reference.
        if (held_) held_->Release();
        held_ = nullptr;
        if (params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH && params->rgvarg[0].pdispVal) {
          held_ = params->rgvarg[0].pdispVal;
          held_->AddRef();
        }
        return S_OK;
      case kShape:
        if (result) {
          // cArgs counts all arguments, including named ones. For example, 2 arguments with one
          // named as dispid 5 give "2/1 5".
          std::string shape = std::to_string(params->cArgs) + "/" + std::to_string(params->cNamedArgs);
          for (UINT i = 0; i < params->cNamedArgs; ++i) shape += " " + std::to_string(params->rgdispidNamedArgs[i]);
          result->vt = VT_BSTR;
          result->bstrVal = SysAllocString(shape.c_str());
        }
        return S_OK;
      case kPid:
        if (result) {
          result->vt = VT_I4;
          // Reports the process that ran the call, so tests can tell whether the object ran in
          // process or in a server.
          result->lVal = static_cast<LONG>(::getpid());
        }
        return S_OK;
      case kCrash:
        ::kill(::getpid(), SIGKILL);
        return E_UNEXPECTED;
      case kHang:
        // `pause` returns after each handled signal, so the loop keeps the call from ever
        // returning.
        for (;;) ::pause();
      case kChildUnknown:
        if (result) {
          result->vt = VT_UNKNOWN;
          result->punkVal = new TestObject;
        }
        return S_OK;
      case kBig:
        if (result) {
          result->vt = VT_BSTR;
          // 16 * 1024 gives a 16384-character string.
          result->bstrVal = SysAllocString(std::string(16 * 1024, 'x').c_str());
        }
        return S_OK;
      case kBadResult:
        if (result) {
          result->vt = VT_R4;
          result->fltVal = 1.5f;
        }
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  // Private, so the object is destroyed only through `Release`. It releases any held object before
  // the live count drops.
  ~TestObject() override {
    if (held_) held_->Release();
    --LiveTestObjects();
  }
  IDispatch* held_ = nullptr;
};

class TestFactory final : public testing_support::RefCounted<IClassFactory, IID_IClassFactory> {
 public:
  explicit TestFactory(bool refuse) : refuse_(refuse) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    // Clears `*ppv` before the other checks, so every failure leaves the caller's pointer null.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // With `refuse` set, every request fails after the argument checks, before any object is made.
    if (refuse_) return E_OUTOFMEMORY;
    IDispatch* object = new TestObject;
    HRESULT hr = object->QueryInterface(riid, ppv);
    // Drops the creation reference. On success `*ppv` holds the only reference; if
    // `QueryInterface` failed, the object is destroyed here.
    object->Release();
    return hr;
  }
  // Lock requests are accepted without tracking any count.
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~TestFactory() override = default;
  bool refuse_;
};

}  // namespace

IDispatch* NewTestObject() { return new TestObject; }
IClassFactory* NewTestFactory(bool refuse) { return new TestFactory(refuse); }

}  // namespace ole_test
