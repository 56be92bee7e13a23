// The process's open connections, and the one loop that serves them: the
// GUI loop (through server.h), ServeUntilIdle and every wait for a reply
// come down to PumpOnce.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ole/sys_io.h"

namespace ole {

class Connection;

namespace connections {

void Add(std::shared_ptr<Connection> connection);
void Remove(const Connection* connection);
std::vector<std::shared_ptr<Connection>> Snapshot();
std::shared_ptr<Connection> FindByFd(int fd);
std::size_t Count();

// Serves messages already read if there are any; otherwise waits until a
// connection is readable (or the deadline passes, or a signal arrives) and
// serves what came. The window system's registration (waiting.h) is served
// meanwhile. Returns at once when no connection is open; false
// (with errno) only when the wait itself failed.
bool PumpOnce(const sys::Deadline& deadline);

}  // namespace connections
}  // namespace ole
