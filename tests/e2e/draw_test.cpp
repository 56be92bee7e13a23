// DRAW for real: the program starts the spreadsheet server, reads the
// workbook, paints, and lets the server go.
#include <X11/keysym.h>

#include "platform/ole/registry.h"
#include "tests/e2e/tabrelo_test.h"
#include "tests/spreadsheet/test_env.h"

namespace e2e {
namespace {

// A workbook row (columns B to E, hundredths of a pixel) and the rectangle
// it gives: top = D/100, bottom = (D+C)/100, left and right from the centre
// 10000+E less and plus B/2, truncated, then divided by 100 toward zero.
struct Row {
  std::string cells;
  bool drawn;
  Rect rectangle;
};

const std::vector<Row> kRows = {
    {"2000,3000,5000,4000", true, {130, 50, 150, 80}},               // the worked example
    {"2100,1500,30000,-9000", true, {0, 300, 20, 315}},              // centre 1000: left is -50/100, 0 toward zero
    {"1001,1000,35000,0", true, {94, 350, 105, 360}},                // 9499.5 and 10500.5 truncate before dividing
    {"3000,2000,20000,25000", true, {335, 200, 365, 220}},           // right of the X axis label
    {"4000,4000,10000,", false, {}},                                 // a blank cell: not drawn
    {"", false, {}},                                                 // an empty row
    {"1999.99,1000.5,40000.9,15000.2", true, {240, 400, 259, 410}},  // each cell truncates first
};

std::vector<std::string> CellsOf(const std::vector<Row>& rows) {
  std::vector<std::string> cells;
  for (const Row& row : rows) cells.push_back(row.cells);
  return cells;
}

std::vector<ProcessInfo> ZombieChildren(pid_t parent) {
  std::vector<ProcessInfo> zombies;
  for (const ProcessInfo& child : ChildrenOf(parent))
    if (child.state == 'Z') zombies.push_back(child);
  return zombies;
}

enum class Trigger { Return, Click };
void PrintTo(Trigger trigger, std::ostream* out) { *out << (trigger == Trigger::Return ? "Return" : "Click"); }

class Draw : public TabreloTest {
 protected:
  void SetUp() override {
    TabreloTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterSpreadsheet();
  }

