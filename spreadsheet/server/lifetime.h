// What keeps the spreadsheet application running: the objects it has handed
// out, server locks held by clients, and whether Quit was called. The
// executable serves until Finished(); tests read LiveObjects() to check that
// a client gave every reference back.
#pragma once

#include <atomic>
#include <cstddef>

namespace spreadsheet {

class Lifetime {
 public:
  void ObjectCreated();
  void ObjectDestroyed();
  void Lock(bool lock);
  void RequestQuit();

  std::size_t LiveObjects() const { return live_; }
  bool QuitRequested() const { return quit_; }
  // Quit was called, or objects were handed out and all of them are gone
  // with no lock left. Before the first object there is nothing to wait for
  // but the client's first request, so that does not count as finished.
  bool Finished() const;

 private:
  std::atomic<std::size_t> live_{0};
  std::atomic<long> locks_{0};
  std::atomic<bool> anyCreated_{false};
  std::atomic<bool> quit_{false};
};

}  // namespace spreadsheet
