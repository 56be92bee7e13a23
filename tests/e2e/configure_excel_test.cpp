// Configure Excel for real: the spreadsheet server hands the workbook to
// the desktop's editor through the first xdg-open on PATH; a stand-in
// xdg-open shows what the program does with each answer, and Gnumeric is
// the real editor.
#include <filesystem>

#include "spreadsheet/server/desktop_editor.h"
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
    return StartAndWaitForDialog(environment);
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

  ClickButton(dialog, kConfigureButton);
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(record).empty(); })) << "xdg-open was not run";
  EXPECT_EQ(ReadFile(record), "1\n" + WorkbookPath() + "\n");
  EXPECT_TRUE(WaitUntilNoSpreadsheet()) << "the spreadsheet server is still running once released";
  EXPECT_TRUE(screen_->ViewableWindowsTitled("Tabrelo").empty()) << "Configure Excel reported an error";
  EXPECT_TRUE(program.Running());
  EXPECT_TRUE(screen_->Viewable(dialog));
  EXPECT_EQ(ReadFile(WorkbookPath()), workbookBefore);
}

// A hand-off that fails shows the error box with the reason, and the
// program goes on.
struct FailedHandOff {
  const char* name;
  const char* xdgOpen;  // the stand-in's script; none on PATH when null
  std::vector<std::string> shown;
};
void PrintTo(const FailedHandOff& c, std::ostream* out) { *out << c.name; }

class FailedHandOffs : public ConfigureExcel, public ::testing::WithParamInterface<FailedHandOff> {};

