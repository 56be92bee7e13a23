/*
 * Each operation makes one automation call through InvokeHelper, giving a fixed DISPID, the call
 * kind, the return type and a parameter-type string, and returns whatever the call produced. An
 * object result is a raw IDispatch pointer that carries one reference, and the caller puts it
 * straight into a wrapper that takes that reference over. A failed call leaves through the
 * exception InvokeHelper throws, and nothing here catches it.
 */
#include "excel/excel.h"

#include "platform/ole/variant.h"

namespace {
// The parameter-type strings, one code per argument.
const BYTE* Params(const char* codes) { return reinterpret_cast<const BYTE*>(codes); }
}  // namespace

IDispatch* XlApplication::GetWorkbooks() {
  IDispatch* result = nullptr;
  InvokeHelper(0x23C, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, nullptr);
  return result;
}

void XlApplication::Quit() { InvokeHelper(0x12E, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr); }

void XlApplication::SetVisible(BOOL visible) {
  // A property put returns nothing, so the return type is VT_EMPTY and no result pointer is
  // passed; the BOOL goes across as VT_BOOL.
  InvokeHelper(0x22E, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, Params(VTS_BOOL), visible);
}

IDispatch* XlWorkbooks::Open(LPCTSTR filename, const VARIANT& updateLinks, const VARIANT& readOnly,
                             const VARIANT& format, const VARIANT& password, const VARIANT& writeResPassword,
                             const VARIANT& ignoreReadOnlyRecommended, const VARIANT& origin,
                             const VARIANT& delimiter, const VARIANT& editable, const VARIANT& notify,
                             const VARIANT& converter, const VARIANT& addToMru, const VARIANT& local,
                             const VARIANT& corruptLoad) {
  IDispatch* result = nullptr;
  // There are fifteen codes for the fifteen arguments, in order: the file name as a BSTR, then
  // each VARIANT passed by address, as VTS_VARIANT expects.
  InvokeHelper(0x783, DISPATCH_METHOD, VT_DISPATCH, &result,
               Params(VTS_BSTR VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT
                          VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT),
               filename, &updateLinks, &readOnly, &format, &password, &writeResPassword, &ignoreReadOnlyRecommended,
               &origin, &delimiter, &editable, &notify, &converter, &addToMru, &local, &corruptLoad);
  return result;
}

IDispatch* XlWorkbook::GetWorksheets() {
  IDispatch* result = nullptr;
  InvokeHelper(0x1EE, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, nullptr);
  return result;
}

void XlWorkbook::Activate() { InvokeHelper(0x130, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr); }

void XlWorkbook::Close(const VARIANT& saveChanges, const VARIANT& filename, const VARIANT& routeWorkbook) {
  InvokeHelper(0x115, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_VARIANT VTS_VARIANT VTS_VARIANT),
               &saveChanges, &filename, &routeWorkbook);
}

IDispatch* XlWorksheets::GetItem(const VARIANT& index) {
  IDispatch* result = nullptr;
  InvokeHelper(0xAA, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, Params(VTS_VARIANT), &index);
  return result;
}

IDispatch* XlWorksheet::GetRange(const VARIANT& cell1, const VARIANT& cell2) {
  IDispatch* result = nullptr;
  InvokeHelper(0xC5, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, Params(VTS_VARIANT VTS_VARIANT), &cell1, &cell2);
  return result;
}

VARIANT XlRange::GetValue2() {
  VARIANT result;
  // The result is made a valid, empty VARIANT before InvokeHelper writes into it; the caller owns
  // the value returned and must clear it.
  VariantInit(&result);
  InvokeHelper(0x56C, DISPATCH_PROPERTYGET, VT_VARIANT, &result, nullptr);
  return result;
}
