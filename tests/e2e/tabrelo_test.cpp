/*
 * Implements the TabreloTest fixture. SetUp gives each test a fresh temp folder holding a data
 * folder, points XDG_DATA_HOME at it for the test process too, and opens a private Screen. The
 * helpers start programs with ProgramEnvironment, keep their Process objects in processes_ and
 * their log files in logFiles_, and drive the dialog through screen_. TearDown prints the logs and
 * saves a screenshot on failure. It then kills every tabrelo and spreadsheet process still found
 * for this data folder, and only after that drops the screen, the variable and the temp folder.
 * Since ProgramEnvironment dereferences screen_, every starting helper needs SetUp to have
 * succeeded.
 */
#include "tests/e2e/tabrelo_test.h"

#include <X11/keysym.h>

#include <filesystem>
#include <iostream>

namespace e2e {

const char* const kTabreloProgram = TABRELO_E2E_TABRELO;
const char* const kSpreadsheetProgram = TABRELO_E2E_SPREADSHEET;

namespace {

// Used only by StartClient, which puts the caller's arguments after it.
const char* const kAutomationClientProgram = TABRELO_E2E_CLIENT;
// Where the screen is left when a test fails; an old one would mislead.
std::string FailureScreenshotPath() {
  // Parameterized tests carry '/' in their names, for example suite "Template/ControlPlaces" and
  // test "FramedOnTheirTemplateRectangle/DRAW". Replacing each '/' turns this into
  // "Template-ControlPlaces.FramedOnTheirTemplateRectangle-DRAW", so the file stays directly in
  // the output folder.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name)
    if (c == '/') c = '-';
  return std::string(TABRELO_E2E_OUTPUT_DIR) + "/e2e-failed-" + name + ".png";
}
}  // namespace

void TabreloTest::SetUp() {
  // This is the first step, so a screenshot found after the run belongs to this run's failure even
  // when a later step of SetUp fails.
  std::filesystem::remove(FailureScreenshotPath());
  temp_ = std::make_unique<TempFolder>("tabrelo-e2e");
  dataHome_ = temp_->path() + "/data";
  std::filesystem::create_directories(dataHome_);
  // Emplaced only once the folder exists; resetting it in TearDown ends the setting.
  dataHomeVariable_.emplace("XDG_DATA_HOME", dataHome_);
  try {
    // Screen's constructor may throw. FAIL() then returns from SetUp and gtest skips the test
    // body, but TearDown still runs with screen_ null, which is why TearDown checks screen_ before
    // grabbing.
    screen_ = std::make_unique<Screen>();
  } catch (const std::exception& error) {
    FAIL() << error.what();
  }
}

void TabreloTest::TearDown() {
  if (HasFailure()) {
    // The logs come first, so they are printed even when the screenshot cannot be written.
    std::cerr << Logs();
    // The screen as the failure left it, to look at.
    std::string path = FailureScreenshotPath();
    if (screen_ && WritePng(screen_->GrabScreen(), path)) std::cerr << "The screen at the failure: " << path << "\n";
  }
  processes_.clear();
  // What activation started is not our child: find it by its data folder.
  KillAll(TabreloProcesses());
  KillAll(SpreadsheetProcesses());
  // The screen goes after the programs that draw on it, and the temp folder goes last because the
  // logs and the data folder live in it.
  screen_.reset();
  dataHomeVariable_.reset();
  temp_.reset();
}

// With dataHome_ "/tmp/t/data" this gives "/tmp/t/data/tabrelo/drive_c/GraphicsTest.xls".
std::string TabreloTest::WorkbookPath() const { return dataHome_ + "/tabrelo/drive_c/GraphicsTest.xls"; }

void TabreloTest::RegisterSpreadsheet() {
  Process::Options options;
  options.environment = ProgramEnvironment();
  options.outputFile = temp_->path() + "/regserver.log";
  // The log is listed before the run, so Logs() shows it even when the server hangs and the
  // assertion below fails.
  logFiles_.push_back(options.outputFile);
  Process regserver({kSpreadsheetProgram, "/RegServer"}, options);
  // ASSERT in a void helper only returns from it, so callers should check HasFatalFailure() if
  // they must stop.
  ASSERT_TRUE(regserver.WaitForExit()) << "spreadsheet /RegServer did not finish";
  ASSERT_EQ(regserver.exitCode(), 0) << ReadFile(options.outputFile);
}

void TabreloTest::MakeWorkbook(const std::vector<std::string>& rows) {
  std::filesystem::create_directories(std::filesystem::path(WorkbookPath()).parent_path());
  // Each row becomes a separate argument after the workbook path.
  std::vector<std::string> argv{"/usr/bin/python3", TABRELO_E2E_MAKE_WORKBOOK, WorkbookPath()};
  argv.insert(argv.end(), rows.begin(), rows.end());
  Process::Options options;
  // The script gets the plain environment, not the test's display and data folder, because it is
  // given the workbook's path directly. Its log is not added to logFiles_; the assertion message
  // prints it instead.
  options.environment = CurrentEnvironment();
  options.outputFile = temp_->path() + "/make_workbook.log";
  Process python(argv, options);
  ASSERT_TRUE(python.WaitForExit(60s)) << "make_workbook.py did not finish";
  ASSERT_EQ(python.exitCode(), 0) << ReadFile(options.outputFile);
}

Environment TabreloTest::ProgramEnvironment() const {
  Environment environment = CurrentEnvironment();
  environment["DISPLAY"] = screen_->display();
  environment["XDG_DATA_HOME"] = dataHome_;
  return environment;
}

bool TabreloTest::WaitForDialogPainted(XWindow dialog) {
  const Rgb face = FaceColour();
  // The middle of each title: the ends of a title too wide for its button
  // are not what this waits for.
  Rect buttons{kDrawButton.left, kDrawButton.top, kConfigureButton.right, kDrawButton.bottom};
  // The rectangle spans both buttons, from DRAW's left (143) to Configure Excel's right (470) and
  // from 453 to 482. "figure Exc" is the middle of "Configure Excel".
  if (!screen_->WaitUntilShows(dialog, buttons, "DRAW", face) ||
      !screen_->WaitUntilShows(dialog, buttons, "figure Exc", face))
    return false;
  // A second expose may still be on its way: wait for two equal looks.
  Image previous = screen_->Grab(dialog);
  // The first call compares against the grab taken before waiting. The answer is false only when
  // WaitUntil gives up before two consecutive grabs are equal.
  return WaitUntil([&] {
    Image now = screen_->Grab(dialog);
    bool same = now.pixels == previous.pixels;
    previous = std::move(now);
    return same;
  });
}

XWindow TabreloTest::StartAndWaitForDialog() { return StartAndWaitForDialog(ProgramEnvironment()); }

XWindow TabreloTest::StartAndWaitForDialog(const Environment& environment) {
  Process::Options options;
  options.environment = environment;
  // The number is the count before the push, so the first program logs to tabrelo-0.log. Clients
  // use the same counter, so every name is different.
  options.outputFile = temp_->path() + "/tabrelo-" + std::to_string(processes_.size()) + ".log";
  logFiles_.push_back(options.outputFile);
  // The process is pushed before waiting, so processes_.back() and TearDown reach it even if no
  // dialog shows.
  processes_.push_back(std::make_unique<Process>(std::vector<std::string>{kTabreloProgram}, options));
  return WaitForDialog();
}

XWindow TabreloTest::WaitForDialog() {
  XWindow dialog = screen_->WaitForWindow("Graphics");
  // EXPECT rather than ASSERT, because the helper must return a value. Callers ASSERT_NE on the 0
  // it returns.
  EXPECT_NE(dialog, 0u) << "the dialog \"Graphics\" did not show";
  if (dialog) {
    EXPECT_TRUE(WaitForDialogPainted(dialog)) << "the dialog's buttons were not painted";
  }
  return dialog;
}

ExpectedPicture TabreloTest::PictureFrom(XWindow dialog) {
  ExpectedPicture picture(ClientArea(dialog), *screen_);
  constexpr int kMargin = 8;
  for (const Rect& button : {kDrawButton, kConfigureButton})
    picture.Ignore({button.left - kMargin, button.top - kMargin, button.right + kMargin, button.bottom + kMargin});
  return picture;
}

Image TabreloTest::ClientArea(XWindow dialog) { return screen_->Grab(dialog, {0, 0, kClientWidth, kClientHeight}); }

::testing::AssertionResult TabreloTest::ShowsPicture(XWindow dialog, const ExpectedPicture& expected,
                                                    const std::string& name) {
  // The wait's result is not used. If the picture never settles, the final Matches still reports
  // the mismatch under `name`.
  WaitUntil([&] { return expected.Differences(ClientArea(dialog)).empty(); });
  return expected.Matches(ClientArea(dialog), name);
}

void TabreloTest::ClickButton(XWindow dialog, const Rect& button) {
  // For DRAW this is (192, 467).
  screen_->Click(dialog, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
}

bool TabreloTest::TabToConfigureExcel(XWindow dialog) {
  screen_->Focus(dialog);
  screen_->Key(XK_Tab);
  // This is a one-pixel row 4 pixels inside Configure Excel's top edge, x 379 to 465. A single
  // black pixel there counts as the focus dots.
  const Rect dots{kConfigureButton.left + 4, kConfigureButton.top + 4, kConfigureButton.right - 4,
                  kConfigureButton.top + 5};
  return WaitUntil([&] {
    for (Rgb pixel : screen_->Grab(dialog, dots).pixels)
      if (pixel == MakeRgb(0, 0, 0)) return true;
    return false;
  });
}

Process& TabreloTest::StartClient(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{kAutomationClientProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Process::Options options;
  options.environment = ProgramEnvironment();
  options.outputFile = temp_->path() + "/client-" + std::to_string(processes_.size()) + ".log";
  options.pipeStdio = true;
  logFiles_.push_back(options.outputFile);
  processes_.push_back(std::make_unique<Process>(argv, options));
  // The reference stays valid when processes_ grows later, because the vector moves only the
  // unique_ptr, not the Process it owns.
  return *processes_.back();
}

std::vector<pid_t> TabreloTest::SpreadsheetProcesses() const {
  // The search is by program path and by XDG_DATA_HOME equal to this test's data folder, so it
  // also finds processes that activation started.
  return ProcessesOf(kSpreadsheetProgram, "XDG_DATA_HOME", dataHome_);
}

std::vector<pid_t> TabreloTest::TabreloProcesses() const {
  return ProcessesOf(kTabreloProgram, "XDG_DATA_HOME", dataHome_);
}

bool TabreloTest::WaitUntilNoSpreadsheet(std::chrono::milliseconds limit) const {
  // The limit defaults to 15 s, as the header declares.
  return WaitUntil([this] { return SpreadsheetProcesses().empty(); }, limit);
}

XWindow TabreloTest::WaitForBox(const std::string& title) { return screen_->WaitForWindow(title); }

bool TabreloTest::BoxShows(XWindow box, const std::string& text) {
  Rect whole = screen_->Geometry(box);
  // The rectangle is in the box's own coordinates and covers all of it, so the text may appear
  // anywhere in the box.
  return screen_->WaitUntilShows(box, {0, 0, whole.width(), whole.height()}, text, FaceColour());
}

void TabreloTest::DismissBox(XWindow box) {
  screen_->Focus(box);
  screen_->Key(XK_Return);
}

std::string TabreloTest::Logs() const {
  std::string logs;
  for (const std::string& file : logFiles_) {
    std::string text = ReadFile(file);
    // Empty logs are left out. A missing final newline is added so that the next heading starts on
    // a line of its own; back() is safe because text is not empty.
    if (!text.empty())
      logs += "---- " + std::filesystem::path(file).filename().string() + " ----\n" + text +
              (text.back() == '\n' ? "" : "\n");
  }
  return logs;
}

}  // namespace e2e
