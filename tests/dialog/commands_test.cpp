// DRAW and Configure Excel against an in-process fake spreadsheet that
// records every call and counts every reference.
#include <gtest/gtest.h>

#include "tests/support/dialog_harness.h"
#include "tests/support/fake_excel.h"
#include "tests/support/grid.h"

namespace {

using testing_support::ClickButton;
using testing_support::DialogTest;
using testing_support::FakeExcel;
using testing_support::Grid;
using testing_support::kConfigureExcelButton;
using testing_support::kDrawButton;
using testing_support::TestableDlg;
using Op = win::DrawCall::Op;
using Strings = std::vector<std::string>;

// The fake's rendering of an omitted optional argument, and of true and false, which these
// commands pass as I2 1 and 0 rather than as VT_BOOL.
const std::string kOmitted = "ERROR:0x80020004";
const std::string kTrue = "I2:1";
const std::string kFalse = "I2:0";

class Commands : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlg.AttachTestWindow();
  }
  // Every handler must give back every reference it took on the fake, whether or not it failed.
  void TearDown() override { EXPECT_EQ(fake.TotalLiveReferences(), 0) << "references still held"; }

  // Returns the first recorded call with that dispid, or null if there is none.
  const FakeExcel::Call* FindCall(DISPID dispid) const {
    for (const auto& c : fake.calls)
      if (c.dispid == dispid) return &c;
    return nullptr;
  }

  FakeExcel fake;
  TestableDlg dlg;
};

// The open call's fifteen arguments: the path first, false third, true seventh and tenth, the
// eleventh varying between the two commands, and all the rest omitted.
Strings OpenArgs(const std::string& position11) {
  return {"BSTR:C:\\GraphicsTest.xls", kOmitted, kFalse, kOmitted, kOmitted, kOmitted, kTrue, kOmitted, kOmitted,
          kTrue, position11, kOmitted, kOmitted, kOmitted, kOmitted};
}

TEST_F(Commands, DrawCallsAndReleasesInOrder) {
  Grid grid;
  // One complete row, row 2, of four numbers.
  grid.Row(2, 2000.0, 3000.0, 5000.0, 4000.0);
  fake.QueueGrid(grid.value());
  // Set to 1 so that the draw is seen to set both to 10000.
  dlg.m_nOriginX = dlg.m_nOriginY = 1;

  dlg.OnDraw();

  // The range, worksheet and worksheets are freed right after the grid is read and before 0x115;
  // workbooks, workbook and application go last, after 0x12E.
  EXPECT_EQ(fake.log, (Strings{"call Application.23C", "call Workbooks.783", "call Workbook.1EE",
                               "call Worksheets.AA", "call Worksheet.C5", "call Range.56C", "free Range",
                               "free Worksheet", "free Worksheets", "call Workbook.115", "call Application.12E",
                               "free Workbooks", "free Workbook", "free Application"}));
  const Strings noArgs;
  struct Expected {
    DISPID dispid;
    WORD flags;
    Strings args;
    bool resultSlot;
  };
  // Each step's dispid, flags, arguments and whether a result slot is passed; only 0x115 and
  // 0x12E, counted below as close and quit, ask for no result. The range A1 to E21 matches the
  // grid's 21 rows and 5 columns.
  const Expected expected[] = {
      {0x23C, DISPATCH_PROPERTYGET, noArgs, true},
      {0x783, DISPATCH_METHOD, OpenArgs(kOmitted), true},
      {0x1EE, DISPATCH_PROPERTYGET, noArgs, true},
      {0xAA, DISPATCH_PROPERTYGET, {"I2:1"}, true},
      {0xC5, DISPATCH_PROPERTYGET, {"BSTR:A1", "BSTR:E21"}, true},
      {0x56C, DISPATCH_PROPERTYGET, noArgs, true},
      {0x115, DISPATCH_METHOD, {kFalse, kOmitted, kOmitted}, false},
      {0x12E, DISPATCH_METHOD, noArgs, false},
  };
  ASSERT_EQ(fake.calls.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(fake.calls[i].dispid, expected[i].dispid) << i;
    EXPECT_EQ(fake.calls[i].flags, expected[i].flags) << i;
    EXPECT_EQ(fake.calls[i].args, expected[i].args) << "call " << i;
    EXPECT_TRUE(fake.calls[i].named.empty()) << i;
    EXPECT_EQ(fake.calls[i].resultSlot, expected[i].resultSlot) << "call " << i;
  }
  EXPECT_EQ(dlg.m_nOriginX, 10000);
  EXPECT_EQ(dlg.m_nOriginY, 10000);
  // The single row draws one rectangle.
  EXPECT_EQ(backend.CallsOf(Op::Rectangle).size(), 1u);
}

