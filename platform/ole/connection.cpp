/*
 * One end of a socket that carries framed messages between processes of the object runtime.
 * Outgoing messages are encoded against the export table, queued whole in outbound_ and written by
 * Flush. SendFrame and Call pump all the process's connections until their bytes are written or
 * their reply arrives, so inbound frames are served in nested fashion meanwhile. ServeBuffered
 * decodes each complete frame in inbound_ and sends it to a reply handler, a publication or
 * release, or a Serve method that calls a local object and replies.
 */
#include "platform/ole/connection.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/ole/bstr.h"
#include "platform/ole/call_error.h"
#include "platform/ole/connection_set.h"
#include "platform/ole/guid.h"
#include "platform/ole/remote_proxy.h"
#include "platform/ole/server_process.h"
#include "platform/ole/variant.h"
#include "platform/ole/waiting.h"
#include "platform/ole/wire/codec.h"

namespace ole {

namespace {

// Size of each read, and also how many handled bytes must build up before the front of a buffer is
// erased.
constexpr std::size_t kReadChunk = 64 * 1024;
// Serving a message may wait, and waiting serves more messages. A peer
// that keeps sending without reading our replies would make that nest
// without end; past this depth its connection is closed.
constexpr int kMaxServeDepth = 64;
// One counter for the whole process, because nested serving moves across connections through
// PumpOnce.
int g_serveDepth = 0;

struct ServeDepth {
  // Counts one level for as long as a frame is being handled. The destructor restores the count
  // even when handling throws.
  ServeDepth() { ++g_serveDepth; }
  ~ServeDepth() { --g_serveDepth; }
  ServeDepth(const ServeDepth&) = delete;
  ServeDepth& operator=(const ServeDepth&) = delete;
};

// Reads errno when called, so it has to run before anything else can change errno.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Keeps an object alive while we call it: a release that arrives during
// the call may drop the table's reference.
class Held {
 public:
  explicit Held(IUnknown* object) : object_(object) { object_->AddRef(); }
  ~Held() { object_->Release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  IUnknown* get() const { return object_; }

 private:
  IUnknown* object_;
};

// Our objects' code must not throw into the runtime's loop; if it does,
// the caller gets E_UNEXPECTED.
template <typename F>
HRESULT CallObject(const char* what, F&& call) {
  try {
    return call();
  } catch (...) {
    std::fprintf(stderr, "tabrelo: an object's %s threw an exception; the caller gets E_UNEXPECTED\n", what);
    return E_UNEXPECTED;
  }
}

// Returns an IDispatch with a reference added, which the caller releases, or null when the object
// does not have that interface.
IDispatch* AsDispatch(IUnknown* object) {
  void* p = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, &p))) return nullptr;
  return static_cast<IDispatch*>(p);
}

// How a member is named when it does not answer: the client knows only
// its DISPID.
std::string DispidText(DISPID dispid) {
  char text[24];
  // For example, dispid -3 prints as DISPID 0xFFFFFFFD. The 17 characters and the terminator fit
  // in 24 bytes.
  std::snprintf(text, sizeof text, "DISPID 0x%08X", static_cast<unsigned>(dispid));
  return text;
}

// Reads the texts out of the BSTRs without taking them. The BSTRs stay with info, which
// FreeExceptionStrings frees afterwards.
wire::ExceptionInfo TakeExceptionInfo(EXCEPINFO& info) {
  wire::ExceptionInfo e;
  e.code = info.wCode;
  e.source = BstrView(info.bstrSource);
  e.description = BstrView(info.bstrDescription);
  e.helpFile = BstrView(info.bstrHelpFile);
  e.helpContext = info.dwHelpContext;
  e.scode = info.scode;
  return e;
}

void FreeExceptionStrings(EXCEPINFO& info) {
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // The fields are nulled so that a second call frees nothing.
  info.bstrSource = info.bstrDescription = info.bstrHelpFile = nullptr;
}

}  // namespace

// ---- life cycle

std::shared_ptr<Connection> Connection::Open(sys::UniqueFd fd, Side side) {
  sys::SetNonBlocking(fd.Get());
  // Built with new because the constructor is private. Registration needs the shared owner to
  // exist first.
  std::shared_ptr<Connection> connection(new Connection(std::move(fd), side));
  connections::Add(connection);
  return connection;
}

