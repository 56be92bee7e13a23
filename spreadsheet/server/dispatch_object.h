// The common base of the spreadsheet's objects: reference counting, the
// IDispatch plumbing, and Invoke by a table of {DISPID, invoke kind,
// handler} that each class declares. Callers reach members by fixed DISPIDs
// only, so GetIDsOfNames knows no names.
#pragma once

#include <atomic>
#include <span>

#include "platform/ole/interfaces.h"
#include "spreadsheet/server/dispatch_args.h"
#include "spreadsheet/server/lifetime.h"

namespace spreadsheet {

class DispatchObject : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) final;

 protected:
  // The new object holds one reference, which its creator hands on.
  explicit DispatchObject(Lifetime& lifetime);
  ~DispatchObject() override;

  enum class Kind { Method, Get, Put };
  using Handler = void (DispatchObject::*)(DispatchCall&);
  struct Member {
    DISPID dispid;
    Kind kind;
    Handler handler;
  };
  // A table entry for a handler of the derived class `Self`.
  template <typename Self>
  static Member Bind(DISPID dispid, Kind kind, void (Self::*handler)(DispatchCall&)) {
    return {dispid, kind, static_cast<Handler>(handler)};
  }
  virtual std::span<const Member> Members() const = 0;

  Lifetime& lifetime() const { return lifetime_; }

 private:
  // Clients may ask for a property get and a method call at once
  // (DISPATCH_METHOD | DISPATCH_PROPERTYGET), as script hosts do.
  static bool Accepts(Kind kind, WORD flags);

  std::atomic<ULONG> references_{1};
  Lifetime& lifetime_;
};

}  // namespace spreadsheet
