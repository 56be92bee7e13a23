/*
 * Turns status codes and server exceptions into the text the user sees. AfxStatusText maps a
 * listed code to a fixed phrase, and both exception classes build their messages on it.
 * ReportError shows that message in a message box through AfxMessageBox. The AfxThrow helpers
 * throw heap-allocated exceptions, which the catcher frees with Delete.
 */
#include "platform/afx/exceptions.h"

#include <cstdio>

#include "platform/afx/app.h"

int CException::ReportError(UINT type, UINT helpId) const {
  return AfxMessageBox(GetErrorMessage(), type, helpId);
}

CString AfxStatusText(SCODE sc) {
  struct Known {
    SCODE sc;
    const char* text;
  };
  static const Known known[] = {
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_FAIL, "Unspecified error"},
      {E_ACCESSDENIED, "Access is denied"},
      {E_OUTOFMEMORY, "Not enough memory"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_PARAMNOTFOUND, "Parameter not found"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_BADVARTYPE, "Bad variable type"},
      {DISP_E_EXCEPTION, "Exception occurred"},
      {DISP_E_BADINDEX, "Invalid index"},
      {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {CO_E_CLASSSTRING, "Invalid class string"},
      {CO_E_APPNOTFOUND, "Application not found"},
      {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
      {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients"},
      {RPC_E_TIMEOUT, "The call to the server timed out"},
  };
  // An unlisted code, success codes included, gives "Unknown error".
  for (const auto& k : known)
    if (k.sc == sc) return k.text;
  return "Unknown error";
}

CString COleException::GetErrorMessage() const {
  char code[16];
  // The code prints as 0x followed by eight upper-case hex digits. The whole text reads "context:
  // phrase (code).", and the ": " appears only when there is a context.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(m_sc));
  CString text = m_strContext;
  if (!text.IsEmpty()) text += ": ";
  text += AfxStatusText(m_sc).str();
  text += " (";
  text += code;
  text += ").";
  return text;
}

CString COleDispatchException::GetErrorMessage() const {
  if (!m_strDescription.IsEmpty()) return m_strDescription;
  // The server's own description wins. Without one, a zero scode falls back to DISP_E_EXCEPTION,
  // so the message still names a failure, for example "Exception occurred (0x…).".
  return COleException(m_scError ? m_scError : DISP_E_EXCEPTION).GetErrorMessage();
}

void AfxThrowOleException(SCODE sc, CString context) { throw new COleException(sc, std::move(context)); }

void AfxThrowOleDispatchException(WORD code, LPCTSTR description, SCODE sc) {
  throw new COleDispatchException(description, code, sc);
}

void AfxCheckError(SCODE sc) {
  // Only failure codes throw; S_OK and other success codes return quietly.
  if (FAILED(sc)) AfxThrowOleException(sc);
}
