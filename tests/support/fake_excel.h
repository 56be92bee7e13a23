// An in-process stand-in for "Excel.Application" that records every call
// and every reference, for tests of the dispatch driver and the commands.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/activation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/safearray.h"
#include "platform/ole/variant.h"
#include "tests/support/ref_counted.h"

namespace testing_support {

// "I2:1", "ERROR:0x80020004", "BSTR:A1", "BOOL:-1", ...
inline std::string Describe(const VARIANT& v) {
  // Sixty-four bytes hold the longest fixed-format text written below, such as "ERROR:0x" and
  // eight hex digits.
  char text[64];
  switch (v.vt) {
    case VT_EMPTY:
      return "EMPTY";
    case VT_I2:
      return "I2:" + std::to_string(v.iVal);
    case VT_I4:
      return "I4:" + std::to_string(v.lVal);
    case VT_BOOL:
      // boolVal is printed as a number, so VARIANT_TRUE reads "BOOL:-1" and VARIANT_FALSE reads
      // "BOOL:0".
      return "BOOL:" + std::to_string(v.boolVal);
    case VT_R8:
      std::snprintf(text, sizeof text, "R8:%g", v.dblVal);
      return text;
    case VT_ERROR:
      // The omitted-argument marker DISP_E_PARAMNOTFOUND prints as "ERROR:0x80020004".
      std::snprintf(text, sizeof text, "ERROR:0x%08X", static_cast<unsigned>(v.scode));
      return text;
    case VT_BSTR:
      return "BSTR:" + std::string(BstrView(v.bstrVal));
    default:
      // Any other type, arrays included, is shown only by its vt number.
      std::snprintf(text, sizeof text, "VT:%u", v.vt);
      return text;
  }
}

// Registration happens in the constructor and revocation in the destructor, and every object it
// serves keeps a plain pointer back to it, so the fake must outlive each object a test's client
// still holds.
class FakeExcel {
 public:
  struct Call {
    std::string object;
    DISPID dispid;
    WORD flags;
    std::vector<std::string> args;  // in the caller's order
    std::vector<DISPID> named;
    // Calls made only for their side effect pass a null result, and such calls get no child
    // object.
    bool resultSlot;  // the caller gave a place for a result
  };

  // What the log holds, in order: "call <Object>.<dispid hex>" and
  // "free <Object>" when an object's last reference goes.
  std::vector<std::string> log;
  std::vector<Call> calls;
  // The tally is by name, so every Range handed out shares one count.
  std::map<std::string, int> liveObjects;  // references still held, by object name
  int applicationsCreated = 0;
  // Grids handed out by Value2, one per call (a blank grid when none is left).
  std::deque<std::shared_ptr<VARIANT>> grids;
  // A call of this DISPID fails with DISP_E_EXCEPTION and this description.
  DISPID failDispid = 0;
  std::string failDescription = "the fake spreadsheet failed on purpose";

  FakeExcel() { Register(); }
  ~FakeExcel() { CoRevokeClassObject(cookie_); }
  FakeExcel(const FakeExcel&) = delete;
  FakeExcel& operator=(const FakeExcel&) = delete;

  // A total of zero means the client released every reference it was given.
  int TotalLiveReferences() const {
    int total = 0;
    for (const auto& [name, refs] : liveObjects) total += refs;
    return total;
  }

  // Value2's answer for the next call: the grid is copied.
  void QueueGrid(const VARIANT& grid) {
    // The deleter clears the variant before deleting it, so a queued array is freed once the queue
    // and every other holder have let it go.
    auto copy = std::shared_ptr<VARIANT>(new VARIANT, [](VARIANT* v) {
      VariantClear(v);
      delete v;
    });
    VariantInit(copy.get());
    // VariantCopy copies the array as well, so the caller may clear its own grid straight after
    // queuing.
    VariantCopy(copy.get(), &grid);
    grids.push_back(copy);
  }

