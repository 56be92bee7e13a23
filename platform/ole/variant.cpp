/*
 * Implements the VARIANT life cycle. VariantInit marks a variant empty and zeroes its payload, and
 * VariantClear releases what the type code says the variant owns and then reinitializes it.
 * VariantCopy builds a deep copy before it clears the destination.
 */
#include "platform/ole/variant.h"

#include "platform/ole/bstr.h"
#include "platform/ole/interfaces.h"
#include "platform/ole/safearray.h"

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  HRESULT hr = S_OK;
  if (v->vt & VT_ARRAY) {
    hr = SafeArrayDestroy(v->parray);
  } else {
    switch (v->vt) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
      default:
        break;
    }
  }
  VariantInit(v);
  return hr;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  // Byref variants are refused before anything is allocated or any reference added.
  if (src->vt & VT_BYREF) return DISP_E_BADVARTYPE;
  if (src->vt & VT_ARRAY) {
    if (src->parray) {
      HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    }
  } else if (src->vt == VT_BSTR) {
    copy.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
  } else if (src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) {
    if (copy.punkVal) copy.punkVal->AddRef();
  }
  // The destination is cleared only once the copy is complete, so a failed array copy leaves it as
  // it was.
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}
