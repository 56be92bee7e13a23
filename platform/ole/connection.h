// One end of a connection to another process of the object runtime: frames
// in and out, synchronous calls, and the two tables of remote references.
//
// Exports: our objects the peer holds references to. The table keeps one
// local reference per object and counts the peer's references; the object
// is released when the peer gives the last one back or the connection
// closes (so a peer that dies cannot keep our objects alive).
//
// Proxies: the peer's objects we hold, one proxy per remote object. A
// proxy counts its local references and the remote references it stands
// for; its last Release gives all of those back in one Release message.
// When the connection closes, proxies stay valid but answer
// RPC_E_DISCONNECTED.
//
// Calls are synchronous. While one waits for its reply, or for the socket
// to take a frame, the process's connections keep being served (inbound
// calls, replies to outer calls, releases): a call that comes back to this
// process, or a peer that is itself blocked sending, cannot deadlock it,
// and both ends can live in one process (the unit tests do that). What the
// window system registered (waiting.h) is served too, and no wait lasts
// longer than CallTimeout().
//
// A connection closes when the peer closes its end, when it sends bytes
// that are not a valid message (nothing is done to resynchronise), or when
// neither side holds a reference to the other's objects any more.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ole/interfaces.h"
#include "platform/ole/sys_io.h"
#include "platform/ole/wire/messages.h"
#include "platform/ole/wire/object_refs.h"

