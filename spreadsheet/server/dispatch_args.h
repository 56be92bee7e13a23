// The arguments and the result of one Invoke, with the checks every member
// makes the same way. A failed check throws ArgumentFailure, which Invoke
// turns into its status code (and puArgErr).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ole/interfaces.h"

namespace spreadsheet {

struct ArgumentFailure {
  HRESULT status;
  UINT argument;  // index into DISPPARAMS::rgvarg of the offending argument
};

class DispatchCall {
 public:
  // `putValue`: the call is a property put, whose value is rgvarg[0] (the
  // named DISPID_PROPERTYPUT argument). It is the last argument here, after
  // the positional ones, as in a setter's parameter list.
  DispatchCall(const DISPPARAMS& params, bool putValue, VARIANT* result);
  DispatchCall(const DispatchCall&) = delete;
  DispatchCall& operator=(const DispatchCall&) = delete;

  std::size_t Count() const { return args_.size(); }
  // Refuses fewer than `least` or more than `most` arguments.
  void ExpectCount(std::size_t least, std::size_t most) const;

  // Arguments by position in call order, 0 being the first.
  const VARIANT& At(std::size_t position) const;
  // Not passed at all, or passed as "omitted" (VT_ERROR DISP_E_PARAMNOTFOUND).
  bool Omitted(std::size_t position) const;
  std::string Text(std::size_t position) const;  // VT_BSTR
  bool Flag(std::size_t position) const;         // VT_BOOL, VT_I2 or VT_I4; non-zero is true
  long WholeNumber(std::size_t position) const;  // VT_I2, VT_I4, or VT_R8 rounded to a whole number
  [[noreturn]] void Mismatch(std::size_t position) const;

  // Hands the caller the one reference `object` carries.
  void ReturnObject(IDispatch* object);
  // Moves `value` into the result and leaves it VT_EMPTY.
  void ReturnValue(VARIANT& value);

 private:
  struct Argument {
    const VARIANT* value;
    UINT index;  // in rgvarg
  };
  std::vector<Argument> args_;
  VARIANT* result_;
};

}  // namespace spreadsheet
