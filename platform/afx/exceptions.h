// The class library's exceptions. As in the class library, they are thrown
// as pointers to heap objects; whoever catches one calls Delete() on it.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/object.h"

class CException : public CObject {
 public:
  // The text the user is shown.
  virtual CString GetErrorMessage() const = 0;
  // Shows the text in a message box.
  virtual int ReportError(UINT type = MB_ICONEXCLAMATION_OK, UINT helpId = 0) const;
  void Delete() { delete this; }

  static constexpr UINT MB_ICONEXCLAMATION_OK = 0x30;
};

class COleException : public CException {
 public:
  explicit COleException(SCODE sc = S_OK, CString context = {}) : m_sc(sc), m_strContext(std::move(context)) {}
  CString GetErrorMessage() const override;
  SCODE m_sc;
  CString m_strContext;  // what was being done, e.g. which application was started
};

class COleDispatchException : public CException {
 public:
  COleDispatchException(CString description, WORD code, SCODE sc, CString source = {})
      : m_wCode(code), m_scError(sc), m_strDescription(std::move(description)), m_strSource(std::move(source)) {}
  CString GetErrorMessage() const override;
  WORD m_wCode;
  SCODE m_scError;
  CString m_strDescription;
  CString m_strSource;
};

[[noreturn]] void AfxThrowOleException(SCODE sc, CString context = {});
[[noreturn]] void AfxThrowOleDispatchException(WORD code, LPCTSTR description, SCODE sc = 0);
// Throws a COleException for a failed status code.
void AfxCheckError(SCODE sc);

// The plain-English text of a status code, e.g. "Class not registered".
CString AfxStatusText(SCODE sc);
