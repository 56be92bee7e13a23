/*
 * Wraps one IDispatch pointer and makes typed automation calls on it. CreateDispatch or
 * AttachDispatch fills the pointer; ReleaseDispatch, assignment and the destructor give it back. A
 * failed CreateDispatch records the ProgID and status, so that a later InvokeHelper on the empty
 * driver can say what could not be started. InvokeHelper packs its variadic arguments into
 * variants, calls Invoke, then stores the result in the caller's slot or throws a heap-allocated
 * exception.
 */
#include "platform/afx/dispatch_driver.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ole/activation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/call_error.h"
#include "platform/ole/local_server.h"
#include "platform/ole/variant.h"

namespace {

// Owns the argument variants of one call.
struct Arguments {
  std::vector<VARIANT> values;
  ~Arguments() {
    for (auto& v : values) VariantClear(&v);
  }
};

// Fills `args` from the variadic arguments, last argument first, as
// DISPPARAMS wants them. Answers a failure code for an unknown type code.
HRESULT CollectArguments(const BYTE* paramInfo, va_list list, Arguments& args) {
  // The parameter string ends at its first zero byte, and a null string means no arguments.
  // DISPPARAMS wants arguments in reverse order, so for VTS_I4 VTS_BSTR the LONG goes to values[1]
  // and the string to values[0].
  std::size_t count = paramInfo ? std::strlen(reinterpret_cast<const char*>(paramInfo)) : 0;
  args.values.resize(count);
  for (auto& v : args.values) VariantInit(&v);
  for (std::size_t i = 0; i < count; ++i) {
    VARIANT& arg = args.values[count - 1 - i];
    switch (paramInfo[i]) {
      case VT_VARIANT: {
        const VARIANT* source = va_arg(list, const VARIANT*);
        if (!source) return E_POINTER;
        HRESULT hr = VariantCopy(&arg, source);
        if (FAILED(hr)) return hr;
        break;
      }
      // This label is the first byte of VTS_BSTR rather than VT_BSTR. Any code without a case ends
      // the call with DISP_E_BADVARTYPE; the variants already filled are cleared by the Arguments
      // destructor.
      case VTS_BSTR[0]:  // a narrow string
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(va_arg(list, LPCTSTR));
        break;
      case VT_BOOL:
        arg.vt = VT_BOOL;
        arg.boolVal = va_arg(list, BOOL) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_I2:
        arg.vt = VT_I2;
        arg.iVal = static_cast<SHORT>(va_arg(list, int));
        break;
      case VT_I4:
        arg.vt = VT_I4;
        arg.lVal = va_arg(list, LONG);
        break;
      case VT_R8:
        arg.vt = VT_R8;
        arg.dblVal = va_arg(list, double);
        break;
      default:
        return DISP_E_BADVARTYPE;
    }
  }
  return S_OK;
}

// The strings are copied out before the three BSTRs in EXCEPINFO are freed, because the thrown
// exception outlives them.
[[noreturn]] void ThrowServerException(EXCEPINFO& info) {
  CString description(std::string(BstrView(info.bstrDescription)));
  CString source(std::string(BstrView(info.bstrSource)));
  WORD code = info.wCode;
  SCODE sc = info.scode;
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  throw new COleDispatchException(std::move(description), code, sc, std::move(source));
}

// Moves the call's result into the caller's slot of type vtRet.
void StoreResult(VARIANT& result, VARTYPE vtRet, void* pvRet) {
  if (vtRet == VT_EMPTY || !pvRet) {
    VariantClear(&result);
    return;
  }
  if (vtRet == VT_VARIANT) {
    *static_cast<VARIANT*>(pvRet) = result;  // the caller owns it now
    return;
  }
  // An empty result for a VT_DISPATCH slot becomes a null pointer instead of a type mismatch; a
  // returned pointer's reference passes to the caller.
  if (vtRet == VT_DISPATCH && (result.vt == VT_DISPATCH || result.vt == VT_EMPTY)) {
    *static_cast<IDispatch**>(pvRet) = result.vt == VT_DISPATCH ? result.pdispVal : nullptr;
    return;
  }
  // No conversion is done: a VT_I2 result asked for as VT_I4 is cleared and throws
  // DISP_E_TYPEMISMATCH.
  if (result.vt != vtRet) {
    VariantClear(&result);
    AfxThrowOleException(DISP_E_TYPEMISMATCH);
  }
  switch (vtRet) {
    case VT_I2:
      *static_cast<SHORT*>(pvRet) = result.iVal;
      break;
    case VT_I4:
      *static_cast<LONG*>(pvRet) = result.lVal;
      break;
    case VT_R8:
      *static_cast<double*>(pvRet) = result.dblVal;
      break;
    case VT_BOOL:
      *static_cast<BOOL*>(pvRet) = result.boolVal ? TRUE : FALSE;
      break;
    // The caller now owns the string and must free it.
    case VT_BSTR:
      *static_cast<BSTR*>(pvRet) = result.bstrVal;
      break;
    default:
      VariantClear(&result);
      AfxThrowOleException(DISP_E_BADVARTYPE);
  }
}

}  // namespace

