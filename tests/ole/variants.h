// Building VARIANTs in tests. Each helper returns a variant that owns what
// it holds; arrays take ownership of their elements.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/ole/interfaces.h"
#include "platform/ole/safearray.h"
#include "platform/ole/variant.h"

namespace ole_test {

inline VARIANT Typed(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
inline VARIANT Empty() { return Typed(VT_EMPTY); }
inline VARIANT Null() { return Typed(VT_NULL); }
inline VARIANT I2(SHORT x) {
  VARIANT v = Typed(VT_I2);
  v.iVal = x;
  return v;
}
inline VARIANT I4(LONG x) {
  VARIANT v = Typed(VT_I4);
  v.lVal = x;
  return v;
}
inline VARIANT Int(INT x) {
  VARIANT v = Typed(VT_INT);
  v.intVal = x;
  return v;
}
inline VARIANT R8(double x) {
  VARIANT v = Typed(VT_R8);
  v.dblVal = x;
  return v;
}
inline VARIANT Date(double x) {
  VARIANT v = Typed(VT_DATE);
  v.date = x;
  return v;
}
inline VARIANT Bool(bool x) {
  VARIANT v = Typed(VT_BOOL);
  v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
inline VARIANT Error(SCODE x) {
  VARIANT v = Typed(VT_ERROR);
  v.scode = x;
  return v;
}
inline VARIANT Bstr(std::string_view text) {
  VARIANT v = Typed(VT_BSTR);
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return v;
}
// Takes over the caller's reference.
inline VARIANT Dispatch(IDispatch* object) {
  VARIANT v = Typed(VT_DISPATCH);
  v.pdispVal = object;
  return v;
}
inline VARIANT Unknown(IUnknown* object) {
  VARIANT v = Typed(VT_UNKNOWN);
  v.punkVal = object;
  return v;
}
// bounds in index order; elements first index slowest.
inline VARIANT Array(std::vector<SAFEARRAYBOUND> bounds, std::vector<VARIANT> elements) {
  VARIANT v = Typed(VT_ARRAY | VT_VARIANT);
  v.parray = new SAFEARRAY{std::move(bounds), std::move(elements)};
  return v;
}

}  // namespace ole_test
