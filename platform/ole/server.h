// The server side of out-of-process activation, for a program started by a
// client through its LocalServer32 command line (the stand-in spreadsheet,
// or Tabrelo itself with /Automation).
//
// A server registers its class objects with CoRegisterClassObject, then
// calls PublishRunningClasses once, then serves requests: with
// ServeUntilIdle when it has no window, or from its GUI loop:
//
//   win::SetExternalSources({ole::ConnectionFds, ole::OnConnectionReadable});
//
// Every CreateInstance request from the client is passed to the published
// class object at the time it arrives, so a multi-use factory serves as many
// objects as it is asked for. Our client asks for exactly one object per
// activation, which makes a server of the multi-instance kind serve one
// object per process.
//
// A connection closes when the peer goes away (its end closes or it sends
// bytes that are not a valid message) or when neither side holds a
// reference to the other's objects any more. Closing releases every
// reference the peer held, so a server whose client is gone is left with
// no connection and ServeUntilIdle returns: the server should then exit.
//
// The runtime is single-threaded: call it from one thread only. While a
// call waits for its reply, inbound calls and releases on every open
// connection of the process are served (the wait is a small event loop),
// so calls that come back to this process cannot deadlock.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/ole/types.h"

namespace ole {

// True when this process was started by a client for activation: the
// environment names a valid connection (TABRELO_ACTIVATION_FD). The first
// call takes the connection over (it is not inherited by our own children).
bool StartedForActivation();

// Sends the running-class table (the CoRegisterClassObject registrations)
// to the client over the activation connection. S_FALSE, and nothing else,
// when there is no activation connection or the classes were already sent.
HRESULT PublishRunningClasses();

// The descriptors of the open connections (the activation connection and
// the connections to servers this process started), for a GUI loop to
// wait on; then OnConnectionReadable serves what arrived on one of them.
std::vector<int> ConnectionFds();
void OnConnectionReadable(int fd);

// Serves all open connections until stop() answers true or no connection
// is left. stop() is asked before waiting and after each wake-up (a served
// message or an interrupted wait).
void ServeUntilIdle(std::function<bool()> stop);

std::size_t OpenConnectionCount();

}  // namespace ole
