/*
 * Starts child processes with a chosen environment and redirected standard streams, then watches
 * and ends them with bounded polling. WaitUntil is the polling loop behind Process::WaitForExit,
 * KillAll and the tests' own waits. Process forks, sets up the child before execve, keeps the
 * parent's pipe ends in stdin_ and stdout_, reaps through waitpid in Running, and kills and reaps
 * in its destructor. The /proc helpers list pids, parse stat lines and match processes by real
 * executable path and one environment entry, so a test can find processes it caused that are not
 * its children.
 */
#include "tests/e2e/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <thread>

// unistd.h need not declare environ, so it is declared here for CurrentEnvironment.
extern char** environ;

namespace e2e {

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    // Past the deadline, ready is asked once more, so a condition that came true during the last
    // sleep still counts.
    if (std::chrono::steady_clock::now() >= deadline) return ready();
    std::this_thread::sleep_for(20ms);
  }
}

Environment CurrentEnvironment() {
  Environment environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::size_t equals = text.find('=');
    // Only the first '=' splits, so "A=b=c" gives name "A" and value "b=c"; entries without '='
    // are skipped.
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return environment;
}

Process::Process(const std::vector<std::string>& argv, const Options& options) {
  // Everything the child needs is built before fork: after it, only calls
  // that are safe in a forked child.
  std::vector<std::string> envText;
  for (const auto& [name, value] : options.environment) envText.push_back(name + "=" + value);
  std::vector<char*> args, env;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // These pointers point into envText, which lives until the constructor returns, so they are
  // still valid at execve.
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;

  int in[2] = {-1, -1}, out[2] = {-1, -1};
  // With O_CLOEXEC the pipe ends close at execve; the child keeps only the copies dup2 gives it,
  // which do not carry the flag.
  if (options.pipeStdio && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");
  // Taken before fork so the child can tell whether this process is still its parent.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A test that dies (a crash, a ctest time-out) takes its children along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no death signal would ever come; a changed parent
    // means it already has, so the child ends here.
    if (getppid() != parent) _exit(127);
    // Our own process group: a stray keystroke to the terminal reaches the test only.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDONLY);
    int log = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (options.pipeStdio) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
    } else {
      dup2(null, STDIN_FILENO);
      dup2(log, STDOUT_FILENO);
    }
    // Standard error always goes to the log file, also with pipeStdio.
    dup2(log, STDERR_FILENO);
    execve(args[0], args.data(), env.data());
    // Reached only when execve fails; _exit skips the atexit handlers and stdio buffers copied
    // from the parent.
    _exit(127);
  }
  // The parent closes the child's ends so that reads on stdout_ see end of file once the child is
  // gone, and the child sees end of input after CloseStdin.
  if (options.pipeStdio) {
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
}

Process::~Process() {
  // After the child is reaped, Kill sends nothing; the wait reaps the killed child so no zombie
  // stays behind.
  Kill(SIGKILL);
  WaitForExit(10s);
  if (stdin_ >= 0) close(stdin_);
  if (stdout_ >= 0) close(stdout_);
}

void Process::Reaped(int status) {
  reaped_ = true;
  // Only a normal exit sets exitCode_; death by a signal leaves -1.
  if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
}

bool Process::Running() {
  if (reaped_) return false;
  int status = 0;
  // WNOHANG answers 0 while the child runs; any answer but pid_ leaves reaped_ false.
  pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got == pid_) Reaped(status);
  return !reaped_;
}

bool Process::WaitForExit(std::chrono::milliseconds limit) {
  return WaitUntil([this] { return !Running(); }, limit);
}

void Process::Kill(int signal) {
  // Once reaped, the pid may belong to another process, so no signal goes out then.
  if (!reaped_ && pid_ > 0) kill(pid_, signal);
}

std::string Process::ReadLine(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Bytes after the first newline stay in pending_ for the next call.
  while (pending_.find('\n') == std::string::npos && stdout_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{stdout_, POLLIN, 0};
    int ready = poll(&readable, 1, static_cast<int>(left.count()));
    // An interrupted poll is retried with the time left recomputed.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t end = pending_.find('\n');
  // A partial line without '\n' stays in pending_ and the call answers empty.
  if (end == std::string::npos) return {};
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

void Process::CloseStdin() {
  if (stdin_ >= 0) close(stdin_);
  // -1 keeps a second call and the destructor from closing the descriptor again.
  stdin_ = -1;
}

namespace {

std::vector<pid_t> AllPids() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Only entries made entirely of digits count, so "self" and other names are skipped.
    if (*entry->d_name && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return pids;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // A path that cannot be resolved is compared as given.
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool ReadStat(pid_t pid, ProcessInfo* info) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // "PID (NAME) STATE PPID ...": the name may itself hold spaces and parentheses.
  std::size_t open = stat.find('('), close = stat.rfind(')');
  // The state sits at close + 2 and the parent pid starts at close + 4, so both must lie within
  // the text.
  if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) return false;
  info->pid = pid;
  info->name = stat.substr(open + 1, close - open - 1);
  info->state = stat[close + 2];
  info->parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
  return true;
}

}  // namespace

std::vector<pid_t> ProcessesOf(const std::string& executable, const std::string& name, const std::string& value) {
  const std::string wanted = RealPath(executable);
  const std::string variable = name + "=" + value;
  std::vector<pid_t> found;
  for (pid_t pid : AllPids()) {
    std::string base = "/proc/" + std::to_string(pid);
    char exe[PATH_MAX];
    // One byte is kept free for the terminator, which readlink does not write.
    ssize_t length = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (length <= 0) continue;  // gone, a zombie, or not ours to look at
    exe[length] = '\0';
    if (wanted != exe) continue;
    ProcessInfo info;
    // When stat cannot be read the process is still checked by its environment.
    if (ReadStat(pid, &info) && info.state == 'Z') continue;
    std::string environment = ReadFile(base + "/environ");
    std::size_t at = 0;
    while (at < environment.size()) {
      std::size_t end = environment.find('\0', at);
      if (end == std::string::npos) end = environment.size();
      // The whole entry must equal NAME=VALUE, so XDG_DATA_HOME=/a does not match
      // XDG_DATA_HOME=/a/b.
      if (environment.compare(at, end - at, variable) == 0) {
        found.push_back(pid);
        break;
      }
      at = end + 1;
    }
  }
  return found;
}

bool IsRunning(pid_t pid) {
  ProcessInfo info;
  return ReadStat(pid, &info) && info.state != 'Z';
}

std::vector<ProcessInfo> ChildrenOf(pid_t parent) {
  std::vector<ProcessInfo> children;
  for (pid_t pid : AllPids()) {
    ProcessInfo info;
    if (ReadStat(pid, &info) && info.parent == parent) children.push_back(info);
  }
  return children;
}

void KillAll(const std::vector<pid_t>& pids) {
  // KillAll waits at most 5 s; processes that are not our children can stay zombies, which
  // IsRunning counts as ended.
  for (pid_t pid : pids) kill(pid, SIGKILL);
  WaitUntil(
      [&] {
        for (pid_t pid : pids)
          if (IsRunning(pid)) return false;
        return true;
      },
      5s);
}

}  // namespace e2e
