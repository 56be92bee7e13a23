// Processes the end-to-end tests start and watch: children with an
// environment of their own, bounded waits, and a look through /proc for the
// processes a test caused (the spreadsheet servers and the automation
// servers that activation starts are not our children).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace e2e {

using namespace std::chrono_literals;

// Polls `ready` until it answers true or `limit` has passed; answers the
// last answer. A hang becomes a failed check instead of a frozen test.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = 15s);

using Environment = std::map<std::string, std::string>;

// This process's environment, as a map to change before starting a child.
Environment CurrentEnvironment();

// A child process. Its standard output and error go to files (read them
// back for a failure message), or its stdin and stdout can be pipes for a
// line-by-line conversation. The child is killed if the test process dies,
// and killed and reaped when the object goes.
class Process {
 public:
  struct Options {
    Environment environment;
    std::string outputFile;  // stdout and stderr; /dev/null when empty
    bool pipeStdio = false;  // stdin and stdout are pipes to us instead
  };
  Process(const std::vector<std::string>& argv, const Options& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Reaps the child if it has exited; true while it runs.
  bool Running();
  // Waits at most `limit` for the exit; true when it exited. The exit code
  // is then in exitCode() (-1 for death by a signal).
  bool WaitForExit(std::chrono::milliseconds limit = 15s);
  int exitCode() const { return exitCode_; }
  void Kill(int signal = 9);

  // With pipeStdio: the next line the child printed, without its '\n';
  // empty when none came within `limit` or the output ended.
  std::string ReadLine(std::chrono::milliseconds limit = 15s);
  void CloseStdin();

 private:
  void Reaped(int status);
  pid_t pid_ = -1;
  bool reaped_ = false;
  int exitCode_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string pending_;
};

// A process as /proc shows it.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
  std::string name;  // the short command name from /proc/PID/stat
};

// The live processes running `executable` (compared by its real path)
// whose environment holds NAME=VALUE.
std::vector<pid_t> ProcessesOf(const std::string& executable, const std::string& name, const std::string& value);

// True while the process exists and has not ended (a zombie has).
bool IsRunning(pid_t pid);

// Every process whose parent is `parent`, zombies included.
std::vector<ProcessInfo> ChildrenOf(pid_t parent);

// Ends the processes given (SIGKILL) and waits a little for them to go.
void KillAll(const std::vector<pid_t>& pids);

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

}  // namespace e2e
