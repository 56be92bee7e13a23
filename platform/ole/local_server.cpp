#include "platform/ole/local_server.h"

namespace ole {
// Until the registry exists, nothing outside this process is known.
HRESULT LookupProgId(std::string_view, CLSID*) { return CO_E_CLASSSTRING; }
HRESULT CreateLocalServerObject(REFCLSID, REFIID, void** ppv) {
  if (ppv) *ppv = nullptr;
  return REGDB_E_CLASSNOTREG;
}
}  // namespace ole