TEST_F(Commands, ConfigureExcelOpensActivatesAndShowsWithoutClosing) {
  dlg.OnConfigureExcel();

  // Configure Excel sends neither 0x115 nor 0x12E, so it ends by freeing its three references and
  // nothing else.
  EXPECT_EQ(fake.log, (Strings{"call Application.23C", "call Workbooks.783", "call Workbook.130",
                               "call Application.22E", "free Workbooks", "free Workbook", "free Application"}));
  const FakeExcel::Call* open = FindCall(0x783);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->args, OpenArgs(kTrue));
  EXPECT_TRUE(open->resultSlot);
  const FakeExcel::Call* activate = FindCall(0x130);
  ASSERT_NE(activate, nullptr);
  EXPECT_EQ(activate->flags, DISPATCH_METHOD);
  EXPECT_FALSE(activate->resultSlot) << "Activate asks for no result";
  const FakeExcel::Call* visible = FindCall(0x22E);
  ASSERT_NE(visible, nullptr);
  EXPECT_EQ(visible->flags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(visible->args, Strings{"BOOL:-1"});
  EXPECT_EQ(visible->named, std::vector<DISPID>{DISPID_PROPERTYPUT});
  EXPECT_FALSE(visible->resultSlot);
  // Nothing is drawn.
  EXPECT_TRUE(backend.calls.empty());
}

// A failure at any step leaves the handler there: later calls do not run,
// nothing is drawn, every reference is given back, and the exception
// carries the server's description.
TEST_F(Commands, AFailingStepEndsTheHandlerAndReleasesEverything) {
  struct Case {
    bool draw;
    DISPID failing;
    std::size_t callsMade;
  };
  // callsMade is the failing call's position in its handler's sequence, counting itself: DRAW's
  // 0x23C to 0x12E give 1 to 8, and Configure Excel's four steps give 1 to 4.
  const Case cases[] = {
      {true, 0x23C, 1}, {true, 0x783, 2},  {true, 0x1EE, 3},  {true, 0xAA, 4},   {true, 0xC5, 5},
      {true, 0x56C, 6}, {true, 0x115, 7},  {true, 0x12E, 8},  {false, 0x23C, 1}, {false, 0x783, 2},
      {false, 0x130, 3}, {false, 0x22E, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.draw ? "DRAW" : "Configure Excel") << " failing at 0x" << std::hex
                                    << c.failing);
    fake.calls.clear();
    fake.log.clear();
    fake.failDispid = c.failing;
    Grid grid;
    grid.Row(2, 2000.0, 3000.0, 5000.0, 4000.0);
    fake.QueueGrid(grid.value());
    backend.calls.clear();
    try {
      c.draw ? dlg.OnDraw() : dlg.OnConfigureExcel();
      ADD_FAILURE() << "no exception";
    } catch (COleDispatchException* e) {
      EXPECT_EQ(e->m_strDescription, fake.failDescription.c_str());
      EXPECT_EQ(e->GetErrorMessage(), fake.failDescription.c_str());
      e->Delete();
    }
    EXPECT_EQ(fake.calls.size(), c.callsMade);
    EXPECT_EQ(fake.TotalLiveReferences(), 0);
    // Only failures at 0x115 or 0x12E come after the grid was read, so only those cases have drawn
    // the row's rectangle.
    bool scanned = c.failing == 0x115 || c.failing == 0x12E;
    EXPECT_EQ(backend.CallsOf(Op::Rectangle).size(), scanned ? 1u : 0u);
    // Emptied so that a grid left unread by a failed case cannot feed the next one.
    fake.grids.clear();
  }
}

