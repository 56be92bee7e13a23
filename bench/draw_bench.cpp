// The dialog's DRAW button, clicked on the headless window system, through a
// fresh spreadsheet process, start to exit, on a small and a large workbook,
// beside two floors: starting /bin/true and reading the large file with cat.
// Run by hand (bench/run).
//
//   draw_bench <small.xls> <large.xls> [repetitions]
//
// The workbooks are copied into a private XDG_DATA_HOME's drive C, where the
// spreadsheet server (registered there) opens them as C:\GraphicsTest.xls.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ole/local_server.h"
#include "platform/ole/runtime.h"
#include "tests/support/headless_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// One click on DRAW, and then the wait for the server to exit. The recorded
// drawing calls are dropped first, so that they do not pile up.
void Draw(testing_support::HeadlessDialog& dialog) {
  dialog.backend.calls.clear();
  if (std::optional<std::string> box = dialog.Click(testing_support::kDrawButton)) {
    std::fprintf(stderr, "DRAW failed: %s\n", box->c_str());
    std::exit(1);
  }
  while (ole::ReapExitedServers() > 0) usleep(200);
}

double RunCommand(const std::vector<std::string>& argv) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct DrawFigures {
  double medianMs;
  long serverPeakKiB;
};

// Each measurement runs in a child process of its own, so that the server
// it starts is that child's child and getrusage reports the server's peak.
DrawFigures MeasureDraw(const fs::path& workbook, const fs::path& driveC, int repetitions) {
  fs::copy_file(workbook, driveC / "GraphicsTest.xls", fs::copy_options::overwrite_existing);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    OleInitialize(nullptr);
    testing_support::HeadlessDialog dialog;
    Draw(dialog);  // warm the page cache and the runtime once
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
      auto start = Clock::now();
      Draw(dialog);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    DrawFigures figures{Median(times), usage.ru_maxrss};
    if (write(pipeFds[1], &figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  DrawFigures figures{};
  if (read(pipeFds[0], &figures, sizeof figures) != sizeof figures) {
    std::fprintf(stderr, "the measurement of %s failed\n", workbook.c_str());
    std::exit(1);
  }
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s small.xls large.xls [repetitions]\n", argv[0]);
    return 2;
  }
  fs::path small = fs::absolute(argv[1]), large = fs::absolute(argv[2]);
  int repetitions = argc > 3 ? std::atoi(argv[3]) : 20;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (!dataHome) {
    std::fprintf(stderr, "set XDG_DATA_HOME to the folder where the spreadsheet server is registered\n");
    return 2;
  }
  fs::path driveC = fs::path(dataHome) / "tabrelo" / "drive_c";
  fs::create_directories(driveC);

  std::vector<double> trueTimes, catTimes;
  for (int i = 0; i < repetitions; ++i) {
    trueTimes.push_back(RunCommand({"/bin/true"}));
    catTimes.push_back(RunCommand({"/bin/cat", large.string()}));
  }
  double trueMs = Median(trueTimes), catMs = Median(catTimes);
  DrawFigures smallDraw = MeasureDraw(small, driveC, repetitions);
  DrawFigures largeDraw = MeasureDraw(large, driveC, repetitions);
  double largeMiB = static_cast<double>(fs::file_size(large)) / (1024.0 * 1024.0);

  std::printf("%-44s %10s %12s\n", "", "median ms", "ratio");
  std::printf("%-44s %10.2f %12s\n", "start /bin/true", trueMs, "");
  std::printf("%-44s %10.2f %12s\n", ("cat large workbook (" + std::to_string(largeMiB).substr(0, 5) + " MiB)").c_str(),
              catMs, "");
  std::printf("%-44s %10.2f %9.2fx true (target 3x)\n", "DRAW, 20-row workbook", smallDraw.medianMs,
              smallDraw.medianMs / trueMs);
  std::printf("%-44s %10.2f %9.2fx cat  (target 3x)\n", "DRAW, large workbook", largeDraw.medianMs,
              largeDraw.medianMs / catMs);
  std::printf("server peak resident memory, 20-row workbook: %.1f MiB\n",
              static_cast<double>(smallDraw.serverPeakKiB) / 1024.0);
  std::printf("server peak resident memory, large workbook: %.1f MiB (target under %.1f MiB = file + 8 MiB)\n",
              static_cast<double>(largeDraw.serverPeakKiB) / 1024.0, largeMiB + 8.0);
  return 0;
}
