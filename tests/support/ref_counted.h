// Reference counting and QueryInterface for objects that tests serve: the
// object answers for IID_IUnknown and its own interface's IID, starts with
// one reference for its creator and deletes itself when the last one goes.
#pragma once

#include "platform/ole/interfaces.h"

namespace testing_support {

template <class Interface, const IID& kInterfaceId>
class RefCounted : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != kInterfaceId) return E_NOINTERFACE;
    this->AddRef();
    *ppv = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ULONG refs_ = 1;
};

}  // namespace testing_support
