// Configure Excel against the spreadsheet's objects served in this process:
// the dialog's button, and the calls behind it one at a time. The workbook
// goes to the desktop's editor through xdg-open; a stand-in xdg-open records
// what it was given.
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "excel/excel.h"
#include "spreadsheet_harness.h"
#include "tests/support/headless_dialog.h"

namespace spreadsheet_test {
namespace {

using testing_support::kConfigureExcelButton;

class ConfigureExcelTest : public SpreadsheetTest {
 protected:
  void SetUp() override {
    SpreadsheetTest::SetUp();
    bin_ = temp_.path() + "/bin";
    record_ = temp_.path() + "/xdg-open.args";
    std::filesystem::create_directories(bin_);
  }

  // A stand-in xdg-open, alone on PATH, that writes its argument count and
  // arguments to record_, one a line.
  void InstallXdgOpen() {
    WriteFile(bin_ + "/xdg-open",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$#\" \"$@\" > '" +
                   record_ +
                   ".part'\n"
                   "/bin/mv '" +
                   record_ + ".part' '" + record_ + "'\n",
               0755);
  }

  // What the stand-in recorded; it runs on its own, so wait for it.
  std::string Recorded() {
    for (int i = 0; i < 3000 && !std::filesystem::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = ReadFile(record_);
    std::filesystem::remove(record_);
    return text;
  }

  std::string bin_, record_;
  testing_support::HeadlessDialog dialog_;
};

TEST_F(ConfigureExcelTest, HandsTheWorkbookToTheDesktopEditor) {
  const std::string local = PlaceFixture("xlwt_values.xls", "GraphicsTest.xls");
  InstallXdgOpen();
  ScopedEnv path("PATH", bin_);
  EXPECT_EQ(dialog_.Click(kConfigureExcelButton), std::nullopt);
  EXPECT_EQ(Recorded(), "1\n" + local + "\n");
  // xdg-open runs detached: this process has no child left to reap.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // The dialog lets go without Quit; that is the end of the application too.
  EXPECT_FALSE(lifetime_.QuitRequested());
  EXPECT_TRUE(lifetime_.Finished());
}

TEST_F(ConfigureExcelTest, WithoutXdgOpenSaysWhatToInstall) {
  PlaceFixture("xlwt_values.xls", "GraphicsTest.xls");
  ScopedEnv path("PATH", bin_);  // an empty folder
  const std::string expected =
      "xdg-open was not found on PATH; install xdg-utils (apt-get install xdg-utils) to edit the workbook";
  EXPECT_EQ(dialog_.Click(kConfigureExcelButton), expected);
  EXPECT_EQ(lifetime_.LiveObjects(), 0u);
}

TEST_F(ConfigureExcelTest, VisibleFalseStartsNothing) {
  PlaceFixture("xlwt_values.xls", "GraphicsTest.xls");
  ScopedEnv path("PATH", bin_);  // no xdg-open: starting it would fail
  XlApplication app;
  ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
  XlWorkbooks books = app.GetWorkbooks();
  XlWorkbook book = OpenWorkbook(books, "C:\\GraphicsTest.xls");
  EXPECT_FALSE(Fails([&] { app.SetVisible(FALSE); }));
}

TEST_F(ConfigureExcelTest, EditorGetsTheActiveWorkbookElseTheLastOpened) {
  const std::string first = PlaceFixture("xlwt_values.xls", "first.xls");
  const std::string second = PlaceFixture("xlwt_values.xls", "second.xls");
  InstallXdgOpen();
  ScopedEnv path("PATH", bin_);
  struct Case {
    const char* name;
    bool activateFirst;
    std::string expected;
  } cases[] = {
      {"the first, activated", true, first},
      {"none activated: the last opened", false, second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XlApplication app;
    ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
    XlWorkbooks books = app.GetWorkbooks();
    XlWorkbook a = OpenWorkbook(books, "C:\\first.xls");
    XlWorkbook b = OpenWorkbook(books, "C:\\second.xls");
    if (c.activateFirst) a.Activate();
    app.SetVisible(TRUE);
    EXPECT_EQ(Recorded(), "1\n" + c.expected + "\n");
  }
}

TEST_F(ConfigureExcelTest, ClosedWorkbooksAreNotHandedOn) {
  PlaceFixture("xlwt_values.xls", "GraphicsTest.xls");
  ScopedEnv path("PATH", bin_);  // no xdg-open: starting it would fail
  XlApplication app;
  ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
  XlWorkbooks books = app.GetWorkbooks();
  COleVariant o = Omitted();
  XlWorkbook book = OpenWorkbook(books, "C:\\GraphicsTest.xls");
  book.Activate();
  book.Close(o, o, o);
  EXPECT_FALSE(Fails([&] { app.SetVisible(TRUE); }));
}

}  // namespace
}  // namespace spreadsheet_test
