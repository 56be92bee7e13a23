/*
 * Wraps VARIANTs whose contents are built, copied and cleared through the runtime's variant calls.
 * Every constructor calls VariantInit first, so a later VariantCopy or VariantClear always meets a
 * valid empty value. Failed copies and array queries are passed to AfxCheckError. Attach and
 * Detach move ownership without copying and leave the giving side VT_EMPTY.
 */
#include "platform/afx/ole_variant.h"

#include "platform/afx/exceptions.h"
#include "platform/ole/bstr.h"
#include "platform/ole/safearray.h"
#include "platform/ole/variant.h"

COleVariant::COleVariant() { VariantInit(this); }

COleVariant::COleVariant(short value, VARTYPE type) {
  VariantInit(this);
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    // Any nonzero short is stored as VARIANT_TRUE; for example, 5 becomes VARIANT_TRUE.
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I2;
    iVal = value;
  }
}

COleVariant::COleVariant(LONG value, VARTYPE type) {
  VariantInit(this);
  if (type == VT_ERROR) {
    vt = VT_ERROR;
    scode = value;
  } else {
    vt = VT_I4;
    lVal = value;
  }
}

COleVariant::COleVariant(double value) {
  VariantInit(this);
  vt = VT_R8;
  dblVal = value;
}

COleVariant::COleVariant(LPCTSTR text) {
  VariantInit(this);
  vt = VT_BSTR;
  // A null pointer is stored as an allocated empty BSTR rather than a null bstrVal.
  bstrVal = SysAllocString(text ? text : "");
}

COleVariant::COleVariant(const VARIANT& source) {
  VariantInit(this);
  AfxCheckError(VariantCopy(this, &source));
}

COleVariant::COleVariant(const COleVariant& source) : COleVariant(static_cast<const VARIANT&>(source)) {}

COleVariant& COleVariant::operator=(const COleVariant& source) { return *this = static_cast<const VARIANT&>(source); }

COleVariant& COleVariant::operator=(const VARIANT& source) {
  AfxCheckError(VariantCopy(this, &source));
  return *this;
}

COleVariant::~COleVariant() { VariantClear(this); }

void COleVariant::Clear() { VariantClear(this); }

VARIANT COleVariant::Detach() {
  // The struct copy hands the caller the same BSTR or array pointer; the VariantInit that follows
  // stops this object's destructor from freeing it.
  VARIANT held = *this;
  VariantInit(this);
  return held;
}

void COleVariant::Attach(VARIANT& source) {
  // The old contents are cleared first so they are not leaked. Resetting the source afterward
  // leaves exactly one owner to clear the taken value.
  VariantClear(this);
  static_cast<VARIANT&>(*this) = source;
  VariantInit(&source);
}

COleSafeArray::COleSafeArray() { VariantInit(this); }

COleSafeArray::COleSafeArray(const VARIANT& source) {
  VariantInit(this);
  // Needs both the array bit in vt and a non-null parray; a VT_I4 variant, for example, raises
  // DISP_E_TYPEMISMATCH.
  if (!(source.vt & VT_ARRAY) || !source.parray) AfxThrowOleException(DISP_E_TYPEMISMATCH);
  AfxCheckError(VariantCopy(this, &source));
}

COleSafeArray::~COleSafeArray() { VariantClear(this); }

void COleSafeArray::Clear() { VariantClear(this); }

void COleSafeArray::GetElement(LONG* indices, void* out) {
  AfxCheckError(SafeArrayGetElement(parray, indices, out));
}

// The dimension count comes back without an error check.
DWORD COleSafeArray::GetDim() { return SafeArrayGetDim(parray); }
void COleSafeArray::GetLBound(DWORD dim, LONG* bound) { AfxCheckError(SafeArrayGetLBound(parray, dim, bound)); }
void COleSafeArray::GetUBound(DWORD dim, LONG* bound) { AfxCheckError(SafeArrayGetUBound(parray, dim, bound)); }