Connection::Connection(sys::UniqueFd fd, Side side) : fd_(std::move(fd)), side_(side) {}

Connection::~Connection() = default;

void Connection::Close(std::string reason) {
  if (!open_) return;
  // Keeps this object alive through Close, because removing it from the process's set or releasing
  // objects may drop its last shared owner.
  auto self = shared_from_this();
  // Cleared first, so any reentrant call during the releases below sees a closed connection and
  // returns early.
  open_ = false;
  closeReason_ = std::move(reason);
  fd_.Reset();
  inbound_.clear();
  inboundStart_ = 0;
  outbound_.clear();
  outboundStart_ = 0;
  pending_.clear();  // their waiters see the connection closed
  connections::Remove(this);
  // serverPid_ is reset to -1, so the process goes to ReapLater at most once.
  if (serverPid_ > 0) ReapLater(std::exchange(serverPid_, -1), serverProgId_);
  // The tables are consistent before any object runs code of its own.
  auto exports = std::move(exports_);
  // A moved-from map is valid but may not be empty. clear makes sure it is empty before any object
  // runs code.
  exports_.clear();
  exportIds_.clear();
  auto published = std::move(publishedClasses_);
  publishedClasses_.clear();
  // Each export holds exactly one local reference, however many references the peer has.
  for (auto& [id, e] : exports) e.object->Release();
  for (auto& c : published) c.classObject->Release();
}

void Connection::CloseIfIdle() {
  // Idle means no exported object, no proxy and no call still waiting for its reply.
  if (open_ && exports_.empty() && proxies_.empty() && pending_.empty())
    Close("neither side holds a reference any more");
}

void Connection::SetServer(pid_t pid, std::string progId) {
  serverProgId_ = std::move(progId);
  // If the connection has already closed, the process goes to ReapLater now, because Close will
  // not see it.
  if (open_)
    serverPid_ = pid;
  else
    ReapLater(pid, serverProgId_);
}

void Connection::Abandon(std::string reason) {
  // The pid is taken before Close, so Close does not pass it to ReapLater. StopServer then ends it
  // with a zero wait.
  const pid_t pid = std::exchange(serverPid_, -1);
  Close(std::move(reason));
  if (pid > 0) StopServer(pid, std::chrono::milliseconds(0));
}

HRESULT Connection::TimedOut(const std::string& member) {
  const auto ms = CallTimeout().count();
  // For example, 30000 ms reads as "30 s" and 1500 ms reads as "1500 ms".
  const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  const std::string server = serverProgId_.empty() ? std::string("the peer") : "\"" + serverProgId_ + "\"";
  SetCallError(server + " did not answer " + member + " within " + limit + "; its processes were ended");
  return RPC_E_TIMEOUT;
}

// ---- references

wire::ObjectRef Connection::Export(IUnknown* object) {
  // The peer's own object going back to it.
  if (auto* proxy = dynamic_cast<RemoteObjectProxy*>(object); proxy && proxy->Owner() == this)
    return {wire::RefOwner::Receiver, proxy->Id()};
  // Every other object, including proxies of other connections, is exported as ours with one more
  // peer reference.
  return {wire::RefOwner::Sender, ExportLocal(object)};
}

std::uint64_t Connection::ExportLocal(IUnknown* object) {
  std::uint64_t id;
  // An object that was exported before keeps its id, and its peer count goes up by one for each
  // reference sent.
  if (auto it = exportIds_.find(object); it != exportIds_.end()) {
    id = it->second;
    ++exports_.at(id).peerRefs;
  } else {
    id = ++lastExportId_;  // never reused, so a stale id cannot name a new object
    // One local reference per exported object, however many times it is sent.
    object->AddRef();
    exports_.emplace(id, ExportEntry{object, 1});
    exportIds_.emplace(object, id);
  }
  // Recorded so that Encode can give the reference back if the frame is never sent.
  if (exportLog_) exportLog_->push_back(id);
  return id;
}