TEST_F(Commands, AGridThatIsNoArrayIsRefusedAndFreed) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString("not a grid");
  fake.QueueGrid(text);
  // The test's own VARIANT is cleared at once; TearDown's reference check shows that whatever the
  // handler received was freed too.
  VariantClear(&text);
  try {
    dlg.OnDraw();
    ADD_FAILURE() << "no exception";
  } catch (COleException* e) {
    EXPECT_EQ(e->m_sc, DISP_E_TYPEMISMATCH);
    e->Delete();
  }
  // Six calls, up to the one returning the grid: the refusal comes when the result is taken as an
  // array, so neither 0x115 nor 0x12E is sent.
  EXPECT_EQ(fake.calls.size(), 6u);
}

using CommandsWithoutSpreadsheet = DialogTest;

// With no fake installed, CreateDispatch fails, and the next call through the empty driver raises
// CO_E_CLASSSTRING, whose message names the ProgID.
TEST_F(CommandsWithoutSpreadsheet, CreateDispatchFailsAndTheNextCallRaises) {
  TestableDlg dlg;
  dlg.AttachTestWindow();
  for (bool draw : {true, false}) {
    try {
      draw ? dlg.OnDraw() : dlg.OnConfigureExcel();
      ADD_FAILURE() << "no exception";
    } catch (COleException* e) {
      EXPECT_EQ(e->m_sc, CO_E_CLASSSTRING);
      EXPECT_NE(std::string(e->GetErrorMessage()).find("Excel.Application"), std::string::npos)
          << e->GetErrorMessage();
      e->Delete();
    }
  }
  // Nothing is drawn in either handler.
  EXPECT_TRUE(backend.calls.empty());
}

// The class library's command routing reports what leaves a handler in a
// message box, and the program goes on.
TEST_F(Commands, AFailureReachingTheCommandRoutingIsShownInABox) {
  fake.failDispid = 0x783;
  fake.failDescription = "Cannot open C:\\GraphicsTest.xls";
  // The click goes through command routing, which catches the exception and shows its description
  // in a box.
  ClickButton(dlg, kDrawButton);
  ASSERT_EQ(backend.boxes.size(), 1u);
  EXPECT_EQ(backend.boxes[0].text, "Cannot open C:\\GraphicsTest.xls");
}

TEST_F(Commands, DrawInsideAWarningBoxRunsWithItsOwnObjects) {
  Grid first;
  // The string in row 2 makes the first DRAW show a box, and the box handler runs the nested
  // commands while that box is up.
  first.Row(2, 1000.0, std::string("x"), 1000.0, 1000.0);
  first.Row(3, 2000.0, 3000.0, 5000.0, 4000.0);
  Grid second;
  second.Row(2, 2000.0, 3000.0, 5000.0, -4000.0);
  fake.QueueGrid(first.value());
  fake.QueueGrid(second.value());

  int nested = 0;
  backend.answerBox = [&](const win::headless::MessageBoxCall&) {
    // Only the first box starts the nested commands, so they cannot recurse.
    if (nested++ == 0) {
      ClickButton(dlg, kDrawButton);
      ClickButton(dlg, kConfigureExcelButton);
    }
    return IDOK;
  };
  dlg.OnDraw();

  // Three applications: the outer DRAW, the nested DRAW and the nested Configure Excel each create
  // their own.
  EXPECT_EQ(fake.applicationsCreated, 3);
  auto rects = backend.CallsOf(Op::Rectangle);
  ASSERT_EQ(rects.size(), 2u);
  // The nested DRAW finishes first, drawing from the second grid; the outer one then goes on to
  // its row 3.
  EXPECT_EQ(rects[0].from.x, 50);   // the nested DRAW
  EXPECT_EQ(rects[1].from.x, 130);  // the first DRAW, row 3
  EXPECT_EQ(backend.boxes.size(), 1u);
  int quits = 0, closes = 0;
  for (const auto& c : fake.calls) {
    quits += c.dispid == 0x12E;
    closes += c.dispid == 0x115;
  }
  // Two each: both DRAWs close and quit, and Configure Excel does neither.
  EXPECT_EQ(quits, 2);
  EXPECT_EQ(closes, 2);
}

