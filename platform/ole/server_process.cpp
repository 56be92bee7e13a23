#include "platform/ole/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ole/activation_error.h"
#include "platform/ole/command_line.h"
#include "platform/ole/local_server.h"

extern char** environ;

namespace ole {

namespace {

constexpr auto kExecReportTimeout = std::chrono::seconds(5);

// A server whose connection has closed, until it is collected. Its pidfd
// (where the kernel has them) becomes readable when it exits, so an event
// loop that waits on it collects the server at once instead of leaving a
// zombie until something else happens.
struct Unreaped {
  pid_t pid;
  int pidfd;
  std::string name;
};

std::vector<Unreaped>& UnreapedServers() {
  static auto* servers = new std::vector<Unreaped>;
  return *servers;
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "stopped";
}

// The child's environment: ours, with the activation variable set to `fd`.
std::vector<std::string> ChildEnvironment(int fd) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kActivationFdVariable) + "=";
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  env.push_back(prefix + std::to_string(fd));
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Only async-signal-safe calls between fork and exec: the parent may have
// other threads. The server leads a process group of its own, so whatever
// it starts can be ended with it.
[[noreturn]] void ExecChild(int connectionFd, int reportFd, char** argv, char** envp) {
  ::setpgid(0, 0);
  int flags = ::fcntl(connectionFd, F_GETFD);
  if (flags >= 0) ::fcntl(connectionFd, F_SETFD, flags & ~FD_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  int error = errno;
  ssize_t ignored = ::write(reportFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

constexpr int kNoReport = -1;

// Reads the exec report: 0 when exec succeeded (the close-on-exec pipe
// closed empty), the child's errno when it failed, kNoReport when the
// child said nothing in time.
int ReadExecReport(int fd) {
  pollfd p{fd, POLLIN, 0};
  auto deadline = sys::Deadline::After(std::chrono::duration_cast<std::chrono::milliseconds>(kExecReportTimeout));
  while (!deadline.Expired()) {
    if (::poll(&p, 1, deadline.PollTimeoutMs()) <= 0) continue;
    int error = 0;
    ssize_t n = ::read(fd, &error, sizeof error);
    if (n < 0 && errno == EINTR) continue;
    return n == sizeof error ? error : 0;
  }
  return kNoReport;
}

}  // namespace

HRESULT StartServer(const std::string& commandLine, StartedServer* started) {
  std::string error;
  auto args = SplitCommandLine(commandLine, &error);
  if (!args || args->empty()) {
    SetActivationError("cannot start the server \"" + commandLine + "\": " + (args ? "empty command line" : error));
    return CO_E_SERVER_EXEC_FAILURE;
  }
  if ((*args)[0].empty() || (*args)[0][0] != '/') {
    SetActivationError("cannot start the server \"" + commandLine + "\": the program is not an absolute path");
    return CO_E_SERVER_EXEC_FAILURE;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    SetActivationError("cannot start the server \"" + commandLine + "\": socketpair: " + std::strerror(errno));
    return CO_E_SERVER_EXEC_FAILURE;
  }
  sys::UniqueFd ours(pair[0]), theirs(pair[1]);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    SetActivationError("cannot start the server \"" + commandLine + "\": pipe: " + std::strerror(errno));
    return CO_E_SERVER_EXEC_FAILURE;
  }
  sys::UniqueFd reportRead(report[0]), reportWrite(report[1]);

  std::vector<std::string> env = ChildEnvironment(theirs.Get());
  std::vector<char*> argv = Pointers(*args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = ::fork();
  if (pid < 0) {
    SetActivationError("cannot start the server \"" + commandLine + "\": fork: " + std::strerror(errno));
    return CO_E_SERVER_EXEC_FAILURE;
  }
  if (pid == 0) ExecChild(theirs.Get(), reportWrite.Get(), argv.data(), envp.data());
  // Here too, so the group exists whichever of us runs first (once the
  // child has run exec this fails, and the child has done it already).
  ::setpgid(pid, pid);

  theirs.Reset();
  reportWrite.Reset();
  int execError = ReadExecReport(reportRead.Get());
  if (execError != 0) {
    std::string how = StopServer(pid, std::chrono::seconds(1));
    SetActivationError(
        "cannot start the server \"" + commandLine + "\": " +
        (execError == kNoReport ? "no report from exec; the process " + how : std::string(std::strerror(execError))));
    return execError == ENOENT || execError == ENOTDIR ? CO_E_APPNOTFOUND : CO_E_SERVER_EXEC_FAILURE;
  }
  started->pid = pid;
  started->connection = std::move(ours);
  return S_OK;
}

std::string StopServer(pid_t pid, std::chrono::milliseconds grace) {
  // Waits without collecting the server: while it is not collected, its
  // process group id cannot be taken by another process.
  auto deadline = std::chrono::steady_clock::now() + grace;
  bool exited = false;
  for (;;) {
    siginfo_t info{};
    int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) {
      exited = true;
      break;
    }
    if (r < 0 && errno != EINTR) return "was collected elsewhere";
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The whole group: a server that forked must not leave a process behind
  // (one that still holds the connection, above all).
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // should its group be missing
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "was collected elsewhere";
  }
  return exited ? DescribeStatus(status) : "did not exit and " + DescribeStatus(status);
}

void ReapLater(pid_t pid, std::string name) {
  UnreapedServers().push_back({pid, OpenPidfd(pid), std::move(name)});
  ReapExitedServers();
}

std::size_t ReapExitedServers() {
  auto& servers = UnreapedServers();
  std::erase_if(servers, [](const Unreaped& server) {
    int status;
    pid_t r = ::waitpid(server.pid, &status, WNOHANG);
    if (r == server.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      std::fprintf(stderr, "tabrelo: the server \"%s\" (pid %d) %s\n", server.name.c_str(), static_cast<int>(server.pid),
                   DescribeStatus(status).c_str());
    bool gone = r == server.pid || (r < 0 && errno == ECHILD);
    if (gone && server.pidfd >= 0) ::close(server.pidfd);
    return gone;
  });
  return servers.size();
}

std::vector<int> UnreapedServerFds() {
  std::vector<int> fds;
  for (const auto& server : UnreapedServers())
    if (server.pidfd >= 0) fds.push_back(server.pidfd);
  return fds;
}

}  // namespace ole
