// What a process goes on doing while one of its calls to another process
// waits for the answer, and how long such a call may wait.
#pragma once

#include <chrono>
#include <functional>

#include "platform/ole/sys_io.h"

namespace ole {

// The window system's part of every wait: its connection's descriptor, and
// what serves it. serve() is called before each sleep (the window system
// may hold events it has already read) and whenever the descriptor turns
// readable. It must serve only what cannot wait, such as repaints, and
// leave input queued: no second command may start in the middle of a call.
// The runtime itself knows nothing of the window system.
struct ServedWhileWaiting {
  int fd = -1;
  std::function<void()> serve;
};
// Replaces what was registered; an empty one removes it.
void SetServedWhileWaiting(ServedWhileWaiting served);
const ServedWhileWaiting& GetServedWhileWaiting();

// How long a call to another process waits for its answer before the
// server is given up: 30 s, unless the environment says otherwise.
std::chrono::milliseconds CallTimeout();
inline sys::Deadline CallDeadline() { return sys::Deadline::After(CallTimeout()); }

}  // namespace ole
