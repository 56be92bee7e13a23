// The system calls the connection layer makes, behind one seam so tests can
// make them fail, interrupt them or cut transfers short.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace ole::sys {

// Owns a file descriptor; closing it never throws and never retries (on
// Linux the descriptor is gone even when close reports EINTR).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  int Release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// The raw calls. Tests replace them with ScopedOps; everything else goes
// through the wrappers below.
struct Ops {
  std::function<ssize_t(int fd, void* buffer, size_t size)> read;
  std::function<ssize_t(int fd, const void* buffer, size_t size, int flags)> send;
  std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> poll;
};
Ops SystemOps();

class ScopedOps {
 public:
  explicit ScopedOps(Ops ops);
  ~ScopedOps();
  ScopedOps(const ScopedOps&) = delete;
  ScopedOps& operator=(const ScopedOps&) = delete;

 private:
  Ops previous_;
};

// When a bounded wait gives up; no value waits for ever.
class Deadline {
 public:
  static Deadline Never() { return Deadline(); }
  static Deadline After(std::chrono::milliseconds timeout) {
    return Deadline(std::chrono::steady_clock::now() + timeout);
  }
  bool Expired() const;
  // For poll(): -1 for never, otherwise the milliseconds left (at least 0).
  int PollTimeoutMs() const;

 private:
  Deadline() = default;
  explicit Deadline(std::chrono::steady_clock::time_point at) : at_(at) {}
  std::optional<std::chrono::steady_clock::time_point> at_;
};

// read(2), retried on EINTR.
ssize_t Read(int fd, void* buffer, size_t size);
// send(2) with MSG_NOSIGNAL (a closed peer is an EPIPE, not a SIGPIPE),
// retried on EINTR.
ssize_t Send(int fd, const void* buffer, size_t size);
// poll(2); an interrupted wait returns 0 like a timeout, so callers look at
// their state again (a signal handler may have asked them to stop).
int Poll(pollfd* fds, nfds_t count, const Deadline& deadline);

bool SetNonBlocking(int fd);
bool SetCloseOnExec(int fd, bool on);

}  // namespace ole::sys