void Connection::DropPeerReferences(std::uint64_t id, std::uint64_t count) {
  auto it = exports_.find(id);
  if (it == exports_.end()) return;
  // peerRefs is unsigned. HandleRelease checks the count first, and the rollbacks drop only
  // references that a frame added, so this does not wrap.
  it->second.peerRefs -= count;
  if (it->second.peerRefs > 0) return;
  IUnknown* object = it->second.object;
  // Both maps are erased before Release, so any code the object runs while being released finds
  // the tables consistent.
  exports_.erase(it);
  exportIds_.erase(object);
  object->Release();
}

IUnknown* Connection::LocalObject(std::uint64_t id) {
  auto it = exports_.find(id);
  // ServeBuffered catches this exception and closes the connection.
  if (it == exports_.end()) throw wire::BadMessage("names an object of ours it holds no reference to");
  return it->second.object;
}

RemoteObjectProxy* Connection::ImportProxy(std::uint64_t id, bool isDispatch) {
  if (auto it = proxies_.find(id); it != proxies_.end()) {
    RemoteObjectProxy* proxy = it->second;
    proxy->AddRef();
    // An existing proxy gains a local reference for the caller and counts one more reference that
    // it must give back to the peer.
    proxy->AddRemoteReference();
    // A reference that arrives as VT_DISPATCH upgrades a proxy first seen as a plain IUnknown.
    if (isDispatch) proxy->MarkDispatch();
    return proxy;
  }
  // The new proxy is given a shared owner of this connection, and later imports of the same id
  // find it in proxies_.
  auto* proxy = new RemoteObjectProxy(shared_from_this(), id, isDispatch);
  proxies_.emplace(id, proxy);
  return proxy;
}

IUnknown* Connection::ImportUnknown(const wire::ObjectRef& ref) {
  // Sender means the peer's object, which becomes a proxy. Receiver means one of our own objects
  // coming back; the caller gets the object itself with a reference added.
  if (ref.owner == wire::RefOwner::Sender) return static_cast<IUnknown*>(ImportProxy(ref.id, false));
  IUnknown* object = LocalObject(ref.id);
  object->AddRef();
  return object;
}

IDispatch* Connection::ImportDispatch(const wire::ObjectRef& ref) {
  if (ref.owner == wire::RefOwner::Sender) return ImportProxy(ref.id, true);
  // AsDispatch adds the reference that the caller receives.
  IDispatch* dispatch = AsDispatch(LocalObject(ref.id));
  if (!dispatch) throw wire::BadMessage("VT_DISPATCH for an object of ours that is no IDispatch");
  return dispatch;
}

void Connection::ProxyGone(RemoteObjectProxy* proxy) {
  auto self = shared_from_this();
  // The entry is erased only while it still maps the id to this very proxy.
  if (auto it = proxies_.find(proxy->Id()); it != proxies_.end() && it->second == proxy) proxies_.erase(it);
  if (!open_) return;
  // References are given back in chunks that fit the 32-bit count of a Release message. For
  // example, 5,000,000,000 references go as 4294967295 and then 705032705. The loop stops if a
  // Post closes the connection.
  for (std::uint64_t left = proxy->RemoteReferences(); left > 0 && open_;) {
    auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, std::numeric_limits<std::uint32_t>::max()));
    left -= count;
    Post(wire::Message{0, wire::Release{proxy->Id(), count}});
  }
  // Giving back the last proxy may leave nothing held on either side.
  CloseIfIdle();
}

// ---- sending

HRESULT Connection::Encode(const wire::Message& message, std::vector<std::uint8_t>* frame) {
  std::vector<std::uint64_t> log;
  // exportLog_ points at a local list only while this encoding runs, so ExportLocal records
  // exactly the ids this frame adds.
  exportLog_ = &log;
  HRESULT hr = wire::EncodeFrame(message, *this, frame);
  exportLog_ = nullptr;
  if (FAILED(hr))  // the peer never sees these references
    for (std::uint64_t id : log) DropPeerReferences(id, 1);
  return hr;
}

