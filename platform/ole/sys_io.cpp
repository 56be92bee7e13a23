/*
 * Puts the raw read, send and poll calls behind a replaceable Ops table, and adds descriptor
 * ownership and deadlines. CurrentOps is built from SystemOps on first use. ScopedOps swaps a
 * table in and restores the previous one when it ends, so nested scopes unwind in order. The
 * wrappers retry or absorb EINTR, so callers see only real results.
 */
#include "platform/ole/sys_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ole::sys {

namespace {
Ops& CurrentOps() {
  static Ops ops = SystemOps();
  return ops;
}
}  // namespace

void UniqueFd::Reset(int fd) noexcept {
  // Resetting to the descriptor already held keeps it open.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

Ops SystemOps() {
  return Ops{
      [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); },
      [](int fd, const void* buffer, size_t size, int flags) { return ::send(fd, buffer, size, flags); },
      [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); },
  };
}

ScopedOps::ScopedOps(Ops ops) : previous_(std::exchange(CurrentOps(), std::move(ops))) {}
ScopedOps::~ScopedOps() { CurrentOps() = std::move(previous_); }

bool Deadline::Expired() const { return at_ && std::chrono::steady_clock::now() >= *at_; }

int Deadline::PollTimeoutMs() const {
  if (!at_) return -1;
  // Rounded up, so 0.3 ms left waits 1 ms instead of spinning with 0. Capped at a minute, after
  // which the caller's loop asks again.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*at_ - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

ssize_t Read(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = CurrentOps().read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t Send(int fd, const void* buffer, size_t size) {
  for (;;) {
    ssize_t n = CurrentOps().send(fd, buffer, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int Poll(pollfd* fds, nfds_t count, const Deadline& deadline) {
  int n = CurrentOps().poll(fds, count, deadline.PollTimeoutMs());
  if (n < 0 && errno == EINTR) {
    // Cleared so that the caller, seeing 0, finds no stale events.
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    return 0;
  }
  return n;
}

bool SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // Reads the flags and writes them back, so the other status flags are kept.
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetCloseOnExec(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0) return false;
  flags = on ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC;
  return ::fcntl(fd, F_SETFD, flags) == 0;
}

}  // namespace ole::sys