  void Press(XWindow dialog, Trigger trigger) {
    if (trigger == Trigger::Return) {
      screen_->Focus(dialog);
      screen_->Key(XK_Return);
    } else {
      ClickButton(dialog, kDrawButton);
    }
  }
};

class DrawTriggers : public Draw, public ::testing::WithParamInterface<Trigger> {};

TEST_P(DrawTriggers, PaintsEachCompleteRowAndLetsTheSpreadsheetGo) {
  MakeWorkbook(CellsOf(kRows));
  const std::string workbookBefore = ReadFile(WorkbookPath());
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  ExpectedPicture expected = PictureFrom(dialog);
  for (const Row& row : kRows)
    if (row.drawn) expected.DrawRow(row.rectangle);

  Press(dialog, GetParam());
  EXPECT_TRUE(ShowsPicture(dialog, expected, GetParam() == Trigger::Return ? "draw-return" : "draw-click"));
  EXPECT_TRUE(WaitUntilNoSpreadsheet()) << "the spreadsheet server is still running after DRAW";
  EXPECT_TRUE(WaitUntil([&] { return ZombieChildren(processes_.back()->pid()).empty(); }))
      << "the program left its ended spreadsheet server unreaped";
  EXPECT_EQ(ReadFile(WorkbookPath()), workbookBefore) << "DRAW changed the workbook";
  EXPECT_TRUE(processes_.back()->Running());
  EXPECT_TRUE(screen_->ViewableWindowsTitled("Tabrelo").empty()) << "DRAW reported an error";

  if (GetParam() == Trigger::Return) {
    std::string path = std::string(TABRELO_E2E_OUTPUT_DIR) + "/e2e-screenshot.png";
    EXPECT_TRUE(WritePng(screen_->Grab(dialog), path)) << "cannot write " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(By, DrawTriggers, ::testing::Values(Trigger::Return, Trigger::Click),
                         [](const auto& info) { return info.param == Trigger::Return ? "Return" : "Click"; });

TEST_F(Draw, TheLabelsSitWithTheirTopLeftCornerOnTheAxisEnds) {
  // Black text on an opaque white box from the point right and down; the
  // full-picture comparison holds this too, this says it in so many words.
  MakeWorkbook({"2000,3000,5000,4000"});
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Press(dialog, Trigger::Return);
  Image xLabel = screen_->RenderText("X Axes", kWhite);
  Image zLabel = screen_->RenderText("Z Axes", kWhite);
  auto showsAt = [&](const Image& label, int x, int y) {
    return ClientArea(dialog).Crop({x, y, x + label.width, y + label.height}).pixels == label.pixels;
  };
  ASSERT_TRUE(WaitUntil([&] { return showsAt(xLabel, kXAxisEnd, kOrigin); })) << "\"X Axes\" is not shown at (250,100)";
  EXPECT_TRUE(showsAt(zLabel, kZAxisEndX, kZAxisEndY)) << "\"Z Axes\" is not shown at (20,250)";
  Image shown = ClientArea(dialog);
  EXPECT_EQ(shown.At(kXAxisEnd - 1, kOrigin), kAxisColour) << "the X axis stops short of (249,100)";
  // The end point itself is not the axis's: the label's white box starts there.
  EXPECT_EQ(shown.At(kXAxisEnd, kOrigin), kWhite) << "(250,100) is not the label box's white";
  int dark = 0;
  for (int y = kOrigin; y < kOrigin + xLabel.height; ++y)
    for (int x = kXAxisEnd; x < kXAxisEnd + xLabel.width; ++x)
      if (shown.At(x, y) != kWhite) ++dark;
  EXPECT_GT(dark, 20) << "no text in the X label's box";
}

// An expose repaints the dialog without the picture: nothing drawn is kept.
struct Expose {
  const char* name;
  void (*expose)(Screen&, XWindow);
};
void PrintTo(const Expose& expose, std::ostream* out) { *out << expose.name; }

class Exposes : public Draw, public ::testing::WithParamInterface<Expose> {};

TEST_P(Exposes, EraseThePicture) {
  MakeWorkbook({"2000,3000,5000,4000"});
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Image before = ClientArea(dialog);
  Press(dialog, Trigger::Return);
  ASSERT_TRUE(WaitUntil([&] { return ClientArea(dialog).At(kOrigin, kOrigin) == kAxisColour; }))
      << "DRAW painted nothing";
  ASSERT_TRUE(WaitUntilNoSpreadsheet());
  GetParam().expose(*screen_, dialog);
  EXPECT_TRUE(WaitUntil([&] { return ClientArea(dialog).pixels == before.pixels; }))
      << "after the expose the dialog does not look as it did before DRAW";
  EXPECT_TRUE(processes_.back()->Running());
}

INSTANTIATE_TEST_SUITE_P(Ways, Exposes,
                         ::testing::Values(Expose{"CoveredAndUncovered",
                                                  [](Screen& s, XWindow w) { s.CoverAndUncover(w); }},
                                           Expose{"UnmappedAndMapped", [](Screen& s, XWindow w) { s.UnmapAndMap(w); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Draw, ATextCellShowsInvalidValueAndTheOtherRowsAreStillDrawn) {
  MakeWorkbook({"2000,3000,5000,4000", "1500,abc,2000,3000", "3000,2000,20000,25000"});
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  ExpectedPicture firstRow = PictureFrom(dialog);
  ExpectedPicture bothRows = firstRow;
  firstRow.DrawRow({130, 50, 150, 80});
  bothRows.DrawRow({130, 50, 150, 80});
  bothRows.DrawRow({335, 200, 365, 220});
  Press(dialog, Trigger::Return);

  XWindow box = WaitForBox("Invalid Value");
  ASSERT_NE(box, 0u) << "no \"Invalid Value\" box";
  EXPECT_NE(box, dialog);
  EXPECT_TRUE(BoxShows(box, "Enter the correct values in SpreadSheet"));
  EXPECT_EQ(screen_->TransientFor(box), 0u) << "the box has an owner";
  // The user moves the box off the picture (what it covered is painted
  // afresh, without the picture: nothing drawn is kept).
  Rect boxPlace = screen_->Geometry(box);
  Rect dialogPlace = screen_->Geometry(dialog);
  screen_->Move(box, 0, std::min(dialogPlace.bottom, screen_->height() - boxPlace.height()));
  // The box stops the scan: the row before is drawn, the row after not yet.
  EXPECT_TRUE(ShowsPicture(dialog, firstRow, "invalid-value-first-row"));

  // The box has no owner, so the dialog still takes input meanwhile.
  EXPECT_TRUE(TabToConfigureExcel(dialog)) << "the dialog took no keyboard input while the box was up";

  DismissBox(box);
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Invalid Value").empty(); }));
  EXPECT_TRUE(ShowsPicture(dialog, bothRows, "invalid-value-both-rows"));
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
  EXPECT_TRUE(processes_.back()->Running());
}

TEST_F(Draw, EveryTextCellHasItsOwnBox) {
  // Two text cells in one row: two boxes, one after the other; the row is not drawn.
  MakeWorkbook({"wide,3000,tall,4000"});
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Image before = ClientArea(dialog);
  Press(dialog, Trigger::Return);
  for (int box = 1; box <= 2; ++box) {
    XWindow shown = WaitForBox("Invalid Value");
    ASSERT_NE(shown, 0u) << "box " << box << " did not show";
    DismissBox(shown);
    ASSERT_TRUE(WaitUntil([&] { return !screen_->Exists(shown) || !screen_->Viewable(shown); }));
  }
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
  EXPECT_TRUE(screen_->ViewableWindowsTitled("Invalid Value").empty()) << "a third box showed";
  EXPECT_EQ(ClientArea(dialog).pixels, before.pixels) << "an incomplete row was drawn";
}

TEST_F(Draw, AMissingWorkbookShowsTheErrorNamingItsPath) {
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Process& program = *processes_.back();
  Press(dialog, Trigger::Return);
  XWindow box = WaitForBox("Tabrelo");
  ASSERT_NE(box, 0u) << "no error box";
  EXPECT_TRUE(BoxShows(box, "C:\\GraphicsTest.xls")) << "the error does not name the workbook";
  EXPECT_TRUE(WaitUntilNoSpreadsheet()) << "the spreadsheet server is still running";
  DismissBox(box);
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Tabrelo").empty(); }));
  EXPECT_TRUE(program.Running());
  EXPECT_TRUE(screen_->Viewable(dialog));
}

TEST_F(Draw, TwoDrawsInARowPaintTheSamePictureAndLeaveNoServer) {
  MakeWorkbook({"2000,3000,5000,4000", "2100,1500,30000,-9000"});
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  ExpectedPicture expected = PictureFrom(dialog);
  expected.DrawRow({130, 50, 150, 80});
  expected.DrawRow({0, 300, 20, 315});
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("DRAW number " + std::to_string(round));
    Press(dialog, Trigger::Return);
    EXPECT_TRUE(ShowsPicture(dialog, expected, "draw-twice"));
    EXPECT_TRUE(WaitUntilNoSpreadsheet());
    if (round == 1) {
      screen_->CoverAndUncover(dialog);
      ASSERT_TRUE(WaitUntil([&] { return ClientArea(dialog).At(kOrigin, kOrigin) == FaceColour(); }))
          << "the expose did not erase the first picture";
    }
  }
}

// Nothing erases the client area before DRAW paints: a DRAW of another
// workbook leaves the first picture on the screen under its own.
TEST_F(Draw, ADrawOfAnotherWorkbookPaintsOverThePicture) {
  MakeWorkbook({"2000,3000,5000,4000"});
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  ExpectedPicture expected = PictureFrom(dialog);
  expected.DrawRow({130, 50, 150, 80});
  Press(dialog, Trigger::Return);
  ASSERT_TRUE(ShowsPicture(dialog, expected, "first-workbook"));
  ASSERT_TRUE(WaitUntilNoSpreadsheet());

  MakeWorkbook({"", "2100,1500,30000,-9000"});
  expected.DrawRow({0, 300, 20, 315});
  Press(dialog, Trigger::Return);
  EXPECT_TRUE(ShowsPicture(dialog, expected, "both-workbooks"));
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The spreadsheet server stops answering in the middle of DRAW (SIGSTOP,
// by the stopping server registered in its place). The dialog repaints
// meanwhile but takes no input, the call gives up at its deadline with the
// usual error box, the server is ended with all it started, and DRAW works
// again once the real server is registered.
TEST_F(Draw, AServerStoppedMidDrawTimesOutWhileTheDialogRepaints) {
  constexpr auto kDeadline = 5s;
  // The programs inherit the test's environment.
  spreadsheet_test::ScopedEnv timeout("TABRELO_CALL_TIMEOUT_MS", "5000");
  MakeWorkbook({"2000,3000,5000,4000"});
  const std::string pidFile = temp_->path() + "/stopped.pid";
  CLSID clsid;
  ASSERT_EQ(ole::registry::FindProgId("Excel.Application", &clsid), S_OK);
  ASSERT_EQ(ole::registry::WriteClass({clsid, "Excel.Application",
                                       Quoted(TABRELO_E2E_STOPPING_SERVER) + " " + Quoted(kSpreadsheetProgram) + " " +
                                           Quoted(pidFile) + " /Automation"}),
            S_OK);
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Process& program = *processes_.back();
  ExpectedPicture expected = PictureFrom(dialog);
  expected.DrawRow({130, 50, 150, 80});

  const auto pressed = std::chrono::steady_clock::now();
  Press(dialog, Trigger::Click);
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(pidFile).empty(); })) << "the spreadsheet server was never stopped";
  const pid_t stopped = std::stoi(ReadFile(pidFile));
  ASSERT_TRUE(WaitForDialogPainted(dialog));
  const Image waiting = ClientArea(dialog);
  // A key while the call waits stays queued (a Tab would move the focus
  // dots), and an expose is repainted.
  screen_->Focus(dialog);
  screen_->Key(XK_Tab);
  screen_->CoverAndUncover(dialog);
  EXPECT_TRUE(WaitUntil([&] { return ClientArea(dialog).pixels == waiting.pixels; }, 3s))
      << "while the call waited, the dialog was not repainted or took the key";

  XWindow box = WaitForBox("Tabrelo");
  ASSERT_NE(box, 0u) << "no error box";
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, kDeadline) << "the call gave up before its deadline";
  EXPECT_TRUE(BoxShows(box, "\"Excel.Application\" did not answer DISPID 0x0000023C within 5 s"));
  EXPECT_FALSE(IsRunning(stopped)) << "the stopped spreadsheet server is still there";
  EXPECT_TRUE(WaitUntilNoSpreadsheet(5s));
  EXPECT_TRUE(ProcessesOf(TABRELO_E2E_STOPPING_SERVER, "XDG_DATA_HOME", dataHome_).empty())
      << "the server that activation started is still there";
  DismissBox(box);
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Tabrelo").empty(); }));

  RegisterSpreadsheet();
  Press(dialog, Trigger::Click);  // the queued Tab has moved the focus off DRAW
  EXPECT_TRUE(ShowsPicture(dialog, expected, "draw-after-a-stopped-server"));
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
  EXPECT_TRUE(program.Running());
}

}  // namespace
}  // namespace e2e
