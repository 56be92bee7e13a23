/*
 * Lets a process started for activation take over the connection named in its environment, publish
 * its registered classes over it, and serve it together with the connections to servers it
 * started. The environment is read once, on first use. After that the shared state keeps only a
 * weak reference, so these functions see null once the connection is gone.
 */
#include "platform/ole/server.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/ole/activation.h"
#include "platform/ole/connection.h"
#include "platform/ole/connection_set.h"
#include "platform/ole/local_server.h"
#include "platform/ole/server_process.h"

namespace ole {

namespace {

// looked marks that the environment was read. started stays true even after the connection closes.
struct Activation {
  bool looked = false;
  std::weak_ptr<Connection> connection;
  bool started = false;
};

Activation& State() {
  static Activation state;
  return state;
}

// A descriptor number that names an open stream socket.
int ActivationFd(const char* text) {
  // "12" names descriptor 12 only when it is an open stream socket. An empty string, "12x", "-1"
  // or a datagram socket gives -1.
  if (!text || !*text) return -1;
  char* end = nullptr;
  errno = 0;
  long fd = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || fd < 0 || fd > INT_MAX) return -1;
  struct stat st;
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return -1;
  return static_cast<int>(fd);
}

// Takes the activation connection over, once.
std::shared_ptr<Connection> ActivationConnection() {
  Activation& state = State();
  if (!state.looked) {
    state.looked = true;
    int fd = ActivationFd(std::getenv(kActivationFdVariable));
    // Our own children must not take the variable, or the descriptor, for theirs.
    ::unsetenv(kActivationFdVariable);
    if (fd >= 0) {
      sys::SetCloseOnExec(fd, true);
      state.connection = Connection::Open(sys::UniqueFd(fd), Connection::Side::Server);
      state.started = true;
    }
  }
  return state.connection.lock();
}

}  // namespace

bool StartedForActivation() {
  ActivationConnection();
  return State().started;
}

HRESULT PublishRunningClasses() {
  auto connection = ActivationConnection();
  if (!connection || !connection->IsOpen()) return S_FALSE;
  std::vector<ClassObjectToPublish> classes;
  ForEachRunningClass([&](const RunningClass& c) { classes.push_back({c.clsid, c.progId, c.classObject}); });
  return connection->Publish(classes);
}

std::vector<int> ConnectionFds() {
  // Reaping comes first, so pidfds that reaping has closed are not handed out.
  ReapExitedServers();
  std::vector<int> fds;
  for (const auto& c : connections::Snapshot()) fds.push_back(c->Fd());
  for (int fd : UnreapedServerFds()) fds.push_back(fd);
  return fds;
}

void OnConnectionReadable(int fd) {
  if (auto connection = connections::FindByFd(fd)) {
    connection->OnReadable();
    return;
  }
  // Any other descriptor is taken to be the pidfd of a server.
  ReapExitedServers();  // a server we started has exited
}

void ServeUntilIdle(std::function<bool()> stop) {
  while (!(stop && stop()) && connections::Count() > 0) {
    if (!connections::PumpOnce(sys::Deadline::Never())) return;
  }
}

std::size_t OpenConnectionCount() { return connections::Count(); }

}  // namespace ole
