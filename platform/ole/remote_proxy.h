// The stand-in for an object of the peer: an IDispatch whose calls go over
// the connection. IUnknown is answered here; IDispatch too when the object
// is known to be one (it came as VT_DISPATCH or was created for
// IID_IDispatch), otherwise the peer is asked once. Other interfaces have
// no proxy and answer E_NOINTERFACE.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ole/interfaces.h"

namespace ole {

class Connection;

class RemoteObjectProxy final : public IDispatch {
 public:
  RemoteObjectProxy(std::shared_ptr<Connection> connection, std::uint64_t id, bool isDispatch);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override;

  std::uint64_t Id() const { return id_; }
  const Connection* Owner() const { return connection_.get(); }
  // One more reference the peer handed us for this object.
  void AddRemoteReference() { ++remoteRefs_; }
  std::uint64_t RemoteReferences() const { return remoteRefs_; }
  void MarkDispatch() { dispatch_ = Dispatch::Yes; }

 private:
  ~RemoteObjectProxy() override = default;

  enum class Dispatch { Unknown, Yes, No };
  std::shared_ptr<Connection> connection_;
  std::uint64_t id_;
  ULONG refs_ = 1;
  std::uint64_t remoteRefs_ = 1;
  Dispatch dispatch_;
};

}  // namespace ole
