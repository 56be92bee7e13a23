// Configure Excel for real: the spreadsheet server hands the workbook to
// the desktop's editor through the first xdg-open on PATH.
#include <filesystem>

#include "tests/e2e/tabrelo_test.h"

namespace e2e {
namespace {

class ConfigureExcel : public TabreloTest {
 protected:
  void SetUp() override {
    TabreloTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterSpreadsheet();
    MakeWorkbook({"2000,3000,5000,4000"});
  }

  // Starts the program with `path` as its PATH.
  XWindow StartWithPath(const std::string& path) {
    Environment environment = ProgramEnvironment();
    environment["PATH"] = path;
    StartTabrelo({}, environment);
    XWindow dialog = screen_->WaitForWindow("Graphics");
    EXPECT_NE(dialog, 0u) << "the dialog did not show";
    if (dialog) {
      EXPECT_TRUE(WaitForDialogPainted(dialog));
    }
    return dialog;
  }

  void ClickConfigureExcel(XWindow dialog) {
    screen_->Click(dialog, (kConfigureButton.left + kConfigureButton.right) / 2,
                   (kConfigureButton.top + kConfigureButton.bottom) / 2);
  }
};

TEST_F(ConfigureExcel, HandsTheWorkbooksLocalPathToXdgOpen) {
  // A stand-in xdg-open, first on PATH, that writes down its arguments.
  const std::string bin = temp_->path() + "/bin";
  const std::string record = temp_->path() + "/xdg-open.args";
  WriteFile(bin + "/xdg-open",
            "#!/bin/sh\n"
            "printf '%s\\n' \"$#\" \"$@\" > '" +
                record +
                ".part'\n"
                "/bin/mv '" +
                record + ".part' '" + record + "'\n",
            0755);
  XWindow dialog = StartWithPath(bin + ":" + CurrentEnvironment()["PATH"]);
  ASSERT_NE(dialog, 0u);
  Process& program = *processes_.back();
  const std::string workbookBefore = ReadFile(WorkbookPath());

  ClickConfigureExcel(dialog);
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(record).empty(); })) << "xdg-open was not run";
  EXPECT_EQ(ReadFile(record), "1\n" + WorkbookPath() + "\n");
  EXPECT_TRUE(WaitUntilNoSpreadsheet()) << "the spreadsheet server is still running once released";
  EXPECT_TRUE(screen_->ViewableWindowsTitled("Tabrelo").empty()) << "Configure Excel reported an error";
  EXPECT_TRUE(program.Running());
  EXPECT_TRUE(screen_->Viewable(dialog));
  EXPECT_EQ(ReadFile(WorkbookPath()), workbookBefore);
}

TEST_F(ConfigureExcel, WithoutXdgOpenTheErrorSaysWhatToInstall) {
  const std::string empty = temp_->path() + "/empty-bin";
  std::filesystem::create_directories(empty);
  XWindow dialog = StartWithPath(empty);
  ASSERT_NE(dialog, 0u);
  Process& program = *processes_.back();

  ClickConfigureExcel(dialog);
  XWindow box = WaitForBox("Tabrelo");
  ASSERT_NE(box, 0u) << "no error box";
  EXPECT_TRUE(BoxShows(box, "xdg-utils")) << "the error does not say to install xdg-utils";
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
  DismissBox(box);
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Tabrelo").empty(); }));
  EXPECT_TRUE(program.Running());
  EXPECT_TRUE(screen_->Viewable(dialog));
}

}  // namespace
}  // namespace e2e
