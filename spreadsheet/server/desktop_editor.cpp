#include "spreadsheet/server/desktop_editor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ole/sys_io.h"
#include "spreadsheet/server/automation_error.h"

namespace spreadsheet {

namespace {

using ole::sys::UniqueFd;

// xdg-open writes its output to a memory file that cannot grow past this:
// an editor run in the foreground inherits it and may write to it for as
// long as it runs, long after we have read what xdg-open said.
constexpr off_t kOutputCapacity = 64 * 1024;
// How much of that output a failure quotes.
constexpr std::size_t kQuotedOutput = 1000;

// What the watcher process reports about xdg-open.
struct Outcome {
  int execError = 0;  // errno of a failed start, else 0
  int waitStatus = 0;
};

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Between fork and exec only async-signal-safe calls, as after any fork in
// a process that may have had other threads. A session of its own keeps
// xdg-open and the editor out of this process's group, which is ended
// as a whole when a client gives up on it.
[[noreturn]] void ExecXdgOpen(const char* program, char* const argv[], int output, int execErrorPipe) {
  ::setsid();
  int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) ::dup2(null, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(output, STDERR_FILENO);
  // Whatever else is open (the client connection above all) must not stay
  // open in the editor after this process has gone.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program, argv);
  int error = errno;
  [[maybe_unused]] ssize_t written = ::write(execErrorPipe, &error, sizeof error);
  ::_exit(127);
}

// The watcher starts xdg-open as its own child, waits for it and reports
// how it ended. When the grace period is over the server kills the
// watcher, and xdg-open, orphaned, is reaped by init, never by us.
[[noreturn]] void Watch(const char* program, char* const argv[], int output, int report) {
  // Whoever started this process may have left SIGCHLD ignored (exec keeps
  // that); xdg-open would then be reaped unasked, and how it ended lost.
  ::signal(SIGCHLD, SIG_DFL);
  Outcome outcome;
  int execPipe[2];
  if (::pipe2(execPipe, O_CLOEXEC) != 0) {
    outcome.execError = errno;
  } else {
    pid_t child = ::fork();
    int forkError = errno;
    if (child == 0) ExecXdgOpen(program, argv, output, execPipe[1]);
    ::close(execPipe[1]);
    if (child < 0) {
      outcome.execError = forkError;
    } else {
      // The pipe closes without a word when exec succeeds (close-on-exec).
      int error = 0;
      ssize_t got;
      while ((got = ::read(execPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
      }
      if (got == static_cast<ssize_t>(sizeof error)) outcome.execError = error;
      while (::waitpid(child, &outcome.waitStatus, 0) < 0 && errno == EINTR) {
      }
    }
  }
  [[maybe_unused]] ssize_t written = ::write(report, &outcome, sizeof outcome);
  ::_exit(0);
}

enum class Watched { Ended, StillRunning, Lost };

// Reads the watcher's report, waiting no longer than the grace period.
Watched AwaitReport(int report, Outcome& outcome) {
  const auto deadline = ole::sys::Deadline::After(kEditorGracePeriod);
  auto* bytes = reinterpret_cast<char*>(&outcome);
  std::size_t have = 0;
  while (have < sizeof outcome) {
    pollfd readable{report, POLLIN, 0};
    int ready = ole::sys::Poll(&readable, 1, deadline);
    if (ready < 0) return Watched::Lost;
    if (ready == 0) {
      if (deadline.Expired()) return Watched::StillRunning;
      continue;  // interrupted
    }
    ssize_t got = ole::sys::Read(report, bytes + have, sizeof outcome - have);
    if (got <= 0) return Watched::Lost;
    have += static_cast<std::size_t>(got);
  }
  return Watched::Ended;
}

// Runs xdg-open with `output` as its stdout and stderr. The watcher is
// always reaped before this returns.
Watched RunXdgOpen(const std::string& program, const std::string& file, int output, Outcome& outcome) {
  std::string arg0 = program, arg1 = file;
  char* const argv[] = {arg0.data(), arg1.data(), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    outcome.execError = errno;
    return Watched::Ended;
  }
  UniqueFd reading(report[0]), writing(report[1]);
  pid_t watcher = ::fork();
  if (watcher == 0) Watch(program.c_str(), argv, output, report[1]);
  if (watcher < 0) {
    outcome.execError = errno;
    return Watched::Ended;
  }
  writing.Reset();
  Watched watched = AwaitReport(reading.Get(), outcome);
  if (watched != Watched::Ended) ::kill(watcher, SIGKILL);
  while (::waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
  }
  return watched;
}

// A memory file for xdg-open's output, sealed at kOutputCapacity bytes.
// Writes land at the offset all copies share, so that offset is how much
// has been written.
UniqueFd OutputFile() {
  UniqueFd file(::memfd_create("xdg-open output", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file.Valid() || ::ftruncate(file.Get(), kOutputCapacity) != 0 ||
      ::fcntl(file.Get(), F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return UniqueFd();
  return file;
}

// What xdg-open wrote, without trailing white space, cut at a character
// boundary to at most kQuotedOutput bytes.
std::string WrittenTo(int output) {
  off_t written = ::lseek(output, 0, SEEK_CUR);
  std::string text(static_cast<std::size_t>(std::clamp<off_t>(written, 0, kOutputCapacity)), '\0');
  ssize_t got = ::pread(output, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (text.size() > kQuotedOutput) {
    std::size_t cut = kQuotedOutput;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
  return text;
}

std::string HowItEnded(int waitStatus) {
  if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
}

}  // namespace

std::optional<std::string> FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

void OpenInDesktopEditor(const std::string& file) {
  auto xdgOpen = FindOnPath("xdg-open");
  if (!xdgOpen)
    throw AutomationError(
        "xdg-open was not found on PATH; install xdg-utils (apt-get install xdg-utils) to edit the workbook");
  const std::string cannotStart = "Could not start " + *xdgOpen + " to edit " + file + ": ";
  UniqueFd output = OutputFile();
  if (!output.Valid()) throw AutomationError(cannotStart + std::strerror(errno));

  Outcome outcome;
  switch (RunXdgOpen(*xdgOpen, file, output.Get(), outcome)) {
    case Watched::StillRunning:
      return;
    case Watched::Lost:
      throw AutomationError("Lost track of " + *xdgOpen + " while it opened " + file);
    case Watched::Ended:
      break;
  }
  if (outcome.execError) throw AutomationError(cannotStart + std::strerror(outcome.execError));
  if (WIFEXITED(outcome.waitStatus) && WEXITSTATUS(outcome.waitStatus) == 0) return;
  std::string said = WrittenTo(output.Get());
  throw AutomationError(*xdgOpen + " could not open " + file + " (" + HowItEnded(outcome.waitStatus) + ")" +
                        (said.empty() ? "" : ":\n" + said));
}

}  // namespace spreadsheet
