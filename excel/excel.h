// Dispatch wrappers for the six spreadsheet objects that the program drives,
// with the ten operations it calls on them. Each operation is one automation
// call by a fixed DISPID; nothing is looked up by name.
#pragma once

#include "platform/afx/dispatch_driver.h"

// It is built empty and filled by CreateDispatch; because it cannot be copied or assigned, only
// this wrapper holds the application's reference.
class XlApplication : public COleDispatchDriver {
 public:
  XlApplication() = default;
  XlApplication(const XlApplication&) = delete;
  XlApplication& operator=(const XlApplication&) = delete;
  ~XlApplication() = default;

  IDispatch* GetWorkbooks();
  void Quit();
  void SetVisible(BOOL visible);
};

class XlWorkbooks : public COleDispatchDriver {
 public:
  XlWorkbooks() = default;
  // It takes over the reference that an operation's result carries, with auto-release on, so the
  // wrapper gives it back when it is destroyed or on ReleaseDispatch. Because the constructor is
  // implicit, books = app.GetWorkbooks() first builds a temporary wrapper from the result.
  XlWorkbooks(IDispatch* dispatch) : COleDispatchDriver(dispatch, TRUE) {}  // NOLINT: takes an operation's result
  // The base assignment takes its own reference on the source's object and drops the one held
  // before, so this wrapper still holds one after the temporary gives its own back.
  XlWorkbooks& operator=(const XlWorkbooks& source) {
    COleDispatchDriver::operator=(source);
    return *this;
  }
  ~XlWorkbooks() = default;

  IDispatch* Open(LPCTSTR filename, const VARIANT& updateLinks, const VARIANT& readOnly, const VARIANT& format,
                  const VARIANT& password, const VARIANT& writeResPassword, const VARIANT& ignoreReadOnlyRecommended,
                  const VARIANT& origin, const VARIANT& delimiter, const VARIANT& editable, const VARIANT& notify,
                  const VARIANT& converter, const VARIANT& addToMru, const VARIANT& local,
                  const VARIANT& corruptLoad);
};

class XlWorkbook : public COleDispatchDriver {
 public:
  XlWorkbook() = default;
  // It follows the same ownership rule as XlWorkbooks and takes the result of Open.
  XlWorkbook(IDispatch* dispatch) : COleDispatchDriver(dispatch, TRUE) {}  // NOLINT
  XlWorkbook& operator=(const XlWorkbook& source) {
    COleDispatchDriver::operator=(source);
    return *this;
  }
  ~XlWorkbook() = default;

  IDispatch* GetWorksheets();
  void Activate();
  void Close(const VARIANT& saveChanges, const VARIANT& filename, const VARIANT& routeWorkbook);
};

class XlWorksheets : public COleDispatchDriver {
 public:
  XlWorksheets() = default;
  // It takes the result of GetWorksheets under the same ownership rule.
  XlWorksheets(IDispatch* dispatch) : COleDispatchDriver(dispatch, TRUE) {}  // NOLINT
  XlWorksheets& operator=(const XlWorksheets& source) {
    COleDispatchDriver::operator=(source);
    return *this;
  }
  ~XlWorksheets() = default;

  IDispatch* GetItem(const VARIANT& index);
};

class XlWorksheet : public COleDispatchDriver {
 public:
  XlWorksheet() = default;
  // It takes the result of GetItem under the same ownership rule.
  XlWorksheet(IDispatch* dispatch) : COleDispatchDriver(dispatch, TRUE) {}  // NOLINT
  XlWorksheet& operator=(const XlWorksheet& source) {
    COleDispatchDriver::operator=(source);
    return *this;
  }
  ~XlWorksheet() = default;

  IDispatch* GetRange(const VARIANT& cell1, const VARIANT& cell2);
};

class XlRange : public COleDispatchDriver {
 public:
  XlRange() = default;
  // It takes the result of GetRange under the same ownership rule.
  XlRange(IDispatch* dispatch) : COleDispatchDriver(dispatch, TRUE) {}  // NOLINT
  XlRange& operator=(const XlRange& source) {
    COleDispatchDriver::operator=(source);
    return *this;
  }
  ~XlRange() = default;

  // The values come back as a plain VARIANT, not wrapped; for a range of several cells,
  // DrawCommand reads it as a two-dimensional safe array.
  VARIANT GetValue2();
};
