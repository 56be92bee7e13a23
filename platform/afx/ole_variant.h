// The class library's variant and safe-array classes. Each is a VARIANT
// that it owns and clears when destroyed.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/ole/types.h"

class COleVariant : public VARIANT {
 public:
  COleVariant();
  COleVariant(short value, VARTYPE vt = VT_I2);  // VT_I2 or VT_BOOL
  COleVariant(LONG value, VARTYPE vt = VT_I4);   // VT_I4 or VT_ERROR
  COleVariant(double value);                     // NOLINT
  COleVariant(LPCTSTR text);                     // NOLINT
  COleVariant(const VARIANT& source);            // NOLINT
  COleVariant(const COleVariant& source);
  COleVariant& operator=(const COleVariant& source);
  COleVariant& operator=(const VARIANT& source);
  ~COleVariant();
  void Clear();
  // Takes over what `source` holds and leaves it VT_EMPTY.
  void Attach(VARIANT& source);
  // Hands what it holds to the caller and is left VT_EMPTY.
  VARIANT Detach();
};

class COleSafeArray : public VARIANT {
 public:
  COleSafeArray();
  // Copies the array that the variant holds; a variant that holds no array
  // raises COleException.
  explicit COleSafeArray(const VARIANT& source);
  COleSafeArray(const COleSafeArray&) = delete;
  COleSafeArray& operator=(const COleSafeArray&) = delete;
  ~COleSafeArray();

  // Copies one element, addressed by one index per dimension, into *out,
  // which the caller then owns. An index outside the bounds raises
  // COleException.
  void GetElement(LONG* indices, void* out);
  DWORD GetDim();
  void GetLBound(DWORD dim, LONG* bound);
  void GetUBound(DWORD dim, LONG* bound);
  void Clear();
};