HRESULT Connection::SendFrame(const std::vector<std::uint8_t>& frame, const sys::Deadline& deadline) {
  if (!open_) return RPC_E_DISCONNECTED;
  auto self = shared_from_this();
  // Frames are appended whole to the queue.
  outbound_.insert(outbound_.end(), frame.begin(), frame.end());
  queuedTotal_ += frame.size();
  // end is a running byte total, not an index into the queue, so it still marks this frame's last
  // byte after earlier bytes are erased from the queue.
  const std::uint64_t end = queuedTotal_;
  // While the socket is full, serve what comes in (the peer may be
  // blocked sending to us, or be the other end in this very process).
  for (;;) {
    Flush();
    if (!open_) return RPC_E_DISCONNECTED;
    if (writtenTotal_ >= end) return S_OK;
    if (deadline.Expired()) {
      Abandon("timed out sending");
      return RPC_E_TIMEOUT;
    }
    // PumpOnce returning false means waiting itself failed, and errno says why.
    if (!connections::PumpOnce(deadline)) {
      Close(ErrnoText("cannot wait to send"));
      return RPC_E_DISCONNECTED;
    }
  }
}

void Connection::Flush() {
  while (open_ && outboundStart_ < outbound_.size()) {
    ssize_t n = sys::Send(fd_.Get(), outbound_.data() + outboundStart_, outbound_.size() - outboundStart_);
    if (n > 0) {
      outboundStart_ += static_cast<std::size_t>(n);
      writtenTotal_ += static_cast<std::uint64_t>(n);
      continue;
    }
    // A full socket is not an error; the rest stays queued.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Close(n == 0 ? std::string("send made no progress") : ErrnoText("cannot send"));
    return;
  }
  // A fully written queue is reset. A partly written one is compacted only once 64 KiB are
  // written, so the remainder is not moved after every small write.
  if (outboundStart_ == outbound_.size()) {
    outbound_.clear();
    outboundStart_ = 0;
  } else if (outboundStart_ >= kReadChunk) {
    outbound_.erase(outbound_.begin(), outbound_.begin() + static_cast<std::ptrdiff_t>(outboundStart_));
    outboundStart_ = 0;
  }
}

HRESULT Connection::Post(wire::Message message) {
  // Post is for messages that get no reply; they carry call id 0.
  if (!open_) return RPC_E_DISCONNECTED;
  std::vector<std::uint8_t> frame;
  HRESULT hr = Encode(message, &frame);
  if (FAILED(hr)) return hr;
  return SendFrame(frame, CallDeadline());
}

void Connection::Reply(std::uint32_t callId, wire::Body body) {
  if (!open_) return;
  wire::Message message{callId, std::move(body)};
  std::vector<std::uint8_t> frame;
  HRESULT hr = Encode(message, &frame);
  if (FAILED(hr)) {
    // Only an Invoke reply can hold what cannot be sent (a result of a type
    // that does not cross, texts too big): the caller gets the reason.
    auto* invoke = std::get_if<wire::InvokeReply>(&message.body);
    if (!invoke) {
      Close("cannot encode a reply");
      return;
    }
    // The fallback reply keeps a result when one was asked for, because the peer's HandleReply
    // rejects a reply whose result presence does not match the call.
    bool wanted = invoke->result.has_value();
    *invoke = wire::InvokeReply{hr, std::nullopt, std::nullopt, 0};
    if (wanted) invoke->result.emplace();
    if (FAILED(Encode(message, &frame))) {
      Close("cannot encode a reply");
      return;
    }
  }
  SendFrame(frame, CallDeadline());
}

HRESULT Connection::Call(wire::Message request, PendingCall& pending, const sys::Deadline& deadline) {
  // Cleared first, so LastCallError describes only this call.
  ClearCallError();
  if (!open_) return RPC_E_DISCONNECTED;
  auto self = shared_from_this();
  // Ids skip 0, which marks messages that get no reply. After the counter wraps past 2^32, ids
  // still waiting for a reply are skipped too.
  do {
    ++lastCallId_;
  } while (lastCallId_ == 0 || pending_.count(lastCallId_));
  const std::uint32_t id = lastCallId_;
  request.callId = id;
  std::vector<std::uint8_t> frame;
  HRESULT hr = Encode(request, &frame);
  if (FAILED(hr)) return hr;
  // Registered after encoding succeeds but before sending, because the reply can arrive while
  // SendFrame pumps.
  pending_[id] = &pending;
  hr = SendFrame(frame, deadline);
  if (FAILED(hr)) {
    pending_.erase(id);
    return hr;
  }
  // Inbound calls, on this connection or any other, are served while we
  // wait: a call that comes back to us cannot deadlock.
  while (!pending.done) {
    if (!open_) return RPC_E_DISCONNECTED;
    if (deadline.Expired()) {
      // pending_ points at the caller's PendingCall, so the entry must go before this function
      // returns.
      pending_.erase(id);
      Abandon("no reply in time");
      return RPC_E_TIMEOUT;
    }
    if (!connections::PumpOnce(deadline)) {
      pending_.erase(id);
      Close(ErrnoText("cannot wait for the reply"));
      return RPC_E_DISCONNECTED;
    }
  }
  return S_OK;
}

