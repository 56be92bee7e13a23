// Value grids for tests: a 21 x 5 array of variants indexed from 1, as the
// spreadsheet application answers A1:E21.
#pragma once

#include <string>
#include <variant>

#include "platform/ole/bstr.h"
#include "platform/ole/safearray.h"
#include "platform/ole/variant.h"

namespace testing_support {

struct Blank {};
struct Bool {
  bool value;
};
struct Error {
  SCODE code;
};
struct Int {
  int value;
};
// A double under a type of the test's choosing, flag bits included.
struct Typed {
  VARTYPE vt;
  double value;
};
using Cell = std::variant<Blank, double, Int, std::string, Bool, Error, Typed>;

inline VARIANT MakeCellVariant(const Cell& cell) {
  VARIANT v;
  VariantInit(&v);
  if (auto* d = std::get_if<double>(&cell)) {
    v.vt = VT_R8;
    v.dblVal = *d;
  } else if (auto* i = std::get_if<Int>(&cell)) {
    v.vt = VT_INT;
    v.intVal = i->value;
  } else if (auto* s = std::get_if<std::string>(&cell)) {
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(s->data(), static_cast<UINT>(s->size()));
  } else if (auto* b = std::get_if<Bool>(&cell)) {
    v.vt = VT_BOOL;
    v.boolVal = b->value ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (auto* e = std::get_if<Error>(&cell)) {
    v.vt = VT_ERROR;
    v.scode = e->code;
  } else if (auto* t = std::get_if<Typed>(&cell)) {
    v.vt = t->vt;
    v.dblVal = t->value;
  }
  return v;
}

// A grid of blanks; Set fills cells by sheet row and column (A = 1).
class Grid {
 public:
  Grid(ULONG rows = 21, ULONG columns = 5) {
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    value_.vt = VT_ARRAY | VT_VARIANT;
    value_.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
  }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  ~Grid() { VariantClear(&value_); }

  Grid& Set(LONG row, LONG column, const Cell& cell) {
    LONG index[2] = {row, column};
    VARIANT v = MakeCellVariant(cell);
    SafeArrayPutElement(value_.parray, index, &v);
    VariantClear(&v);
    return *this;
  }
  // Columns B to E of one row.
  Grid& Row(LONG row, const Cell& b, const Cell& c, const Cell& d, const Cell& e) {
    return Set(row, 2, b).Set(row, 3, c).Set(row, 4, d).Set(row, 5, e);
  }
  const VARIANT& value() const { return value_; }
  // Hands the grid over, as a call's result is handed to its caller.
  VARIANT Release() {
    VARIANT v = value_;
    VariantInit(&value_);
    return v;
  }

 private:
  VARIANT value_{};
};

}  // namespace testing_support
