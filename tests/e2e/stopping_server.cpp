// A local server for the end-to-end tests that stands in front of the real
// spreadsheet server and stops it in the middle of DRAW:
//
//   stopping_server SPREADSHEET PIDFILE /Automation
//
// It starts SPREADSHEET (in its own process group, as activation made it)
// on a connection of its own, passes the frames both ways, and stops the
// spreadsheet with SIGSTOP just before handing it the client's second
// request (the first call after the object was created), so that call
// never gets an answer. The spreadsheet's pid goes to PIDFILE once it is
// stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ole/wire/codec.h"

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const char* fdText = std::getenv("TABRELO_ACTIVATION_FD");
  if (!fdText) return 2;
  const int client = std::atoi(fdText);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 2;
  const pid_t spreadsheet = ::fork();
  if (spreadsheet < 0) return 2;
  if (spreadsheet == 0) {
    ::close(client);
    ::fcntl(pair[1], F_SETFD, 0);
    ::setenv("TABRELO_ACTIVATION_FD", std::to_string(pair[1]).c_str(), 1);
    ::execl(argv[1], argv[1], "/Automation", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pair[1]);
  const int server = pair[0];

  std::vector<std::uint8_t> fromClient;
  int requests = 0;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) {
      ssize_t n = ::read(server, buffer, sizeof buffer);
      if (n <= 0 || !WriteAll(client, buffer, static_cast<std::size_t>(n))) return 0;
    }
    if (fds[0].revents) {
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return 0;
      fromClient.insert(fromClient.end(), buffer, buffer + n);
      for (;;) {
        auto size = ole::wire::FrameSize(fromClient);
        if (!size || *size > fromClient.size()) break;
        if (++requests == 2) {
          ::kill(spreadsheet, SIGSTOP);
          const std::string pid = std::to_string(spreadsheet);
          int file = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (file < 0 || ::write(file, pid.data(), pid.size()) < 0) return 2;
          ::close(file);
        }
        if (!WriteAll(server, fromClient.data(), *size)) return 0;
        fromClient.erase(fromClient.begin(), fromClient.begin() + static_cast<std::ptrdiff_t>(*size));
      }
    }
  }
}