namespace ole {

class RemoteObjectProxy;

struct ClassObjectToPublish {
  CLSID clsid;
  std::string progId;
  IUnknown* classObject;
};

class Connection final : public std::enable_shared_from_this<Connection>,
                         private wire::ObjectExporter,
                         private wire::ObjectImporter {
 public:
  // Client: the end that started the server and receives its publication.
  enum class Side { Client, Server };

  // Takes over a connected stream socket (made non-blocking) and adds the
  // connection to the process's open connections.
  static std::shared_ptr<Connection> Open(sys::UniqueFd fd, Side side);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool IsOpen() const { return open_; }
  int Fd() const { return fd_.Get(); }
  Side GetSide() const { return side_; }
  // Why the connection closed; empty while it is open.
  const std::string& CloseReason() const { return closeReason_; }
  std::size_t ExportCount() const { return exports_.size(); }
  std::size_t ProxyCount() const { return proxies_.size(); }

  // Server: sends the class objects, each exported with one reference.
  // S_FALSE when already done or closed.
  HRESULT Publish(const std::vector<ClassObjectToPublish>& classes);

  // Client: waits, serving the process's connections meanwhile, for the
  // server's publication. RPC_E_DISCONNECTED when the connection closes
  // first, RPC_E_TIMEOUT when the deadline passes.
  HRESULT WaitForPublication(const sys::Deadline& deadline);
  // Client: asks the published class object of `clsid` for one object.
  // CLASS_E_CLASSNOTAVAILABLE when the server did not publish the class.
  HRESULT CreateInstance(REFCLSID clsid, REFIID riid, void** ppv, const sys::Deadline& deadline);
  // Client: gives the published class objects back; with no other
  // reference left either way, that closes the connection.
  void ReleasePublishedClasses();
  // Client: the server process, reaped when the connection closes, and the
  // ProgID it serves, for messages.
  void SetServer(pid_t pid, std::string progId);

  // Reads what the socket has, then serves every complete message.
  void OnReadable();
  // Writes what is queued for the peer, as far as the socket takes it.
  void Flush();
  bool HasQueuedOutput() const { return outboundStart_ < outbound_.size(); }
  // Serves complete messages already read; true when there were any.
  bool ServeBuffered();
  void Close(std::string reason);

  // For proxies. Each fails with RPC_E_DISCONNECTED once closed, and with
  // RPC_E_TIMEOUT when no answer comes within CallTimeout() (waiting.h):
  // the server is then ended, process group and all, and LastCallError()
  // (call_error.h) names it and the member that did not answer.
  HRESULT RemoteQueryInterface(std::uint64_t object, REFIID iid);
  HRESULT RemoteGetIDsOfNames(std::uint64_t object, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                              DISPID* dispids);
  HRESULT RemoteInvoke(std::uint64_t object, DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
  void ProxyGone(RemoteObjectProxy* proxy);

 private:
  struct ExportEntry {
    IUnknown* object;
    std::uint64_t peerRefs;
  };
  struct PendingCall {
    explicit PendingCall(wire::MessageType replyType) : expect(replyType) {}
    wire::MessageType expect;
    std::size_t expectCount = 0;  // GetIDsOfNames: names asked for
    bool expectResult = false;    // Invoke: a result was asked for
    IID iid{};                    // CreateInstance: the interface asked for
    bool done = false;
    wire::Message reply;
    RemoteObjectProxy* object = nullptr;  // CreateInstance: the new proxy (owned)
  };
  struct PublishedClass {
    CLSID clsid;
    RemoteObjectProxy* classObject;  // owned
  };

  Connection(sys::UniqueFd fd, Side side);

  // wire::ObjectExporter / wire::ObjectImporter
  wire::ObjectRef Export(IUnknown* object) override;
  IUnknown* ImportUnknown(const wire::ObjectRef& ref) override;
  IDispatch* ImportDispatch(const wire::ObjectRef& ref) override;

  std::uint64_t ExportLocal(IUnknown* object);
  void DropPeerReferences(std::uint64_t id, std::uint64_t count);
  RemoteObjectProxy* ImportProxy(std::uint64_t id, bool isDispatch);
  IUnknown* LocalObject(std::uint64_t id);  // our exported object; BadMessage if unknown

  HRESULT Encode(const wire::Message& message, std::vector<std::uint8_t>* frame);
  HRESULT SendFrame(const std::vector<std::uint8_t>& frame, const sys::Deadline& deadline);
  HRESULT Post(wire::Message message);
  HRESULT Call(wire::Message request, PendingCall& pending, const sys::Deadline& deadline);
  void Reply(std::uint32_t callId, wire::Body body);
  void CloseIfIdle();
  // Closes the connection to a peer that did not answer in time, and ends
  // the server behind it: a late reply could not be told from a bad one,
  // and a hung server must not stay.
  void Abandon(std::string reason);
  // The RPC_E_TIMEOUT of a call through a proxy, told in words.
  HRESULT TimedOut(const std::string& member);

  bool ReadAvailable();
  void Handle(wire::Message message);
  void HandleReply(wire::Message message);
  void HandlePublish(wire::Publish& publish);
  void HandleRelease(const wire::Release& release);
  void ServeCreateInstance(std::uint32_t callId, const wire::CreateInstance& request);
  void ServeQueryInterface(std::uint32_t callId, const wire::QueryInterface& request);
  void ServeGetIDsOfNames(std::uint32_t callId, const wire::GetIDsOfNames& request);
  void ServeInvoke(std::uint32_t callId, wire::Invoke& request);

  sys::UniqueFd fd_;
  Side side_;
  bool open_ = true;
  std::string closeReason_;
  pid_t serverPid_ = -1;
  std::string serverProgId_;

  std::vector<std::uint8_t> inbound_;
  std::size_t inboundStart_ = 0;  // bytes before this are handled
  // Frames queue up whole and leave in order, so a frame sent while
  // another is half written (from a call served meanwhile) goes after it.
  std::vector<std::uint8_t> outbound_;
  std::size_t outboundStart_ = 0;  // bytes before this are written
  std::uint64_t queuedTotal_ = 0;
  std::uint64_t writtenTotal_ = 0;

  std::uint32_t lastCallId_ = 0;
  std::unordered_map<std::uint32_t, PendingCall*> pending_;

  std::unordered_map<std::uint64_t, ExportEntry> exports_;
  std::unordered_map<IUnknown*, std::uint64_t> exportIds_;
  std::uint64_t lastExportId_ = 0;
  std::vector<std::uint64_t>* exportLog_ = nullptr;  // exports of the frame being encoded

  std::unordered_map<std::uint64_t, RemoteObjectProxy*> proxies_;
  bool published_ = false;
  std::vector<PublishedClass> publishedClasses_;
};

}  // namespace ole
