// SAFEARRAY of VARIANT elements with any number of dimensions. Bounds are
// kept in index order: bounds[0] describes the first index (the row of a
// cell range). The array owns its elements and clears them when destroyed.
#pragma once

#include <vector>

#include "platform/ole/types.h"

struct SAFEARRAY {
  std::vector<SAFEARRAYBOUND> bounds;
  std::vector<VARIANT> elements;  // first index varies slowest
};

// Only VT_VARIANT element arrays exist in this runtime; other types give null.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out);
UINT SafeArrayGetDim(const SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT dim, LONG* bound);  // dim counts from 1
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT dim, LONG* bound);
// Copies the element into *out (a VARIANT the caller then owns).
HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* indices, void* out);
// Replaces the element with a copy of *in.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* in);
