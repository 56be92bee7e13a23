// The fixture of the end-to-end tests: a private display, a data folder of
// its own (XDG_DATA_HOME, whose drive_c is C:\), the spreadsheet server
// registered there on request, and the real tabrelo program started in it.
// Everything a test started, directly or through activation, is ended when
// the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/expected_picture.h"
#include "tests/e2e/image.h"
#include "tests/e2e/process.h"
#include "tests/e2e/screen.h"
#include "tests/spreadsheet/test_env.h"

namespace e2e {

// The programs under test, from the build.
extern const char* const kTabreloProgram;
extern const char* const kSpreadsheetProgram;

// The main dialog's controls, in client-area pixels: the template's dialog
// units at base units 6 x 13, position and size each converted with the
// dialog manager's rounding (DRAW: 95,279 66 x 18 gives 143,453 99 x 29).
constexpr Rect kDrawButton{143, 453, 242, 482};
constexpr Rect kConfigureButton{375, 453, 470, 481};
constexpr Rect kDrawingGroup{21, 26, 608, 444};
constexpr int kClientWidth = 630;
constexpr int kClientHeight = 505;

class TabreloTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The local file behind C:\GraphicsTest.xls.
  std::string WorkbookPath() const;

  // `spreadsheet /RegServer` in this test's data folder.
  void RegisterSpreadsheet();
  // Writes C:\GraphicsTest.xls; see make_workbook.py for the rows.
  void MakeWorkbook(const std::vector<std::string>& rows);

  // The environment the program gets: this one, with the test's display
  // and data folder.
  Environment ProgramEnvironment() const;
  // Starts the program (it is then processes_.back()) and waits for its
  // dialog to show and be painted.
  XWindow StartAndWaitForDialog();
  XWindow StartAndWaitForDialog(const Environment& environment);
  // Waits for a dialog to show and be painted; 0 when none showed.
  XWindow WaitForDialog();
  // Waits until the dialog shows both buttons and has stopped changing.
  bool WaitForDialogPainted(XWindow dialog);
  // The client area as it shows now, as the start of DRAW's expected
  // picture; the push buttons (and a little around them, for titles too
  // wide for them) are left out.
  ExpectedPicture PictureFrom(XWindow dialog);
  Image ClientArea(XWindow dialog);
  // Waits until the window shows the picture (DRAW paints row after row),
  // then compares it; `name` names the pictures left of a mismatch.
  ::testing::AssertionResult ShowsPicture(XWindow dialog, const ExpectedPicture& expected, const std::string& name);

  // The user clicks the middle of a button.
  void ClickButton(XWindow dialog, const Rect& button);

  // Presses Tab in the dialog and waits for the focus dots to show on
  // Configure Excel: the dialog takes keyboard input, and what was sent to
  // the program before has been handled.
  bool TabToConfigureExcel(XWindow dialog);

  // The test automation client (automation_client.cpp), talking over pipes.
  Process& StartClient(const std::vector<std::string>& arguments);

  // The processes this test caused that still run.
  std::vector<pid_t> SpreadsheetProcesses() const;
  std::vector<pid_t> TabreloProcesses() const;
  bool WaitUntilNoSpreadsheet(std::chrono::milliseconds limit = 15s) const;

  // A message box: waits for the window titled `title`, checks by its
  // pixels that it shows `text` (a part of its message is enough).
  XWindow WaitForBox(const std::string& title);
  bool BoxShows(XWindow box, const std::string& text);
  // Dismisses a box the way a user does: it gets the focus (a window
  // manager gives it to a new window), then Return.
  void DismissBox(XWindow box);

  // What the programs the test started printed, for failure messages.
  std::string Logs() const;

  std::unique_ptr<TempFolder> temp_;
  std::unique_ptr<Screen> screen_;
  std::string dataHome_;
  // The test reads the same registry the programs write.
  std::optional<spreadsheet_test::ScopedEnv> dataHomeVariable_;
  std::vector<std::unique_ptr<Process>> processes_;
  std::vector<std::string> logFiles_;
};

}  // namespace e2e