COleDispatchDriver::COleDispatchDriver(IDispatch* dispatch, BOOL autoRelease)
    : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}

// The copy takes its own reference and keeps the default m_bAutoRelease of TRUE, so each driver
// releases exactly once.
COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& source) : m_lpDispatch(source.m_lpDispatch) {
  if (m_lpDispatch) m_lpDispatch->AddRef();
}

// The new pointer gets its reference before the old one is released, so assigning between drivers
// that hold the same object never drops its count to zero on the way.
const COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& source) {
  if (this != &source) {
    IDispatch* previous = m_lpDispatch;
    m_lpDispatch = source.m_lpDispatch;
    if (m_lpDispatch) m_lpDispatch->AddRef();
    if (previous && m_bAutoRelease) previous->Release();
    m_bAutoRelease = TRUE;
    ForgetCreateFailure();
  }
  return *this;
}

COleDispatchDriver::~COleDispatchDriver() { ReleaseDispatch(); }

// Releasing first also clears any earlier failure record. If CLSIDFromProgID fails,
// CoCreateInstance is skipped and that first status is the one recorded.
BOOL COleDispatchDriver::CreateDispatch(LPCTSTR progId, COleException* error) {
  ReleaseDispatch();
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (SUCCEEDED(hr)) {
    void* object = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, &object);
    if (SUCCEEDED(hr)) {
      m_lpDispatch = static_cast<IDispatch*>(object);
      m_bAutoRelease = TRUE;
      return TRUE;
    }
  }
  m_scCreateFailure = hr;
  m_strFailedProgId = progId ? progId : "";
  m_strFailureDetail = ole::LastActivationError();
  if (error) error->m_sc = hr;
  return FALSE;
}

void COleDispatchDriver::ForgetCreateFailure() {
  m_scCreateFailure = S_OK;
  m_strFailedProgId.clear();
  m_strFailureDetail.clear();
}

void COleDispatchDriver::AttachDispatch(IDispatch* dispatch, BOOL autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = autoRelease;
}

IDispatch* COleDispatchDriver::DetachDispatch() {
  IDispatch* dispatch = m_lpDispatch;
  m_lpDispatch = nullptr;
  return dispatch;
}

// The pointer is cleared before Release, so a second call finds nothing; with m_bAutoRelease FALSE
// the pointer is only forgotten.
void COleDispatchDriver::ReleaseDispatch() {
  ForgetCreateFailure();
  if (!m_lpDispatch) return;
  IDispatch* dispatch = m_lpDispatch;
  m_lpDispatch = nullptr;
  if (m_bAutoRelease) dispatch->Release();
}

void COleDispatchDriver::InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtRet, void* pvRet, const BYTE* paramInfo,
                                      ...) {
  // An empty driver throws at once: with the recorded status and ProgID after a failed
  // CreateDispatch, and with E_POINTER otherwise.
  if (!m_lpDispatch) {
    // Nothing to call: the object was never created (or already released).
    if (FAILED(m_scCreateFailure)) {
      std::string context = "Could not start \"" + m_strFailedProgId + "\"";
      if (!m_strFailureDetail.empty()) context += " (" + m_strFailureDetail + ")";
      AfxThrowOleException(m_scCreateFailure, CString(context));
    }
    AfxThrowOleException(E_POINTER, "No automation object to call");
  }
  Arguments args;
  va_list list;
  va_start(list, paramInfo);
  HRESULT hr = CollectArguments(paramInfo, list, args);
  va_end(list);
  if (FAILED(hr)) AfxThrowOleException(hr);

  // A property put must name its value argument DISPID_PROPERTYPUT; putId stays alive until Invoke
  // returns.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.values.data(), nullptr, static_cast<UINT>(args.values.size()), 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT argErr = 0;
  ole::ClearCallError();
  // With vtRet VT_EMPTY no result variant is passed, which tells the server that no value is
  // wanted.
  hr = m_lpDispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                            vtRet == VT_EMPTY ? nullptr : &result, &info, &argErr);
  if (hr == DISP_E_EXCEPTION) ThrowServerException(info);
  if (FAILED(hr)) {
    VariantClear(&result);
    // The runtime's own account, when it has one (a server that did not
    // answer in time).
    AfxThrowOleException(hr, CString(ole::LastCallError()));
  }
  StoreResult(result, vtRet, pvRet);
}
