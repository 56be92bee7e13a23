#include "platform/ole/connection_set.h"

#include <algorithm>

#include "platform/ole/connection.h"
#include "platform/ole/waiting.h"

namespace ole::connections {

namespace {
// Never destroyed: connections still open at exit must not be torn down
// while the rest of the program's statics are going away.
std::vector<std::shared_ptr<Connection>>& Open() {
  static auto* open = new std::vector<std::shared_ptr<Connection>>;
  return *open;
}
}  // namespace

void Add(std::shared_ptr<Connection> connection) { Open().push_back(std::move(connection)); }

void Remove(const Connection* connection) {
  std::erase_if(Open(), [&](const auto& c) { return c.get() == connection; });
}

std::vector<std::shared_ptr<Connection>> Snapshot() { return Open(); }

std::shared_ptr<Connection> FindByFd(int fd) {
  for (const auto& c : Open())
    if (c->Fd() == fd) return c;
  return nullptr;
}

std::size_t Count() { return Open().size(); }

bool PumpOnce(const sys::Deadline& deadline) {
  auto open = Snapshot();
  if (open.empty()) return true;
  bool served = false;
  for (const auto& c : open) served = c->ServeBuffered() || served;
  if (served) return true;

  // A copy: what it serves may register something else.
  const ServedWhileWaiting window = GetServedWhileWaiting();
  if (window.serve) window.serve();
  std::vector<pollfd> fds;
  for (const auto& c : open) {
    if (!c->IsOpen()) continue;
    short events = POLLIN;
    if (c->HasQueuedOutput()) events |= POLLOUT;
    fds.push_back(pollfd{c->Fd(), events, 0});
  }
  if (fds.empty()) return true;
  const bool watchWindow = window.serve && window.fd >= 0;
  if (watchWindow) fds.push_back(pollfd{window.fd, POLLIN, 0});
  int ready = sys::Poll(fds.data(), fds.size(), deadline);
  if (ready < 0) return false;
  if (ready == 0) return true;  // timeout or interruption: the caller looks again
  if (watchWindow) {
    if (fds.back().revents != 0) window.serve();
    fds.pop_back();
  }
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // A connection closed by an earlier one's messages has no fd any more.
    for (const auto& c : open) {
      if (!c->IsOpen() || c->Fd() != fds[i].fd) continue;
      if (fds[i].revents & POLLOUT) c->Flush();
      if (fds[i].revents & ~POLLOUT) c->OnReadable();
    }
  }
  return true;
}

}  // namespace ole::connections