TEST_F(Commands, TwentyCompleteRowsDrawTwentyRectanglesAndNoBox) {
  Grid grid;
  // Row 2, for example, holds 2000, 3000, 2000 and -9000; row 21 holds 2000, 3000, 21000 and
  // 10000.
  for (LONG row = 2; row <= 21; ++row) grid.Row(row, 2000.0, 3000.0, row * 1000.0, (row - 11) * 1000.0);
  fake.QueueGrid(grid.value());
  dlg.OnDraw();
  // {left, top, right, bottom} of rows 2 to 21.
  const LONG expected[20][4] = {
      {0, 20, 20, 50},       {10, 30, 30, 60},      {20, 40, 40, 70},      {30, 50, 50, 80},
      {40, 60, 60, 90},      {50, 70, 70, 100},     {60, 80, 80, 110},     {70, 90, 90, 120},
      {80, 100, 100, 130},   {90, 110, 110, 140},   {100, 120, 120, 150},  {110, 130, 130, 160},
      {120, 140, 140, 170},  {130, 150, 150, 180},  {140, 160, 160, 190},  {150, 170, 170, 200},
      {160, 180, 180, 210},  {170, 190, 190, 220},  {180, 200, 200, 230},  {190, 210, 210, 240},
  };
  // In the table, each row moves the rectangle 10 to the right and 10 down and keeps it 20 wide
  // and 30 tall.
  auto rects = backend.CallsOf(Op::Rectangle);
  ASSERT_EQ(rects.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    const auto& r = rects[i];
    EXPECT_EQ((std::vector<LONG>{r.from.x, r.from.y, r.to.x, r.to.y}),
              (std::vector<LONG>(std::begin(expected[i]), std::end(expected[i]))))
        << "row " << i + 2;
  }
  // Two lines per row, so 40 for the 20 rows.
  EXPECT_EQ(backend.CallsOf(Op::LineTo).size(), 40u);
  // Every row is complete, so no warning box appears.
  EXPECT_TRUE(backend.boxes.empty());
}

// Nothing erases before a DRAW paints: a second DRAW's calls follow the
// first's with nothing between, so both pictures stay, the second on top.
TEST_F(Commands, ASecondDrawPaintsOverTheFirstWithoutErasing) {
  Grid first;
  first.Row(2, 2000.0, 3000.0, 5000.0, 4000.0);
  Grid second;
  second.Row(5, 2000.0, 3000.0, 5000.0, -4000.0);
  fake.QueueGrid(first.value());
  fake.QueueGrid(second.value());
  dlg.OnDraw();
  const std::size_t firstCalls = backend.calls.size();
  dlg.OnDraw();

  // One row's 21 drawing calls, and nothing else.
  ASSERT_EQ(firstCalls, 21u) << "the calls of one row and nothing else";
  std::vector<Op> ops;
  for (const auto& c : backend.calls) ops.push_back(c.op);
  ASSERT_EQ(ops.size(), 2 * firstCalls);
  // The second half repeats the first's operations exactly, with no erase in front of it.
  EXPECT_EQ(std::vector<Op>(ops.begin(), ops.begin() + firstCalls), std::vector<Op>(ops.begin() + firstCalls, ops.end()));
  auto rects = backend.CallsOf(Op::Rectangle);
  ASSERT_EQ(rects.size(), 2u);
  // The same four values gave 130 at row 3 in the nested test above, so the left edge follows the
  // values and not the row.
  EXPECT_EQ(rects[0].from.x, 130);
  EXPECT_EQ(rects[1].from.x, 50);
}

// Counts its references, to see which copies of a grid are alive.
class Marker : public testing_support::RefCounted<IUnknown, IID_IUnknown> {
 public:
  // AddRef then Release returns the count as it stood, because Release reports the count after its
  // decrement.
  ULONG References() {
    AddRef();
    return Release();
  }
};

