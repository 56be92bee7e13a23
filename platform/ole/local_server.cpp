#include "platform/ole/local_server.h"

#include <chrono>
#include <cstdio>

#include "platform/ole/activation_error.h"
#include "platform/ole/connection.h"
#include "platform/ole/guid.h"
#include "platform/ole/registry.h"
#include "platform/ole/server_process.h"

namespace ole {

namespace {

// How long a started server has to publish its class objects, and then to
// answer the request for an object.
constexpr auto kPublishTimeout = std::chrono::seconds(5);
constexpr auto kCreateTimeout = std::chrono::seconds(5);
// How long a server that closed its connection has to exit on its own.
constexpr auto kExitGrace = std::chrono::seconds(2);

std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

HRESULT LookupProgId(std::string_view progId, CLSID* clsid) {
  HRESULT hr = registry::FindProgId(progId, clsid);
  if (hr == CO_E_CLASSSTRING)
    SetActivationError("\"" + std::string(progId) + "\" is not registered (" + registry::FilePath() + ")");
  return hr;
}

HRESULT CreateLocalServerObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ReapExitedServers();
  if (!(riid == IID_IUnknown || riid == IID_IDispatch)) return E_NOINTERFACE;

  registry::ClassEntry entry;
  HRESULT hr = registry::FindClass(clsid, &entry);
  const std::string cls = GuidToString(clsid);
  if (hr == REGDB_E_CLASSNOTREG || (SUCCEEDED(hr) && entry.localServer32.empty())) {
    SetActivationError("class " + cls + " has no local server registered (" + registry::FilePath() + ")");
    return REGDB_E_CLASSNOTREG;
  }
  if (FAILED(hr)) return hr;

  StartedServer server;
  hr = StartServer(entry.localServer32, &server);
  if (FAILED(hr)) return hr;
  const std::string what = "the server \"" + entry.localServer32 + "\"";
  auto connection = Connection::Open(std::move(server.connection), Connection::Side::Client);

  // Any failure from here on: no connection, no process left behind.
  // A server whose connection is gone gets a moment to exit by itself; one
  // that is still talking is stopped at once.
  auto fail = [&](std::string reason) {
    bool closed = !connection->IsOpen();
    if (hr == RPC_E_DISCONNECTED) reason += " (" + connection->CloseReason() + ")";
    connection->Close(reason);
    std::string how = StopServer(server.pid, closed ? kExitGrace : std::chrono::milliseconds(0));
    SetActivationError(what + " " + reason + "; it " + how);
    return CO_E_SERVER_EXEC_FAILURE;
  };

  hr = connection->WaitForPublication(sys::Deadline::After(kPublishTimeout));
  if (hr == RPC_E_DISCONNECTED) return fail("lost its connection before publishing its classes");
  if (FAILED(hr)) return fail("did not publish its classes within 5 s");

  hr = connection->CreateInstance(clsid, riid, ppv, sys::Deadline::After(kCreateTimeout));
  connection->ReleasePublishedClasses();
  if (hr == CLASS_E_CLASSNOTAVAILABLE) return fail("did not publish class " + cls);
  if (hr == RPC_E_DISCONNECTED) return fail("lost its connection before creating the object");
  if (hr == RPC_E_TIMEOUT) return fail("did not create the object within 5 s");
  if (FAILED(hr)) {
    fail("refused to create the object (" + HresultText(hr) + ")");
    return hr;
  }
  connection->SetServer(server.pid, entry.progId);
  return S_OK;
}

}  // namespace ole
