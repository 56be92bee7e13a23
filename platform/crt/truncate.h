// The run-time library's conversion of a double to an int: toward zero.
// Where there is no such int (NaN, infinities, values outside the range)
// the answer is INT_MIN, the processor's "integer indefinite", as the
// platform's conversion gives it.
#pragma once

#include <climits>
#include <cmath>

inline int TruncateToInt(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<int>(value);
}
