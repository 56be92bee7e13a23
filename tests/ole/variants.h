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
// A variant of type `vt` whose `field` holds `x`.
template <class Field, class Value>
VARIANT Holding(VARTYPE vt, Field VARIANT::*field, Value x) {
  VARIANT v = Typed(vt);
  v.*field = x;
  return v;
}
inline VARIANT Empty() { return Typed(VT_EMPTY); }
inline VARIANT Null() { return Typed(VT_NULL); }
inline VARIANT I2(SHORT x) { return Holding(VT_I2, &VARIANT::iVal, x); }
inline VARIANT I4(LONG x) { return Holding(VT_I4, &VARIANT::lVal, x); }
inline VARIANT Int(INT x) { return Holding(VT_INT, &VARIANT::intVal, x); }
inline VARIANT R8(double x) { return Holding(VT_R8, &VARIANT::dblVal, x); }
inline VARIANT Date(double x) { return Holding(VT_DATE, &VARIANT::date, x); }
inline VARIANT Bool(bool x) { return Holding(VT_BOOL, &VARIANT::boolVal, x ? VARIANT_TRUE : VARIANT_FALSE); }
inline VARIANT Error(SCODE x) { return Holding(VT_ERROR, &VARIANT::scode, x); }
inline VARIANT Bstr(std::string_view text) { return Holding(VT_BSTR, &VARIANT::bstrVal, BstrFromView(text)); }
// Takes over the caller's reference.
inline VARIANT Dispatch(IDispatch* object) { return Holding(VT_DISPATCH, &VARIANT::pdispVal, object); }
inline VARIANT Unknown(IUnknown* object) { return Holding(VT_UNKNOWN, &VARIANT::punkVal, object); }
// bounds in index order; elements first index slowest.
inline VARIANT Array(std::vector<SAFEARRAYBOUND> bounds, std::vector<VARIANT> elements) {
  return Holding(VT_ARRAY | VT_VARIANT, &VARIANT::parray, new SAFEARRAY{std::move(bounds), std::move(elements)});
}

}  // namespace ole_test