  static const CLSID& Clsid() {
    static const CLSID clsid = {0x00024500, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    return clsid;
  }

 private:
  class Object : public RefCounted<IDispatch, IID_IDispatch> {
   public:
    // The tally starts at one to match the one reference RefCounted starts with.
    Object(FakeExcel* fake, std::string name) : fake_(fake), name_(std::move(name)) { fake_->liveObjects[name_] += 1; }
    ~Object() override { fake_->log.push_back("free " + name_); }
    // Every reference also counts in the fake's tally.
    ULONG AddRef() override {
      fake_->liveObjects[name_] += 1;
      return RefCounted::AddRef();
    }
    // The tally is lowered first because RefCounted::Release may delete this object.
    ULONG Release() override {
      fake_->liveObjects[name_] -= 1;
      return RefCounted::Release();
    }
    // No names are resolved, so clients must invoke by dispid.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                   UINT*) override {
      char hex[16];
      // Uppercase hex without padding, so dispid 0x23C on the application logs "call
      // Application.23C".
      std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(dispid));
      fake_->log.push_back("call " + name_ + "." + hex);
      Call call{name_, dispid, flags, {}, {}, result != nullptr};
      // rgvarg holds arguments last first, so walking from cArgs-1 down to 0 records them in the
      // caller's order.
      for (UINT i = params->cArgs; i-- > 0;) call.args.push_back(Describe(params->rgvarg[i]));
      for (UINT i = 0; i < params->cNamedArgs; ++i) call.named.push_back(params->rgdispidNamedArgs[i]);
      fake_->calls.push_back(call);
      // The failure is recorded in calls and log but returns before any child object is made, so a
      // failing call leaves no reference behind.
      if (dispid == fake_->failDispid) {
        *info = EXCEPINFO{};
        info->wCode = 1004;
        info->bstrSource = SysAllocString("Excel.Application");
        info->bstrDescription = SysAllocString(fake_->failDescription.c_str());
        return DISP_E_EXCEPTION;
      }
      // Maps the object being called and the dispid to the name of the object that call returns.
      static const std::map<std::pair<std::string, DISPID>, std::string> children = {
          {{"Application", 0x23C}, "Workbooks"}, {{"Workbooks", 0x783}, "Workbook"},
          {{"Workbook", 0x1EE}, "Worksheets"},   {{"Worksheets", 0xAA}, "Worksheet"},
          {{"Worksheet", 0xC5}, "Range"},
      };
      if (auto it = children.find({name_, dispid}); it != children.end()) {
        if (result) {
          result->vt = VT_DISPATCH;
          // The new object's starting reference goes to the caller through result.
          result->pdispVal = new Object(fake_, it->second);
        }
        return S_OK;
      }
      // Each Range grid call consumes one queued grid; with none left it answers a blank array of
      // 21 rows by 5 columns, both bounds starting at 1.
      if (name_ == "Range" && dispid == 0x56C && result) {
        if (fake_->grids.empty()) {
          SAFEARRAYBOUND bounds[2] = {{21, 1}, {5, 1}};
          result->vt = VT_ARRAY | VT_VARIANT;
          result->parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
        } else {
          VariantCopy(result, fake_->grids.front().get());
          fake_->grids.pop_front();
        }
      }
      // Every other call succeeds and leaves result untouched.
      return S_OK;
    }

   private:
    FakeExcel* fake_;
    std::string name_;
  };

  class Factory : public RefCounted<IClassFactory, IID_IClassFactory> {
   public:
    explicit Factory(FakeExcel* fake) : fake_(fake) {}
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
      fake_->applicationsCreated++;
      // The object starts with one reference, QueryInterface adds the caller's, and Release drops
      // the creator's, so the caller holds the only one; when the interface is refused, that
      // Release deletes the object.
      auto* app = new Object(fake_, "Application");
      HRESULT hr = app->QueryInterface(riid, ppv);
      app->Release();
      return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

   private:
    FakeExcel* fake_;
  };

  void Register() {
    auto* factory = new Factory(this);
    CoRegisterClassObject(Clsid(), "Excel.Application", factory, REGCLS_MULTIPLEUSE, &cookie_);
    // The factory's own reference is dropped here, relying on the registration to keep it alive
    // until CoRevokeClassObject.
    factory->Release();
  }

  DWORD cookie_ = 0;
};

}  // namespace testing_support
