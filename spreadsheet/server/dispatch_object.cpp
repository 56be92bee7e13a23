#include "spreadsheet/server/dispatch_object.h"

#include <new>

#include "platform/ole/bstr.h"
#include "platform/ole/variant.h"

namespace spreadsheet {

namespace {

// What a run-time error of the application looks like to the client: a
// failing status in scode (wCode stays 0: EXCEPINFO takes one of the two,
// and clients test scode), in words in the description. The one place
// EXCEPINFO is filled.
void Describe(EXCEPINFO* info, const char* description) {
  if (!info) return;
  *info = EXCEPINFO{};
  info->scode = E_FAIL;
  info->bstrSource = SysAllocString("Excel.Application");
  info->bstrDescription = SysAllocString(description);
}

}  // namespace

DispatchObject::DispatchObject(Lifetime& lifetime) : lifetime_(lifetime) { lifetime_.ObjectCreated(); }

DispatchObject::~DispatchObject() { lifetime_.ObjectDestroyed(); }

HRESULT DispatchObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() { return ++references_; }

ULONG DispatchObject::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* dispids) {
  if (dispids)
    for (UINT i = 0; i < count; ++i) dispids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchObject::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excepInfo, UINT* argErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const Member* member = nullptr;
  for (const Member& m : Members())
    if (m.dispid == dispid && Accepts(m.kind, flags)) member = &m;
  if (!member) return DISP_E_MEMBERNOTFOUND;

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  const DISPPARAMS& p = params ? *params : none;
  if (p.cArgs > 0 && !p.rgvarg) return E_INVALIDARG;
  if (p.cNamedArgs > p.cArgs || (p.cNamedArgs > 0 && !p.rgdispidNamedArgs)) return E_INVALIDARG;
  // A property put names its value DISPID_PROPERTYPUT; nothing else takes
  // named arguments.
  const bool put = member->kind == Kind::Put;
  if (put ? p.cNamedArgs != 1 || p.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT : p.cNamedArgs != 0)
    return DISP_E_PARAMNOTFOUND;

  if (result) VariantInit(result);
  try {
    DispatchCall call(p, put, result);
    (this->*member->handler)(call);
    return S_OK;
  } catch (const ArgumentFailure& failure) {
    if (argErr && (failure.status == DISP_E_TYPEMISMATCH || failure.status == DISP_E_PARAMNOTFOUND))
      *argErr = failure.argument;
    return failure.status;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {  // AutomationError, and the reader's errors
    Describe(excepInfo, error.what());
    return DISP_E_EXCEPTION;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

bool DispatchObject::Accepts(Kind kind, WORD flags) {
  switch (kind) {
    case Kind::Method:
      return flags & DISPATCH_METHOD;
    case Kind::Get:
      return flags & DISPATCH_PROPERTYGET;
    case Kind::Put:
      return flags & DISPATCH_PROPERTYPUT;
  }
  return false;
}

}  // namespace spreadsheet