TEST_P(FailedHandOffs, ShowTheReasonInTheErrorBox) {
  const std::string bin = temp_->path() + "/bin";
  std::filesystem::create_directories(bin);
  if (GetParam().xdgOpen) WriteFile(bin + "/xdg-open", std::string("#!/bin/sh\n") + GetParam().xdgOpen, 0755);
  XWindow dialog = StartWithPath(bin);
  ASSERT_NE(dialog, 0u);
  Process& program = *processes_.back();

  ClickButton(dialog, kConfigureButton);
  XWindow box = WaitForBox("Tabrelo");
  ASSERT_NE(box, 0u) << "no error box";
  for (const std::string& text : GetParam().shown) EXPECT_TRUE(BoxShows(box, text)) << "the box does not say " << text;
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
  DismissBox(box);
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Tabrelo").empty(); }));
  EXPECT_TRUE(program.Running());
  EXPECT_TRUE(screen_->Viewable(dialog));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedHandOffs,
    ::testing::Values(FailedHandOff{"XdgOpenMissing", nullptr, {"xdg-open was not found on PATH", "xdg-utils"}},
                      FailedHandOff{"XdgOpenExits3",
                                    "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
                                    {"(exit status 3)", "no method available for opening"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The desktop's real editor, Gnumeric, chosen as this user's default for
// .xls files in a home folder of the test's own (it keeps its settings
// there), with no session bus or desktop of the machine to reach.
class InGnumeric : public ConfigureExcel {
 protected:
  void SetUp() override {
    ConfigureExcel::SetUp();
    if (HasFatalFailure()) return;
    gnumeric_ = spreadsheet::FindOnPath("gnumeric").value_or("");
    ssconvert_ = spreadsheet::FindOnPath("ssconvert").value_or("");
    if (gnumeric_.empty() || ssconvert_.empty())
      FAIL() << "Gnumeric is not installed (apt-get install gnumeric; scripts/test installs it)";
    const std::string home = temp_->path() + "/home";
    WriteFile(home + "/.config/mimeapps.list", "[Default Applications]\napplication/vnd.ms-excel=gnumeric.desktop\n");
    environment_ = ProgramEnvironment();
    environment_["HOME"] = home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                             "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS"})
      environment_.erase(name);
  }

  void TearDown() override {
    if (!gnumeric_.empty()) KillAll(ProcessesOf(gnumeric_, "XDG_DATA_HOME", dataHome_));
    ConfigureExcel::TearDown();
  }

  // The editor's window showing the workbook, once it is viewable; 0 when
  // none showed within `limit` (a cold start of Gnumeric takes seconds).
  XWindow WaitForEditor(std::chrono::milliseconds limit = 30s) {
    XWindow found = 0;
    WaitUntil(
        [&] {
          for (XWindow window : screen_->WindowsWhoseTitle([](const std::string& title) {
                 return title.find("GraphicsTest.xls") != std::string::npos &&
                        title.find("Gnumeric") != std::string::npos;
               }))
            if (screen_->Viewable(window)) found = window;
          return found != 0;
        },
        limit);
    return found;
  }

  // Writes the workbook the way Gnumeric saves it: `csv` (a heading row,
  // then a label and columns B to E per row) converted by its ssconvert.
  void SaveWithGnumericsWriter(const std::string& csv) {
    const std::string input = temp_->path() + "/edited.csv";
    WriteFile(input, csv);
    Process::Options options;
    options.environment = environment_;
    options.outputFile = temp_->path() + "/ssconvert.log";
    logFiles_.push_back(options.outputFile);
    Process convert({ssconvert_, "-T", "Gnumeric_Excel:excel_biff8", input, WorkbookPath()}, options);
    ASSERT_TRUE(convert.WaitForExit(60s)) << "ssconvert did not finish";
    ASSERT_EQ(convert.exitCode(), 0) << ReadFile(options.outputFile);
  }

  std::string gnumeric_, ssconvert_;
  Environment environment_;
};

TEST_F(InGnumeric, ConfigureExcelOpensTheWorkbookThatOutlivesTheServer) {
  XWindow dialog = StartAndWaitForDialog(environment_);
  ASSERT_NE(dialog, 0u);
  Process& program = *processes_.back();
  const std::string workbookBefore = ReadFile(WorkbookPath());

  ClickButton(dialog, kConfigureButton);
  XWindow editor = WaitForEditor();
  ASSERT_NE(editor, 0u) << "no Gnumeric window titled with GraphicsTest.xls showed";
  const pid_t gnumeric = screen_->WindowPid(editor);
  ASSERT_GT(gnumeric, 0) << "the editor's window names no process";
  EXPECT_TRUE(WaitUntilNoSpreadsheet()) << "the spreadsheet server is still running";
  EXPECT_TRUE(IsRunning(gnumeric)) << "the editor went with the spreadsheet server";
  EXPECT_TRUE(screen_->ViewableWindowsTitled("Tabrelo").empty()) << "Configure Excel reported an error";
  EXPECT_TRUE(program.Running());

  // The user closes the editor without changing anything.
  screen_->CloseBox(editor);
  EXPECT_TRUE(WaitUntil([&] { return !IsRunning(gnumeric); })) << "Gnumeric did not close";
  EXPECT_EQ(ReadFile(WorkbookPath()), workbookBefore) << "the workbook changed";
  EXPECT_TRUE(program.Running());
}

TEST_F(InGnumeric, TheNextDrawPaintsWhatTheEditorSaved) {
  XWindow dialog = StartAndWaitForDialog(environment_);
  ASSERT_NE(dialog, 0u);
  ExpectedPicture before = PictureFrom(dialog);
  ExpectedPicture after = before;
  before.DrawRow({130, 50, 150, 80});
  ClickButton(dialog, kDrawButton);
  ASSERT_TRUE(ShowsPicture(dialog, before, "before-the-edit"));
  ASSERT_TRUE(WaitUntilNoSpreadsheet());

  const std::string original = ReadFile(WorkbookPath());
  SaveWithGnumericsWriter(
      "Row,Width,Height,Top,Centre offset\n"
      "Rectangle 1,3000,2000,20000,25000\n"
      "Rectangle 2,2100,1500,30000,-9000\n");
  ASSERT_NE(ReadFile(WorkbookPath()), original) << "ssconvert did not rewrite the workbook";
  // Erase the first picture, then DRAW again.
  screen_->CoverAndUncover(dialog);
  ASSERT_TRUE(WaitUntil([&] { return ClientArea(dialog).At(kOrigin, kOrigin) == FaceColour(); }));
  after.DrawRow({335, 200, 365, 220});
  after.DrawRow({0, 300, 20, 315});
  ClickButton(dialog, kDrawButton);
  EXPECT_TRUE(ShowsPicture(dialog, after, "after-the-edit"));
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
  EXPECT_TRUE(screen_->ViewableWindowsTitled("Tabrelo").empty()) << "DRAW reported an error";
}

}  // namespace
}  // namespace e2e