// DRAW reads only its own copy of the grid: the grid the call returned is
// freed before the scan reads the first cell.
TEST_F(Commands, TheReturnedGridIsFreedBeforeTheScanReadsIt) {
  // The marker starts with one reference, the test's, which is released at the end.
  auto* marker = new Marker;
  {
    Grid grid;
    VARIANT held;
    VariantInit(&held);
    held.vt = VT_UNKNOWN;
    held.punkVal = marker;
    LONG a1[2] = {1, 1};
    // SafeArrayPutElement copies the VARIANT into the cell, which adds a reference to the marker,
    // so the grid's copy counts too.
    SafeArrayPutElement(grid.value().parray, a1, &held);
    // The string in the grid makes the scan show a box, and the count is taken inside that box.
    grid.Set(2, 2, std::string("first cell read"));
    fake.QueueGrid(grid.value());
  }
  ULONG whileScanning = 0;
  backend.answerBox = [&](const win::headless::MessageBoxCall&) {
    whileScanning = marker->References();
    return IDOK;
  };
  dlg.OnDraw();
  ASSERT_EQ(backend.boxes.size(), 1u);
  // Only the test's reference and the scan's copy: the grid returned by the call was already
  // freed.
  EXPECT_EQ(whileScanning, 2u) << "ours and the scan's copy";
  // Once DRAW has returned, only the test's reference remains.
  EXPECT_EQ(marker->References(), 1u);
  marker->Release();
}

// Closing takes the dialog's own road: WM_CLOSE asks CanExit, then sends
// IDCANCEL, whose OnCancel asks CanExit again before the dialog ends.
class CancelCountingDlg : public TestableDlg {
 public:
  // Counts the OnCancel calls that reach this override.
  int cancels = 0;
  CTabreloDlgAutoProxy* proxyOnCancel = nullptr;  // a proxy that arrives on the way

 protected:
  void OnCancel() override {
    ++cancels;
    // Links the proxy before the base OnCancel asks CanExit, as if a client arrived between the
    // two checks.
    if (proxyOnCancel != nullptr) m_pProxy = proxyOnCancel;
    TestableDlg::OnCancel();
  }
};

TEST_F(DialogTest, CloseGoesThroughCancelAndAsksCanExitTwice) {
  struct Case {
    const char* what;
    bool proxyFirst, proxyOnCancel;
    int cancels;
    bool ended;
  };
  const Case cases[] = {
      {"no proxy", false, false, 1, true},
      {"a proxy before the close", true, false, 0, false},
      {"a proxy by the time Cancel runs", false, true, 1, false},
  };
  // Only compared with null here; never followed.
  auto* someProxy = reinterpret_cast<CTabreloDlgAutoProxy*>(&backend);
  // Each case uses a fresh dialog, and the proxy pointer is cleared at the end so the dialog is
  // destroyed with no proxy linked.
  for (const auto& c : cases) {
    CancelCountingDlg dlg;
    dlg.AttachTestWindow();
    if (c.proxyFirst) dlg.m_pProxy = someProxy;
    if (c.proxyOnCancel) dlg.proxyOnCancel = someProxy;
    ::SendMessage(dlg.m_hWnd, WM_CLOSE, 0, 0);
    // With a proxy before the close, CanExit refuses at WM_CLOSE and OnCancel never runs; with one
    // arriving in OnCancel, it runs once but its own check refuses.
    EXPECT_EQ(dlg.cancels, c.cancels) << c.what;
    EXPECT_EQ(dlg.m_hWnd->ended, c.ended) << c.what;
    // A dialog that ends is never hidden, and one that may not end is hidden instead.
    EXPECT_EQ(dlg.m_hWnd->visible, c.ended) << c.what << ": hidden when it may not end";
    if (c.ended) {
      EXPECT_EQ(dlg.m_hWnd->result, IDCANCEL) << c.what;
    }
    dlg.m_pProxy = nullptr;
  }
}

}  // namespace
