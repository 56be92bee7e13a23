/*
 * Wraps one Invoke's DISPPARAMS in call order and converts arguments on demand. Each failed check
 * throws an ArgumentFailure with a status and an rgvarg index. Results go into the caller's
 * VARIANT, which is cleared first. When there is no result slot, they are released instead.
 */
#include "spreadsheet/server/dispatch_args.h"

#include <cmath>
#include <limits>

#include "platform/ole/bstr.h"
#include "platform/ole/variant.h"

namespace spreadsheet {

DispatchCall::DispatchCall(const DISPPARAMS& params, bool putValue, VARIANT* result) : result_(result) {
  // rgvarg holds the named arguments first, then the positional ones last
  // to first.
  for (UINT i = params.cArgs; i > params.cNamedArgs; --i) args_.push_back({&params.rgvarg[i - 1], i - 1});
  // For a put, rgvarg[0] is the named value and goes last, after the positional arguments. For
  // example, cArgs 2 and cNamedArgs 1 give rgvarg[1] and then rgvarg[0].
  if (putValue) args_.push_back({&params.rgvarg[0], 0});
}

void DispatchCall::ExpectCount(std::size_t least, std::size_t most) const {
  if (args_.size() < least || args_.size() > most) throw ArgumentFailure{DISP_E_BADPARAMCOUNT, 0};
}

const VARIANT& DispatchCall::At(std::size_t position) const {
  if (position >= args_.size()) throw ArgumentFailure{DISP_E_BADPARAMCOUNT, 0};
  return *args_[position].value;
}

bool DispatchCall::Omitted(std::size_t position) const {
  if (position >= args_.size()) return true;
  const VARIANT& v = *args_[position].value;
  return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

void DispatchCall::Mismatch(std::size_t position) const {
  // Past the end, the index falls back to 0, as there is no argument to point at.
  throw ArgumentFailure{DISP_E_TYPEMISMATCH, position < args_.size() ? args_[position].index : 0};
}

std::string DispatchCall::Text(std::size_t position) const {
  const VARIANT& v = At(position);
  if (v.vt != VT_BSTR) Mismatch(position);
  return std::string(BstrView(v.bstrVal));
}

bool DispatchCall::Flag(std::size_t position) const {
  const VARIANT& v = At(position);
  switch (v.vt) {
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_I2:
      return v.iVal != 0;
    case VT_I4:
      return v.lVal != 0;
    default:
      Mismatch(position);
  }
}

long DispatchCall::WholeNumber(std::size_t position) const {
  const VARIANT& v = At(position);
  switch (v.vt) {
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return v.lVal;
    case VT_R8:
      // Non-finite doubles and those outside LONG's range are refused rather than cast. Under the
      // default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
      if (std::isfinite(v.dblVal) && std::fabs(v.dblVal) < double{std::numeric_limits<LONG>::max()})
        return static_cast<long>(std::nearbyint(v.dblVal));  // half to even, as variant conversions round
      break;
    default:
      break;
  }
  Mismatch(position);
}

void DispatchCall::ReturnObject(IDispatch* object) {
  // With no result slot, the reference the object carries is dropped here instead.
  if (!result_) {
    object->Release();
    return;
  }
  VariantClear(result_);
  result_->vt = VT_DISPATCH;
  result_->pdispVal = object;
}

void DispatchCall::ReturnValue(VARIANT& value) {
  if (!result_) {
    VariantClear(&value);
    return;
  }
  VariantClear(result_);
  *result_ = value;
  // Reinitializing value keeps a later clear of it from freeing what result_ now owns.
  VariantInit(&value);
}

}  // namespace spreadsheet
