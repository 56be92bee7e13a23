/*
 * Implements SAFEARRAY as a vector of bounds plus a flat vector of VARIANTs in row-major order.
 * Create and copy initialize every element before use, and destroy clears them. Element access
 * turns a multi-dimensional index into a flat position with Offset, then copies values in or out
 * with VariantCopy.
 */
#include "platform/ole/safearray.h"


#include "platform/ole/variant.h"

namespace {

// Refuses arrays whose element count would not fit in memory sensibly.
constexpr std::size_t kMaxElements = std::size_t{1} << 28;

// Computes a row-major position, checking each index against its own dimension. With bounds of 2
// from 1 and 3 from 1, indices (2, 3) give 1*3 + 2 = 5, the last of six elements. Needs one index
// per dimension.
bool Offset(const SAFEARRAY* psa, const LONG* indices, std::size_t* offset) {
  std::size_t at = 0;
  for (std::size_t d = 0; d < psa->bounds.size(); ++d) {
    const auto& b = psa->bounds[d];
    // Widened to 64 bits, so subtracting a negative lower bound cannot overflow LONG.
    std::int64_t i = std::int64_t{indices[d]} - b.lLbound;
    if (i < 0 || i >= std::int64_t{b.cElements}) return false;
    at = at * b.cElements + static_cast<std::size_t>(i);
  }
  *offset = at;
  return true;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  if (vt != VT_VARIANT || dims == 0 || !bounds) return nullptr;
  std::size_t count = 1;
  for (UINT d = 0; d < dims; ++d) {
    // Refuses any product above 2^28 elements: 2^14 by 2^14 is accepted, 2^14 by 2^15 is refused.
    // A zero dimension makes the count 0 and is accepted.
    if (bounds[d].cElements != 0 && count > kMaxElements / bounds[d].cElements) return nullptr;
    count *= bounds[d].cElements;
  }
  auto* psa = new SAFEARRAY;
  psa->bounds.assign(bounds, bounds + dims);
  psa->elements.resize(count);
  for (auto& e : psa->elements) VariantInit(&e);
  return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  for (auto& e : psa->elements) VariantClear(&e);
  delete psa;
  return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!psa) return S_OK;
  auto* copy = new SAFEARRAY;
  copy->bounds = psa->bounds;
  copy->elements.resize(psa->elements.size());
  // Initialized first, so a copy that fails partway leaves only empty or copied elements for
  // SafeArrayDestroy to clear.
  for (auto& e : copy->elements) VariantInit(&e);
  for (std::size_t i = 0; i < psa->elements.size(); ++i) {
    HRESULT hr = VariantCopy(&copy->elements[i], &psa->elements[i]);
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

UINT SafeArrayGetDim(const SAFEARRAY* psa) { return psa ? static_cast<UINT>(psa->bounds.size()) : 0; }

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->bounds.size()) return DISP_E_BADINDEX;
  *bound = psa->bounds[dim - 1].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->bounds.size()) return DISP_E_BADINDEX;
  const auto& b = psa->bounds[dim - 1];
  *bound = static_cast<LONG>(std::int64_t{b.lLbound} + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* indices, void* out) {
  if (!psa || !indices || !out) return E_INVALIDARG;
  std::size_t at;
  if (!Offset(psa, indices, &at)) return DISP_E_BADINDEX;
  auto* dest = static_cast<VARIANT*>(out);
  VariantInit(dest);
  return VariantCopy(dest, &psa->elements[at]);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* in) {
  if (!psa || !indices || !in) return E_INVALIDARG;
  std::size_t at;
  if (!Offset(psa, indices, &at)) return DISP_E_BADINDEX;
  return VariantCopy(&psa->elements[at], static_cast<const VARIANT*>(in));
}
