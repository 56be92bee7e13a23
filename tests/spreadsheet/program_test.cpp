// The `spreadsheet` executable: its command line, its registry entry, and
// serving the dialog's buttons from its own process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "excel/excel.h"
#include "platform/ole/activation.h"
#include "platform/ole/guid.h"
#include "platform/ole/local_server.h"
#include "platform/ole/registry.h"
#include "platform/ole/registry_text.h"
#include "platform/ole/runtime.h"
#include "spreadsheet/server/application_factory.h"
#include "spreadsheet_harness.h"
#include "tests/support/headless_dialog.h"
#include "tests/support/sample_rectangles.h"

namespace spreadsheet_test {
namespace {

struct ProgramRun {
  int status;          // exit status, or -1 when it did not exit normally
  std::string output;  // stdout and stderr
};

ProgramRun Spreadsheet(const std::string& arguments) {
  std::string command = std::string(TABRELO_SPREADSHEET_PROGRAM) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A data folder of its own, and nothing registered in it yet.
class ProgramTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", temp_.path() + "/data"};
};

TEST_F(ProgramTest, StartedAnyOtherWayItShowsItsUsage) {
  const char* commands[] = {"", "/Embedding", "RegServer", "/RegServer /Automation", "/Automation"};
  for (const char* arguments : commands) {
    SCOPED_TRACE(arguments);
    ProgramRun run = Spreadsheet(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage: spreadsheet /RegServer | /Automation"), std::string::npos) << run.output;
  }
}

TEST_F(ProgramTest, RegServerRecordsTheClassWithThisProgram) {
  for (const char* spelling : {"/RegServer", "-regserver"}) {
    SCOPED_TRACE(spelling);
    ProgramRun run = Spreadsheet(spelling);
    EXPECT_EQ(run.status, 0) << run.output;
    CLSID clsid;
    ASSERT_EQ(ole::registry::FindProgId("Excel.Application", &clsid), S_OK);
    EXPECT_EQ(GuidToString(clsid), "{00024500-0000-0000-C000-000000000046}");
    ole::registry::ClassEntry entry;
    ASSERT_EQ(ole::registry::FindClass(clsid, &entry), S_OK);
    EXPECT_EQ(entry.progId, "Excel.Application");
    EXPECT_EQ(entry.localServer32, std::filesystem::canonical(TABRELO_SPREADSHEET_PROGRAM).string() + " /Automation");
  }
}

TEST_F(ProgramTest, RegServerFailureNamesTheRegistry) {
  // The data folder is a file: nothing can be written under it.
  WriteFile(temp_.path() + "/data/tabrelo", "not a folder");
  ProgramRun run = Spreadsheet("/RegServer");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(ole::registry::FilePath()), std::string::npos) << run.output;
}

// A client in this process, the spreadsheet in its own.
class OutOfProcess : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    ProgramRun run = Spreadsheet("/RegServer");
    ASSERT_EQ(run.status, 0) << run.output;
    driveC_ = ole::DataFolder() + "/drive_c";
  }
  void TearDown() override {
    // The server ends on its own once its client is done with it.
    for (int i = 0; i < 3000 && ole::ReapExitedServers() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ole::ReapExitedServers(), 0u) << "the spreadsheet is still running";
    OleUninitialize();
  }

  std::string driveC_;
};

TEST_F(OutOfProcess, DrawPaintsTheWorkbooksRowsAndLeavesTheFile) {
  const std::string local = driveC_ + "/GraphicsTest.xls";
  WriteFile(local, ReadFile(TABRELO_SAMPLE_WORKBOOK));
  const std::string before = ReadFile(local);
  testing_support::HeadlessDialog dialog;
  EXPECT_EQ(dialog.Click(testing_support::kDrawButton), std::nullopt);
  EXPECT_EQ(testing_support::RectanglesDrawn(dialog.backend), testing_support::kSampleRectangles);
  EXPECT_EQ(ReadFile(local), before);
}

// Extends the file to `size` bytes with a hole: no disk space is taken, and
// a reader that touched it all would take minutes.
void ExtendWithAHole(const std::string& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  const int result = ::ftruncate(fd, static_cast<off_t>(size));
  const int error = errno;
  ::close(fd);
  ASSERT_EQ(result, 0) << path << ": cannot extend to " << size << " bytes: " << std::strerror(error);
}