// ---- receiving

bool Connection::ReadAvailable() {
  if (!open_) return false;
  // The handled front is dropped when all of it is handled or when it reaches 64 KiB. For example,
  // with 70,000 handled bytes out of 80,000, the first 70,000 are erased and 10,000 remain.
  if (inboundStart_ > 0 && (inboundStart_ == inbound_.size() || inboundStart_ >= kReadChunk)) {
    inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(inboundStart_));
    inboundStart_ = 0;
  }
  const std::size_t before = inbound_.size();
  // The buffer grows by a full chunk to read into, then shrinks to the bytes that actually
  // arrived.
  inbound_.resize(before + kReadChunk);
  ssize_t n = sys::Read(fd_.Get(), inbound_.data() + before, kReadChunk);
  inbound_.resize(before + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n > 0) return true;
  // Having nothing to read right now is not a failure.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  // A read of 0 bytes is the end of the stream.
  Close(n == 0 ? std::string("the peer closed the connection") : ErrnoText("cannot read"));
  return false;
}

void Connection::OnReadable() {
  auto self = shared_from_this();
  if (ReadAvailable()) ServeBuffered();
}

bool Connection::ServeBuffered() {
  auto self = shared_from_this();
  bool served = false;
  try {
    while (open_) {
      std::span<const std::uint8_t> buffered(inbound_.data() + inboundStart_, inbound_.size() - inboundStart_);
      auto size = wire::FrameSize(buffered);
      // Stops and waits for more bytes when the frame size is not yet known or is larger than what
      // is buffered.
      if (!size || *size > buffered.size()) break;
      // A copy: serving it may read more into the buffer.
      std::vector<std::uint8_t> frame(buffered.begin(), buffered.begin() + static_cast<std::ptrdiff_t>(*size));
      // Moved forward before handling, so a nested ServeBuffered does not serve the same frame
      // again.
      inboundStart_ += *size;
      served = true;
      // The frame is already taken from the buffer, so closing here drops it unserved.
      if (g_serveDepth >= kMaxServeDepth) {
        Close("messages nested more than 64 deep (the peer does not read its replies)");
        break;
      }
      ServeDepth depth;
      Handle(wire::DecodeFrame(frame, *this));
    }
  } catch (const wire::BadMessage& e) {
    std::fprintf(stderr, "tabrelo: closing a connection: bad message from the peer: %s\n", e.what());
    Close(std::string("bad message from the peer: ") + e.what());
  }
  return served;
}

void Connection::Handle(wire::Message message) {
  const wire::MessageType type = wire::TypeOf(message.body);
  if (wire::IsReply(type)) return HandleReply(std::move(message));
  switch (type) {
    case wire::MessageType::Publish:
      return HandlePublish(std::get<wire::Publish>(message.body));
    case wire::MessageType::Release:
      return HandleRelease(std::get<wire::Release>(message.body));
    case wire::MessageType::CreateInstance:
      return ServeCreateInstance(message.callId, std::get<wire::CreateInstance>(message.body));
    case wire::MessageType::QueryInterface:
      return ServeQueryInterface(message.callId, std::get<wire::QueryInterface>(message.body));
    case wire::MessageType::GetIDsOfNames:
      return ServeGetIDsOfNames(message.callId, std::get<wire::GetIDsOfNames>(message.body));
    case wire::MessageType::Invoke:
      return ServeInvoke(message.callId, std::get<wire::Invoke>(message.body));
    default:
      throw wire::BadMessage("unexpected message type");
  }
}

