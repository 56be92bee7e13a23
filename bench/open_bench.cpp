// Opening a workbook in a fresh spreadsheet process and reading A1:E21 (DRAW's
// calls, start to exit): wall time and the server's peak resident memory, on
// the benchmark's two workbooks and on sparse files, a 1 TiB file of nothing
// and the workbooks extended by truncate to 64 GiB and 1 TiB. Run by hand
// (bench/run).
//
//   open_bench <small.xls> <large.xls> [repetitions]
//
// Each file is put at C:\GraphicsTest.xls in a private XDG_DATA_HOME's drive
// C, where the spreadsheet server (registered there) opens it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/afx/exceptions.h"
#include "platform/afx/ole_variant.h"
#include "platform/ole/local_server.h"
#include "platform/ole/runtime.h"
#include "tests/support/draw_sequence.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1ull << 30;

struct Figures {
  double medianMs = 0;
  long serverPeakKiB = 0;
  char outcome[240] = {};  // "read" or the reason the open was refused
};

// DRAW's calls once; the outcome, then the wait for the server to exit.
std::string OpenAndRead() {
  std::string outcome = "read A1:E21";
  try {
    COleVariant grid;
    if (!testing_support::RunDrawSequence(grid)) outcome = "cannot start the server: " + ole::LastActivationError();
  } catch (COleDispatchException* e) {
    outcome = "refused: " + e->m_strDescription.str();
    e->Delete();
  } catch (COleException* e) {
    outcome = "failed: " + e->GetErrorMessage().str();
    e->Delete();
  }
  while (ole::ReapExitedServers() > 0) usleep(200);
  return outcome;
}

// Runs in a child process of its own, so that the servers it starts are its
// children and getrusage reports their peak.
Figures Measure(int repetitions) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    OleInitialize(nullptr);
    OpenAndRead();  // warm the page cache and the runtime once
    std::vector<double> times;
    std::string outcome;
    for (int i = 0; i < repetitions; ++i) {
      auto start = Clock::now();
      outcome = OpenAndRead();
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    Figures figures{times[times.size() / 2], usage.ru_maxrss, {}};
    std::snprintf(figures.outcome, sizeof figures.outcome, "%s", outcome.c_str());
    if (write(pipeFds[1], &figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  Figures figures{};
  if (read(pipeFds[0], &figures, sizeof figures) != sizeof figures) {
    std::fprintf(stderr, "a measurement failed\n");
    std::exit(1);
  }
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  return figures;
}

// Puts `workbook` (or nothing) at the target and extends it to `size` bytes
// with a hole: the extension takes no disk space.
void Place(const fs::path& target, const fs::path* workbook, std::uint64_t size) {
  fs::remove(target);
  if (workbook) fs::copy_file(*workbook, target);
  int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0 || (size > 0 && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    std::fprintf(stderr, "cannot make %s: %s\n", target.c_str(), std::strerror(errno));
    std::exit(1);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s small.xls large.xls [repetitions]\n", argv[0]);
    return 2;
  }
  const fs::path small = fs::absolute(argv[1]), large = fs::absolute(argv[2]);
  const int repetitions = std::max(1, argc > 3 ? std::atoi(argv[3]) : 10);
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (!dataHome) {
    std::fprintf(stderr, "set XDG_DATA_HOME to the folder where the spreadsheet server is registered\n");
    return 2;
  }
  const fs::path driveC = fs::path(dataHome) / "tabrelo" / "drive_c";
  fs::create_directories(driveC);
  const fs::path target = driveC / "GraphicsTest.xls";

  struct Case {
    const char* name;
    const fs::path* workbook;
    std::uint64_t size;  // 0: the workbook as it is
  } cases[] = {
      {"20-row workbook", &small, 0},
      {"large workbook", &large, 0},
      {"1 TiB sparse file, no workbook in it", nullptr, 1024 * kGiB},
      {"20-row workbook extended to 64 GiB", &small, 64 * kGiB},
      {"large workbook extended to 1 TiB", &large, 1024 * kGiB},
  };
  std::printf("%-40s %10s %14s  %s\n", "open, read A1:E21, quit", "median ms", "server peak", "outcome");
  for (const Case& c : cases) {
    Place(target, c.workbook, c.size);
    Figures f = Measure(repetitions);
    std::printf("%-40s %10.2f %10.1f MiB  %s\n", c.name, f.medianMs, static_cast<double>(f.serverPeakKiB) / 1024.0,
                f.outcome);
  }
  fs::remove(target);
  std::printf("targets: server peak at most 8 MiB on every file; each sparse file well under a second\n");
  return 0;
}
