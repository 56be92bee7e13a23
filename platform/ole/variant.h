// VARIANT life cycle. VariantClear frees what the variant owns (its string,
// its array, its reference) and leaves it VT_EMPTY; VariantCopy makes the
// destination an independent deep copy.
#pragma once

#include "platform/ole/types.h"

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