void Connection::HandleReply(wire::Message message) {
  auto it = pending_.find(message.callId);
  // A reply whose id is not waiting in pending_ is a protocol error.
  if (it == pending_.end()) throw wire::BadMessage("reply to no call of ours");
  PendingCall& pending = *it->second;
  if (wire::TypeOf(message.body) != pending.expect) throw wire::BadMessage("reply of the wrong kind");
  if (auto* names = std::get_if<wire::GetIDsOfNamesReply>(&message.body);
      names && names->dispids.size() != pending.expectCount)
    throw wire::BadMessage("dispids do not match the names asked for");
  if (auto* invoke = std::get_if<wire::InvokeReply>(&message.body);
      invoke && invoke->result.has_value() != pending.expectResult)
    throw wire::BadMessage("result does not match the call");
  // The proxy is made at receipt, so the reference the reply carries enters the proxy table at
  // once. The caller finds it in pending.object.
  if (auto* created = std::get_if<wire::CreateInstanceReply>(&message.body); created && SUCCEEDED(created->hr))
    pending.object = ImportProxy(created->object, pending.iid == IID_IDispatch);
  // Erased before done is set. Call's loop then sees done and returns S_OK, with the reply in
  // pending.
  pending_.erase(it);
  pending.reply = std::move(message);
  pending.done = true;
}

void Connection::HandlePublish(wire::Publish& publish) {
  // Only a client accepts a publication, and only one.
  if (side_ != Side::Client || published_) throw wire::BadMessage("publication the client did not expect");
  published_ = true;
  for (const auto& c : publish.classes)
    publishedClasses_.push_back(PublishedClass{c.clsid, ImportProxy(c.classObject, false)});
}

void Connection::HandleRelease(const wire::Release& release) {
  auto it = exports_.find(release.object);
  if (it == exports_.end() || release.count > it->second.peerRefs)
    throw wire::BadMessage("gives back references it does not hold");
  DropPeerReferences(release.object, release.count);
  CloseIfIdle();
}

void Connection::ServeCreateInstance(std::uint32_t callId, const wire::CreateInstance& request) {
  // Held keeps the class object alive even if a release arrives while CreateInstance runs.
  Held classObject(LocalObject(request.classObject));
  IUnknown* object = nullptr;
  void* factory = nullptr;
  HRESULT hr = classObject.get()->QueryInterface(IID_IClassFactory, &factory);
  if (SUCCEEDED(hr)) {
    auto* f = static_cast<IClassFactory*>(factory);
    hr = CallObject("CreateInstance",
                    [&] { return f->CreateInstance(nullptr, request.iid, reinterpret_cast<void**>(&object)); });
    f->Release();
    // A factory that reports success without giving an object is answered with E_UNEXPECTED.
    if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
  }
  wire::CreateInstanceReply reply{hr, 0};
  // On a closed connection nothing is exported, and Reply sends nothing.
  if (SUCCEEDED(hr) && open_) reply.object = ExportLocal(object);
  if (object) object->Release();  // the export table has its own reference
  Reply(callId, reply);
}

void Connection::ServeQueryInterface(std::uint32_t callId, const wire::QueryInterface& request) {
  Held object(LocalObject(request.object));
  void* p = nullptr;
  HRESULT hr = CallObject("QueryInterface", [&] { return object.get()->QueryInterface(request.iid, &p); });
  // Only the outcome crosses. The interface found is released at once, and the peer keeps using
  // the same object id.
  if (SUCCEEDED(hr) && p) static_cast<IUnknown*>(p)->Release();
  Reply(callId, wire::QueryInterfaceReply{hr});
}

void Connection::ServeGetIDsOfNames(std::uint32_t callId, const wire::GetIDsOfNames& request) {
  Held object(LocalObject(request.object));
  // Copied because GetIDsOfNames takes non-const LPOLESTR pointers into the names.
  std::vector<std::string> names = request.names;
  std::vector<LPOLESTR> pointers;
  for (auto& n : names) pointers.push_back(n.data());
  // Prefilled, so names the object does not set go back as DISPID_UNKNOWN.
  std::vector<DISPID> dispids(names.size(), DISPID_UNKNOWN);
  HRESULT hr = E_NOINTERFACE;
  if (IDispatch* dispatch = AsDispatch(object.get())) {
    hr = CallObject("GetIDsOfNames", [&] {
      return dispatch->GetIDsOfNames(request.riid, pointers.data(), static_cast<UINT>(pointers.size()), request.lcid,
                                     dispids.data());
    });
    dispatch->Release();
  }
  Reply(callId, wire::GetIDsOfNamesReply{hr, std::move(dispids)});
}

