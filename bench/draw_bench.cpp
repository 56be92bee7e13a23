// The dialog's DRAW button, clicked on the headless window system, through a
// fresh spreadsheet process, start to exit, on a small and a large workbook,
// beside two floors: starting /bin/true and reading the large file with cat;
// then on sparse files: 1 TiB of nothing, and the workbooks extended by
// truncate to 64 GiB and 1 TiB. Each case reports the spreadsheet server's
// peak resident memory. Run by hand (bench/run).
//
//   draw_bench <small.xls> <large.xls> [repetitions]
//
// Each file is put into a private XDG_DATA_HOME's drive C, where the
// spreadsheet server (registered there) opens it as C:\GraphicsTest.xls.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/local_server.h"
#include "platform/ole/runtime.h"
#include "tests/support/headless_dialog.h"
#include "tests/support/sample_rectangles.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1ull << 30;

// One click on DRAW, and then the wait for the server to exit; answers what
// the user saw: the rectangles drawn, or the error box. The recorded drawing
// calls are dropped first, so that they do not pile up.
std::string Draw(testing_support::HeadlessDialog& dialog) {
  dialog.backend.calls.clear();
  std::optional<std::string> box = dialog.Click(testing_support::kDrawButton);
  while (ole::ReapExitedServers() > 0) usleep(200);
  if (box) return "box: " + *box;
  return "drew " + std::to_string(testing_support::RectanglesDrawn(dialog.backend).size()) + " rectangles";
}

// The time `argv` takes, start to exit; a floor that fails is no floor.
double RunCommand(const std::vector<std::string>& argv) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), std::strerror(errno));
    std::exit(1);
  }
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
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s %s failed (wait status %d)\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "",
                 status);
    std::exit(1);
  }
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct DrawFigures {
  double medianMs;
  long serverPeakKiB;
  char outcome[240];  // what the last click showed
};

// Puts `workbook` (or an empty file) at `target` and extends it to `size`
// bytes with a hole, which takes no disk space.
void Place(const fs::path& target, const fs::path* workbook, std::uint64_t size = 0) {
  fs::remove(target);
  if (workbook) fs::copy_file(*workbook, target);
  int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0 || (size > 0 && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    std::fprintf(stderr, "cannot make %s: %s\n", target.c_str(), std::strerror(errno));
    std::exit(1);
  }
  close(fd);
}

// Each measurement runs in a child process of its own, so that the server
// it starts is that child's child and getrusage reports the server's peak.
DrawFigures MeasureDraw(int repetitions) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    OleInitialize(nullptr);
    testing_support::HeadlessDialog dialog;
    Draw(dialog);  // warm the page cache and the runtime once
    std::vector<double> times;
    std::string outcome;
    for (int i = 0; i < repetitions; ++i) {
      auto start = Clock::now();
      outcome = Draw(dialog);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    DrawFigures figures{Median(times), usage.ru_maxrss, {}};
    std::snprintf(figures.outcome, sizeof figures.outcome, "%s", outcome.c_str());
    if (write(pipeFds[1], &figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  DrawFigures figures{};
  if (read(pipeFds[0], &figures, sizeof figures) != sizeof figures) {
    std::fprintf(stderr, "a measurement failed\n");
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

  const fs::path target = driveC / "GraphicsTest.xls";
  std::vector<double> trueTimes, catTimes;
  for (int i = 0; i < repetitions; ++i) {
    trueTimes.push_back(RunCommand({"/bin/true"}));
    catTimes.push_back(RunCommand({"/bin/cat", large.string()}));
  }
  double trueMs = Median(trueTimes), catMs = Median(catTimes);
  Place(target, &small);
  DrawFigures smallDraw = MeasureDraw(repetitions);
  Place(target, &large);
  DrawFigures largeDraw = MeasureDraw(repetitions);
  for (const DrawFigures* figures : {&smallDraw, &largeDraw})
    if (std::string_view(figures->outcome).starts_with("box: ")) {
      std::fprintf(stderr, "DRAW failed: %s\n", figures->outcome);
      return 1;
    }
  double largeMiB = static_cast<double>(fs::file_size(large)) / (1024.0 * 1024.0);

  std::printf("%-44s %10s %12s\n", "", "median ms", "ratio");
  std::printf("%-44s %10.2f %12s\n", "start /bin/true", trueMs, "");
  std::printf("%-44s %10.2f %12s\n", ("cat large workbook (" + std::to_string(largeMiB).substr(0, 5) + " MiB)").c_str(),
              catMs, "");
  std::printf("%-44s %10.2f %9.2fx true (target 3x)\n", "DRAW, 20-row workbook", smallDraw.medianMs,
              smallDraw.medianMs / trueMs);
  std::printf("%-44s %10.2f %9.2fx cat  (target 3x)\n", "DRAW, large workbook", largeDraw.medianMs,
              largeDraw.medianMs / catMs);

  struct Sparse {
    const char* name;
    const fs::path* workbook;
    std::uint64_t size;
  } sparse[] = {
      {"1 TiB sparse file, no workbook in it", nullptr, 1024 * kGiB},
      {"20-row workbook extended to 64 GiB", &small, 64 * kGiB},
      {"large workbook extended to 1 TiB", &large, 1024 * kGiB},
  };
  std::vector<DrawFigures> sparseDraws;
  for (const Sparse& c : sparse) {
    Place(target, c.workbook, c.size);
    sparseDraws.push_back(MeasureDraw(std::max(1, repetitions / 4)));
  }
  fs::remove(target);

  std::printf("\n%-44s %10s %14s  %s\n", "DRAW", "median ms", "server peak", "outcome");
  std::printf("%-44s %10.2f %10.1f MiB  %s\n", "20-row workbook", smallDraw.medianMs,
              static_cast<double>(smallDraw.serverPeakKiB) / 1024.0, smallDraw.outcome);
  std::printf("%-44s %10.2f %10.1f MiB  %s\n", "large workbook", largeDraw.medianMs,
              static_cast<double>(largeDraw.serverPeakKiB) / 1024.0, largeDraw.outcome);
  for (std::size_t i = 0; i < sparseDraws.size(); ++i)
    std::printf("%-44s %10.2f %10.1f MiB  %s\n", sparse[i].name, sparseDraws[i].medianMs,
                static_cast<double>(sparseDraws[i].serverPeakKiB) / 1024.0, sparseDraws[i].outcome);
  std::printf("targets: server peak at most 8 MiB on every file; each sparse file well under a second\n");
  return 0;
}
