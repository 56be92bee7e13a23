// The `spreadsheet` executable: its command line, its registry entry, and
// serving a client from its own process the way the dialog uses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "excel/excel.h"
#include "tests/support/draw_sequence.h"
#include "platform/ole/guid.h"
#include "platform/ole/local_server.h"
#include "platform/ole/registry.h"
#include "platform/ole/runtime.h"
#include "spreadsheet_harness.h"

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
  WriteBytes(temp_.path() + "/data/tabrelo", "not a folder");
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

// A1:E21 of writeexcel_compat.xls.
ExpectGrid CompatGrid() {
  ExpectGrid expected(21);
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 5; ++c)
      expected[r].push_back((r + c) % 3 == 0 ? T("r" + std::to_string(r) + "c" + std::to_string(c))
                                             : N(r * 100 + c + 0.5));
  return expected;
}

TEST_F(OutOfProcess, DrawReadsTheGridAndQuits) {
  WriteBytes(driveC_ + "/GraphicsTest.xls", ReadBytes(FixturePath("writeexcel_compat.xls")));
  COleVariant grid;
  ASSERT_TRUE(testing_support::RunDrawSequence(grid)) << ole::LastActivationError();
  EXPECT_TRUE(GridIs(grid, 21, 5, CompatGrid()));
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
  // 1 TiB of nothing: refused on its first bytes, with the path and why.
  WriteBytes(local, "");
  ASSERT_NO_FATAL_FAILURE(ExtendWithAHole(local, 1ull << 40));
  COleVariant grid;
  auto failure = Fails([&] { testing_support::RunDrawSequence(grid); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->description,
            "Cannot open \"C:\\GraphicsTest.xls\" (" + local + "): not a compound file (bad signature)");

  // A workbook extended to 64 GiB reads as the workbook.
  std::filesystem::remove(local);
  WriteBytes(local, ReadBytes(FixturePath("writeexcel_compat.xls")));
  ASSERT_NO_FATAL_FAILURE(ExtendWithAHole(local, 64ull << 30));
  bool started = false;
  failure = Fails([&] { started = testing_support::RunDrawSequence(grid); });
  ASSERT_FALSE(failure) << failure->description;
  ASSERT_TRUE(started) << ole::LastActivationError();
  EXPECT_TRUE(GridIs(grid, 21, 5, CompatGrid()));
}

TEST_F(OutOfProcess, FailuresCrossWithTheirDescription) {
  XlApplication app;
  ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr)) << ole::LastActivationError();
  XlWorkbooks books = app.GetWorkbooks();
  COleVariant o = Omitted();
  auto failure =
      Fails([&] { XlWorkbook book = books.Open("C:\\missing.xls", o, o, o, o, o, o, o, o, o, o, o, o, o, o); });
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->fromServer);
  EXPECT_EQ(failure->code, 1004);
  EXPECT_EQ(failure->description,
            "Cannot open \"C:\\missing.xls\" (" + driveC_ + "/missing.xls): No such file or directory");
}

TEST_F(OutOfProcess, ConfigureHandsOverTheWorkbookAndEndsWhenLetGo) {
  const std::string local = driveC_ + "/GraphicsTest.xls";
  WriteBytes(local, ReadBytes(FixturePath("xlwt_values.xls")));
  const std::string bin = temp_.path() + "/bin", record = temp_.path() + "/xdg-open.args";
  WriteBytes(
      bin + "/xdg-open",
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part'\n/bin/mv '" + record + ".part' '" + record + "'\n",
      0755);
  ScopedEnv path("PATH", bin);  // the server inherits it
  {
    COleVariant covTrue(static_cast<short>(TRUE));
    COleVariant covFalse(static_cast<short>(FALSE));
    COleVariant covOptional(static_cast<LONG>(DISP_E_PARAMNOTFOUND), VT_ERROR);
    XlApplication app;
    XlWorkbook book;
    XlWorkbooks books;
    ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr)) << ole::LastActivationError();
    books = app.GetWorkbooks();
    book = books.Open("C:\\GraphicsTest.xls", covOptional, covFalse, covOptional, covOptional, covOptional, covTrue,
                      covOptional, covOptional, covTrue, covTrue, covOptional, covOptional, covOptional, covOptional);
    book.Activate();
    app.SetVisible(TRUE);
  }
  for (int i = 0; i < 3000 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadBytes(record), local + "\n");
}

}  // namespace
}  // namespace spreadsheet_test
