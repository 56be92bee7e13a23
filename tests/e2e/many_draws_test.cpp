// The dialog's DRAW button, clicked many times in a row on the headless
// window system, against the real spreadsheet server in its own process:
// each click paints the sample's rectangles, and nothing may pile up,
// neither server processes, nor open descriptors, nor memory.
#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ole/runtime.h"
#include "platform/ole/server.h"
#include "tests/e2e/process.h"
#include "tests/spreadsheet/test_env.h"
#include "tests/support/headless_dialog.h"
#include "tests/support/sample_rectangles.h"

namespace e2e {
namespace {

constexpr int kRuns = 200;
constexpr int kWarmUpRuns = 10;
// Resident memory may grow by this much after the warm-up: less than a
// leak of about a kilobyte per run (one grid, one connection or one set of
// proxies) would add up to.
constexpr long kMemoryBoundKiB = 256;

// AddressSanitizer keeps freed memory in quarantine, so resident memory
// grows without a leak; its leak checker looks for leaks itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasureMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif
#else
constexpr bool kMeasureMemory = true;
#endif

long ResidentKiB() {
  std::string status = ReadFile("/proc/self/status");
  std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

class ManyDraws : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<TempFolder>("tabrelo-e2e-draws");
    dataHome_ = temp_->path() + "/data";
    dataHomeVariable_.emplace("XDG_DATA_HOME", dataHome_);
    Process::Options options;
    options.environment = CurrentEnvironment();
    options.outputFile = temp_->path() + "/regserver.log";
    Process regserver({TABRELO_E2E_SPREADSHEET, "/RegServer"}, options);
    ASSERT_TRUE(regserver.WaitForExit());
    ASSERT_EQ(regserver.exitCode(), 0) << ReadFile(options.outputFile);
    std::filesystem::create_directories(dataHome_ + "/tabrelo/drive_c");
    std::filesystem::copy_file(TABRELO_E2E_SAMPLE_WORKBOOK, dataHome_ + "/tabrelo/drive_c/GraphicsTest.xls");
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    OleUninitialize();
    KillAll(Servers());
    dataHomeVariable_.reset();
    temp_.reset();
  }

  std::vector<pid_t> Servers() const { return ProcessesOf(TABRELO_E2E_SPREADSHEET, "XDG_DATA_HOME", dataHome_); }
  // Servers that have ended but that we have not reaped.
  static std::size_t UnreapedServers() {
    std::size_t count = 0;
    for (const ProcessInfo& child : ChildrenOf(getpid()))
      if (child.name == "spreadsheet" && child.state == 'Z') ++count;
    return count;
  }
  // What the program's event loop does between two commands: it asks the
  // runtime which connections to wait on, which also collects ended servers.
  static void IdleLikeTheEventLoop() { ole::ConnectionFds(); }

  std::unique_ptr<TempFolder> temp_;
  std::string dataHome_;
  std::optional<spreadsheet_test::ScopedEnv> dataHomeVariable_;
  testing_support::HeadlessDialog dialog_;
};

TEST_F(ManyDraws, LeaveNoServerNoDescriptorAndNoGrowingMemory) {
  const std::size_t descriptorsBefore = OpenDescriptors();
  long residentAfterWarmUp = 0;
  for (int run = 1; run <= kRuns; ++run) {
    dialog_.backend.calls.clear();
    std::optional<std::string> box = dialog_.Click(testing_support::kDrawButton);
    ASSERT_EQ(box, std::nullopt) << "run " << run;
    ASSERT_EQ(testing_support::RectanglesDrawn(dialog_.backend), testing_support::kSampleRectangles) << "run " << run;
    IdleLikeTheEventLoop();
    if (run == kWarmUpRuns) residentAfterWarmUp = ResidentKiB();
  }
  const long residentAtEnd = ResidentKiB();

  EXPECT_TRUE(WaitUntil([&] {
    IdleLikeTheEventLoop();
    return Servers().empty() && UnreapedServers() == 0;
  })) << Servers().size()
      << " spreadsheet servers still run, " << UnreapedServers() << " ended unreaped";
  EXPECT_TRUE(WaitUntil([&] {
    IdleLikeTheEventLoop();
    return OpenDescriptors() == descriptorsBefore;
  })) << "open descriptors: "
      << descriptorsBefore << " before, " << OpenDescriptors() << " after " << kRuns << " runs";
  if (kMeasureMemory) {
    EXPECT_LE(residentAtEnd - residentAfterWarmUp, kMemoryBoundKiB)
        << "resident memory grew from " << residentAfterWarmUp << " KiB after " << kWarmUpRuns << " runs to "
        << residentAtEnd << " KiB after " << kRuns;
  }
  RecordProperty("resident_growth_kib", std::to_string(residentAtEnd - residentAfterWarmUp));
}

}  // namespace
}  // namespace e2e
