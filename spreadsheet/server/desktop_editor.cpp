#include "spreadsheet/server/desktop_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "spreadsheet/server/automation_error.h"

namespace spreadsheet {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Between fork and exec only async-signal-safe calls, as after any fork in
// a process that may have had other threads.
[[noreturn]] void ExecGrandchild(const char* program, char* const argv[], int errorPipe) {
  ::setsid();
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
  }
  // Whatever else is open (the client connection above all) must not stay
  // open in the editor after this process has gone.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program, argv);
  int error = errno;
  [[maybe_unused]] ssize_t written = ::write(errorPipe, &error, sizeof error);
  ::_exit(127);
}

// Runs `program argument` detached; answers 0 or the errno of the failure.
int StartDetached(const std::string& program, const std::string& argument) {
  std::string arg0 = program, arg1 = argument;
  char* const argv[] = {arg0.data(), arg1.data(), nullptr};
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return errno;
  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(pipe[0]);
    ::close(pipe[1]);
    return error;
  }
  if (child == 0) {
    ::close(pipe[0]);
    pid_t grandchild = ::fork();
    if (grandchild == 0) ExecGrandchild(program.c_str(), argv, pipe[1]);
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(pipe[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when exec succeeds (close-on-exec);
  // otherwise the grandchild sends the reason.
  int error = 0;
  ssize_t got;
  while ((got = ::read(pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(pipe[0]);
  if (got == static_cast<ssize_t>(sizeof error)) return error;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return EAGAIN;  // the second fork failed
  return 0;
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
  if (int error = StartDetached(*xdgOpen, file))
    throw AutomationError("Could not start " + *xdgOpen + " to edit " + file + ": " + std::strerror(error));
}

}  // namespace spreadsheet
