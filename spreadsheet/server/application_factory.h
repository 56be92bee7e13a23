// The class object of "Excel.Application": each CreateInstance makes a new
// Application with a session of its own. The factory itself does not count
// as a live object; the registration holds it.
#pragma once

#include <atomic>

#include "platform/ole/interfaces.h"
#include "spreadsheet/server/lifetime.h"

namespace spreadsheet {

// {00024500-0000-0000-C000-000000000046}, the class the ProgID has always
// named, so that registry entries read as they would elsewhere.
extern const CLSID CLSID_ExcelApplication;
inline constexpr const char* kProgId = "Excel.Application";

class ApplicationFactory final : public IClassFactory {
 public:
  // The new factory holds one reference, which its creator hands on.
  explicit ApplicationFactory(Lifetime& lifetime) : lifetime_(lifetime) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ~ApplicationFactory() override = default;

  std::atomic<ULONG> references_{1};
  Lifetime& lifetime_;
};

}  // namespace spreadsheet
