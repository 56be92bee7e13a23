// The class library's dispatch driver: a typed handle on one IDispatch
// pointer that makes automation calls by DISPID.
#pragma once

#include <string>

#include "platform/afx/exceptions.h"
#include "platform/ole/interfaces.h"

// Parameter-type codes of InvokeHelper's parameter string, one per argument.
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x0E"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"

class COleDispatchDriver {
 public:
  IDispatch* m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;

  COleDispatchDriver() = default;
  // Takes over the reference that `dispatch` carries.
  COleDispatchDriver(IDispatch* dispatch, BOOL autoRelease = TRUE);  // NOLINT: converts like the class library's
  COleDispatchDriver(const COleDispatchDriver& source);
  const COleDispatchDriver& operator=(const COleDispatchDriver& source);
  ~COleDispatchDriver();

  // Creates an object of the ProgID's class; FALSE (and *error set, when
  // given) when it cannot be created.
  BOOL CreateDispatch(LPCTSTR progId, COleException* error = nullptr);
  void AttachDispatch(IDispatch* dispatch, BOOL autoRelease = TRUE);
  IDispatch* DetachDispatch();
  // Gives back the held reference, once, and leaves the driver empty.
  void ReleaseDispatch();

  // One automation call. Arguments follow `paramInfo` (VTS_* codes):
  // VTS_VARIANT as const VARIANT*, VTS_BSTR as LPCTSTR, VTS_BOOL as BOOL,
  // VTS_I2 as int, VTS_I4 as LONG, VTS_R8 as double. A failure raises
  // COleDispatchException (the server's exception) or COleException.
  void InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtRet, void* pvRet, const BYTE* paramInfo, ...);

 private:
  // Why this driver's last CreateDispatch failed, so that a call through it
  // can say which application could not be started. A driver that gets an
  // object, or gives its object back, has no such reason any more.
  SCODE m_scCreateFailure = S_OK;
  std::string m_strFailedProgId;
  std::string m_strFailureDetail;  // the runtime's own account, when it has one
  void ForgetCreateFailure();
};