TEST_F(OutOfProcess, HugeSparseFilesAreReadOnlyWhereTheCellsAre) {
  const std::string local = driveC_ + "/GraphicsTest.xls";
  testing_support::HeadlessDialog dialog;
  // 1 TiB of nothing: refused on its first bytes, with the path and why.
  WriteFile(local, "");
  ASSERT_NO_FATAL_FAILURE(ExtendWithAHole(local, 1ull << 40));
  std::optional<std::string> box = dialog.Click(testing_support::kDrawButton);
  ASSERT_TRUE(box);
  EXPECT_NE(box->find("Cannot open \"C:\\GraphicsTest.xls\" (" + local + "): not a compound file (bad signature)"),
            std::string::npos)
      << *box;
  EXPECT_TRUE(testing_support::RectanglesDrawn(dialog.backend).empty());

  // The sample workbook extended to 64 GiB draws as the sample.
  std::filesystem::remove(local);
  WriteFile(local, ReadFile(TABRELO_SAMPLE_WORKBOOK));
  ASSERT_NO_FATAL_FAILURE(ExtendWithAHole(local, 64ull << 30));
  EXPECT_EQ(dialog.Click(testing_support::kDrawButton), std::nullopt);
  EXPECT_EQ(testing_support::RectanglesDrawn(dialog.backend), testing_support::kSampleRectangles);
}

TEST_F(OutOfProcess, FailuresCrossWithTheirDescription) {
  XlApplication app;
  ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr)) << ole::LastActivationError();
  XlWorkbooks books = app.GetWorkbooks();
  auto failure = Fails([&] { XlWorkbook book = OpenWorkbook(books, "C:\\missing.xls"); });
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->fromServer);
  EXPECT_EQ(failure->status, E_FAIL);  // scode crosses the wire
  EXPECT_EQ(failure->code, 0);
  EXPECT_EQ(failure->description,
            "Cannot open \"C:\\missing.xls\" (" + driveC_ + "/missing.xls): No such file or directory");
}

TEST_F(OutOfProcess, ConfigureHandsOverTheWorkbookAndEndsWhenLetGo) {
  const std::string local = driveC_ + "/GraphicsTest.xls";
  WriteFile(local, ReadFile(FixturePath("xlwt_values.xls")));
  const std::string bin = temp_.path() + "/bin", record = temp_.path() + "/xdg-open.args";
  WriteFile(
      bin + "/xdg-open",
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part'\n/bin/mv '" + record + ".part' '" + record + "'\n",
      0755);
  ScopedEnv path("PATH", bin);  // the server inherits it
  testing_support::HeadlessDialog dialog;
  EXPECT_EQ(dialog.Click(testing_support::kConfigureExcelButton), std::nullopt);
  for (int i = 0; i < 3000 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(record), local + "\n");
}

// Another user plants a registry in a folder everyone may write to, which
// this user has as XDG_DATA_HOME; its server would leave a marker if it ran.
TEST(PlantedRegistry, IsRefusedAndItsServerNeverRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  TempFolder shared, staging;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  ASSERT_EQ(::chmod(staging.path().c_str(), 0755), 0);
  const std::string marker = shared.path() + "/planted-server-ran";
  WriteFile(staging.path() + "/server", "#!/bin/sh\ntouch " + marker + "\n", 0755);
  ole::registry::ClassesRoot planted;
  ole::registry::PutClass(planted, {spreadsheet::CLSID_ExcelApplication, spreadsheet::kProgId,
                                    shared.path() + "/server /Automation"});
  const std::string plantedText = ole::registry::FormatClassesRoot(planted);
  WriteFile(staging.path() + "/classes", plantedText, 0644);
  // Nothing it plants is writable by anyone else: only its owner gives it away.
  const std::string plant =
      "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'umask 022 && mkdir -p \"$1/tabrelo/registry\" "
      "&& cp \"$2/server\" \"$1/\" && cp \"$2/classes\" \"$1/tabrelo/registry/\"' sh " +
      shared.path() + " " + staging.path();
  ASSERT_EQ(std::system(plant.c_str()), 0) << plant;

  ScopedEnv dataHome("XDG_DATA_HOME", shared.path());
  const std::string dataFolder = shared.path() + "/tabrelo";
  const std::string refusal = "the data folder " + dataFolder + " belongs to nobody (uid 65534)";

  // The client, as DRAW starts it: the failure the dialog shows names the folder.
  XlApplication app;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(app.CreateDispatch(spreadsheet::kProgId, nullptr));
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(stderrText.find(refusal), std::string::npos) << stderrText;
  auto failure = Fails([&] { XlWorkbooks books = app.GetWorkbooks(); });
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->description.find(refusal), std::string::npos) << failure->description;
  // Where activation reads the local server's command line.
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(spreadsheet::CLSID_ExcelApplication, nullptr, CLSCTX_ALL, IID_IDispatch, &object),
            REGDB_E_READREGDB);
  EXPECT_NE(ole::LastActivationError().find(refusal), std::string::npos) << ole::LastActivationError();

  // Registering there is refused too, and the planted file is left as it is.
  ProgramRun run = Spreadsheet("/RegServer");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(refusal), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dataFolder + "/registry/classes"), plantedText);

  EXPECT_EQ(ole::ReapExitedServers(), 0u);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the planted server ran";
}

}  // namespace
}  // namespace spreadsheet_test
