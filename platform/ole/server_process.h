// Starting a local server process and collecting it afterwards.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/ole/sys_io.h"
#include "platform/ole/types.h"

namespace ole {

// The environment variable that tells a started server which descriptor is
// its end of the connection to the client.
inline constexpr const char* kActivationFdVariable = "TABRELO_ACTIVATION_FD";

struct StartedServer {
  pid_t pid = -1;
  sys::UniqueFd connection;  // our end, close-on-exec
};

// Runs the command line (split by SplitCommandLine; the program an
// absolute path) in a process group of its own, with the other end of a
// new socketpair named in TABRELO_ACTIVATION_FD. Fails, with the reason in LastActivationError(),
// with CO_E_APPNOTFOUND when the program does not exist and
// CO_E_SERVER_EXEC_FAILURE when it cannot be run.
HRESULT StartServer(const std::string& commandLine, StartedServer* started);

// Collects the process now: waits up to `grace` for it to exit, then kills
// its whole process group (StartServer gives each server a group of its
// own), whether it exited or not. Says how the server ended ("exited with
// status 3", "was killed by signal 9").
std::string StopServer(pid_t pid, std::chrono::milliseconds grace);

// Collects the process once it has exited, without waiting for it. An
// exit other than with status 0 goes to stderr, with `name` (the ProgID it
// serves) and the pid, since no caller is left to hear of it.
void ReapLater(pid_t pid, std::string name);

// Descriptors that become readable when a server left to ReapLater exits;
// ReapExitedServers (local_server.h) then collects it.
std::vector<int> UnreapedServerFds();

}  // namespace ole