void Connection::ServeInvoke(std::uint32_t callId, wire::Invoke& request) {
  Held object(LocalObject(request.object));
  wire::InvokeReply reply{E_NOINTERFACE, std::nullopt, std::nullopt, 0};
  if (request.wantResult) reply.result.emplace();
  if (IDispatch* dispatch = AsDispatch(object.get())) {
    // DISPPARAMS points into request's own vectors, which outlive the call.
    DISPPARAMS params{request.args.data(), request.namedArgs.data(), static_cast<UINT>(request.args.size()),
                      static_cast<UINT>(request.namedArgs.size())};
    EXCEPINFO info{};
    UINT argErr = 0;
    VARIANT* result = reply.result ? &reply.result->value : nullptr;
    reply.hr = CallObject("Invoke", [&] {
      return dispatch->Invoke(request.dispid, request.riid, request.lcid, request.flags, &params, result, &info,
                              &argErr);
    });
    dispatch->Release();
    reply.argErr = argErr;
    // Exception details cross only with DISP_E_EXCEPTION. The strings are freed whatever the
    // outcome.
    if (reply.hr == DISP_E_EXCEPTION) reply.exception = TakeExceptionInfo(info);
    FreeExceptionStrings(info);
  }
  Reply(callId, std::move(reply));
}

// ---- the client's side of activation

HRESULT Connection::Publish(const std::vector<ClassObjectToPublish>& classes) {
  // S_FALSE on the client side, on a closed connection, or after a publication already happened.
  if (side_ != Side::Server || published_ || !open_) return S_FALSE;
  if (classes.size() > wire::kMaxClasses) return E_INVALIDARG;
  for (const auto& c : classes)
    if (!c.classObject) return E_INVALIDARG;
  auto self = shared_from_this();
  // Set before sending, so a nested call that reaches Publish during the send gets S_FALSE.
  published_ = true;
  wire::Publish message;
  std::vector<std::uint64_t> exported;
  for (const auto& c : classes) {
    exported.push_back(ExportLocal(c.classObject));
    message.classes.push_back({c.clsid, c.progId, exported.back()});
  }
  HRESULT hr = Post(wire::Message{0, std::move(message)});
  // On a closed connection Close has already released every export, so only an open connection
  // gives the references back.
  if (FAILED(hr) && open_) {
    for (std::uint64_t id : exported) DropPeerReferences(id, 1);
    published_ = false;
  }
  return hr;
}

HRESULT Connection::WaitForPublication(const sys::Deadline& deadline) {
  auto self = shared_from_this();
  while (!published_) {
    if (!open_) return RPC_E_DISCONNECTED;
    if (deadline.Expired()) return RPC_E_TIMEOUT;
    if (!connections::PumpOnce(deadline)) {
      Close(ErrnoText("cannot wait for the publication"));
      return RPC_E_DISCONNECTED;
    }
  }
  return S_OK;
}

HRESULT Connection::CreateInstance(REFCLSID clsid, REFIID riid, void** ppv, const sys::Deadline& deadline) {
  *ppv = nullptr;
  RemoteObjectProxy* classObject = nullptr;
  // If a CLSID appears more than once, the last match wins.
  for (const auto& c : publishedClasses_)
    if (c.clsid == clsid) classObject = c.classObject;
  if (!classObject) return open_ ? CLASS_E_CLASSNOTAVAILABLE : RPC_E_DISCONNECTED;
  PendingCall pending(wire::MessageType::CreateInstanceReply);
  pending.iid = riid;
  HRESULT hr = Call(wire::Message{0, wire::CreateInstance{classObject->Id(), riid}}, pending, deadline);
  if (FAILED(hr)) return hr;
  const auto& reply = std::get<wire::CreateInstanceReply>(pending.reply.body);
  if (FAILED(reply.hr)) return reply.hr;
  RemoteObjectProxy* proxy = pending.object;
  *ppv = riid == IID_IDispatch ? static_cast<void*>(static_cast<IDispatch*>(proxy))
                               : static_cast<void*>(static_cast<IUnknown*>(proxy));
  return S_OK;
}

