/*
 * Forwards a peer object's IDispatch calls over the connection, naming the object by its id.
 * QueryInterface answers IUnknown locally, learns once whether the object is a dispatch object,
 * and hands out this same object for every other interface the peer admits. The last Release tells
 * the connection the proxy is gone, then deletes it.
 */
#include "platform/ole/remote_proxy.h"

#include "platform/ole/connection.h"

namespace ole {

RemoteObjectProxy::RemoteObjectProxy(std::shared_ptr<Connection> connection, std::uint64_t id, bool isDispatch)
    : connection_(std::move(connection)), id_(id), dispatch_(isDispatch ? Dispatch::Yes : Dispatch::Unknown) {}

HRESULT RemoteObjectProxy::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown) {
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  if (dispatch_ == Dispatch::Unknown) {
    HRESULT hr = connection_->RemoteQueryInterface(id_, IID_IDispatch);
    // A lost connection is returned without caching No, so a later query asks the peer again.
    if (hr == RPC_E_DISCONNECTED) return hr;
    dispatch_ = SUCCEEDED(hr) ? Dispatch::Yes : Dispatch::No;
  }
  if (dispatch_ == Dispatch::No) return E_NOINTERFACE;
  // Calls cross only through IDispatch, so any other interface that a
  // dispatch object supports is reached as a dispatch interface: the
  // object's own answer decides, and this proxy serves it.
  if (riid != IID_IDispatch) {
    // This answer is not cached: each query for another interface asks the peer.
    HRESULT hr = connection_->RemoteQueryInterface(id_, riid);
    if (FAILED(hr)) return hr == RPC_E_DISCONNECTED ? hr : E_NOINTERFACE;
  }
  AddRef();
  *ppv = static_cast<IDispatch*>(this);
  return S_OK;
}

ULONG RemoteObjectProxy::AddRef() { return ++refs_; }

ULONG RemoteObjectProxy::Release() {
  ULONG left = --refs_;
  if (left == 0) {
    // Comes before the delete, so the connection drops its record while the pointer still names a
    // live object.
    connection_->ProxyGone(this);
    delete this;
  }
  return left;
}

HRESULT RemoteObjectProxy::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) {
  return connection_->RemoteGetIDsOfNames(id_, riid, names, count, lcid, dispids);
}

HRESULT RemoteObjectProxy::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  return connection_->RemoteInvoke(id_, dispid, riid, lcid, flags, params, result, excepInfo, argErr);
}

}  // namespace ole