void Connection::ReleasePublishedClasses() {
  // Moved out first, so any Close reached through these releases finds an empty list.
  auto published = std::move(publishedClasses_);
  publishedClasses_.clear();
  for (auto& c : published) c.classObject->Release();
}

// ---- calls through proxies

HRESULT Connection::RemoteQueryInterface(std::uint64_t object, REFIID iid) {
  PendingCall pending(wire::MessageType::QueryInterfaceReply);
  HRESULT hr = Call(wire::Message{0, wire::QueryInterface{object, iid}}, pending, CallDeadline());
  if (hr == RPC_E_TIMEOUT) return TimedOut("QueryInterface for " + GuidToString(iid));
  if (FAILED(hr)) return hr;
  return std::get<wire::QueryInterfaceReply>(pending.reply.body).hr;
}

HRESULT Connection::RemoteGetIDsOfNames(std::uint64_t object, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                        DISPID* dispids) {
  if ((count > 0 && (!names || !dispids)) || count > wire::kMaxNames) return E_INVALIDARG;
  wire::GetIDsOfNames request{object, riid, lcid, {}};
  for (UINT i = 0; i < count; ++i) {
    if (!names[i]) return E_INVALIDARG;
    request.names.emplace_back(names[i]);
  }
  PendingCall pending(wire::MessageType::GetIDsOfNamesReply);
  pending.expectCount = count;
  // Only the first name labels a timeout message.
  const std::string member = "GetIDsOfNames for \"" + (count > 0 ? request.names[0] : std::string()) + "\"";
  HRESULT hr = Call(wire::Message{0, std::move(request)}, pending, CallDeadline());
  if (hr == RPC_E_TIMEOUT) return TimedOut(member);
  if (FAILED(hr)) return hr;
  const auto& reply = std::get<wire::GetIDsOfNamesReply>(pending.reply.body);
  for (UINT i = 0; i < count; ++i) dispids[i] = reply.dispids[i];
  return reply.hr;
}

HRESULT Connection::RemoteInvoke(std::uint64_t object, DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                                 DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  // Named arguments may not outnumber the arguments, and both counts stay within what the wire
  // format takes.
  if (!params || (params->cArgs > 0 && !params->rgvarg) || (params->cNamedArgs > 0 && !params->rgdispidNamedArgs) ||
      params->cNamedArgs > params->cArgs || params->cArgs > wire::kMaxArguments)
    return E_INVALIDARG;
  if (!open_) return RPC_E_DISCONNECTED;
  wire::Invoke request{object,
                       dispid,
                       riid,
                       lcid,
                       flags,
                       result != nullptr,
                       wire::VariantList(params->cArgs),
                       std::vector<DISPID>(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs)};
  for (UINT i = 0; i < params->cArgs; ++i) {
    // A failed copy returns its HRESULT before anything is sent.
    HRESULT hr = VariantCopy(&request.args[i], &params->rgvarg[i]);
    if (FAILED(hr)) return hr;
  }
  PendingCall pending(wire::MessageType::InvokeReply);
  pending.expectResult = result != nullptr;
  HRESULT hr = Call(wire::Message{0, std::move(request)}, pending, CallDeadline());
  if (hr == RPC_E_TIMEOUT) return TimedOut(DispidText(dispid));
  if (FAILED(hr)) return hr;
  auto& reply = std::get<wire::InvokeReply>(pending.reply.body);
  if (result && reply.result) {
    *result = reply.result->value;  // the caller owns it now
    // VariantInit empties the reply's copy, so the value has a single owner.
    VariantInit(&reply.result->value);
  }
  if (excepInfo && reply.exception) {
    const auto& e = *reply.exception;
    *excepInfo = EXCEPINFO{};
    excepInfo->wCode = e.code;
    // New BSTRs, which the caller frees.
    excepInfo->bstrSource = BstrFromView(e.source);
    excepInfo->bstrDescription = BstrFromView(e.description);
    excepInfo->bstrHelpFile = BstrFromView(e.helpFile);
    excepInfo->dwHelpContext = e.helpContext;
    excepInfo->scode = e.scode;
  }
  // argErr is written only for the two errors whose meaning is an argument index.
  if (argErr && (reply.hr == DISP_E_TYPEMISMATCH || reply.hr == DISP_E_PARAMNOTFOUND)) *argErr = reply.argErr;
  return reply.hr;
}

}  // namespace ole
