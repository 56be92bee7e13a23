// The drawing of complete rows, checked on the recorded GDI calls.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>

#include "tests/support/dialog_harness.h"
#include "platform/win/window.h"
#include "tests/support/grid.h"

namespace {

using testing_support::Grid;
using Op = win::DrawCall::Op;

// A cell whose value is NaN or infinite has no int value; the rectangle cases below use these to
// check how such a cell is turned into an edge.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The fixture's backend records every GDI call the dialog makes, and its dialog scans whatever
// grid it is handed.
class RowDrawing : public testing_support::ScanTest {
 protected:
  void Scan(Grid& grid) { ScanTest::Scan(grid.value()); }
};

// One row's four cell values, the rectangle edges that row must produce, and a label that is
// printed with any failed check.
struct RectCase {
  double b, c, d, e;
  LONG left, top, right, bottom;
  const char* shows;
};

// For the worked example, top is D / 100 = 50 and bottom is (D + C) / 100 = 80; left and right are
// consistent with (10000 + E ∓ B / 2) / 100, so 13000 / 100 = 130 and 15000 / 100 = 150.
TEST_F(RowDrawing, RectangleEdgesFollowTheRowsNumbers) {
  const RectCase cases[] = {
      {2000, 3000, 5000, 4000, 130, 50, 150, 80, "the worked example"},
      {2000, 3000, 5000, -4000, 50, 50, 70, 80, "negative E lies left of the origin"},
      {2001, 3000, 5000, 4000, 129, 50, 150, 80, "12999.5 truncates to 12999 before dividing"},
      {100, 50, 50, 0, 99, 0, 100, 1, "D + C is summed before dividing"},
      {301, 99, -150, -10000, -1, -1, 1, 0, "truncation goes toward zero"},
      {-2000, 3000, 5000, 4000, 150, 50, 130, 80, "negative width leaves left > right"},
      {2000, -3000, 5000, 4000, 130, 50, 150, 20, "negative height leaves bottom above top"},
      {0, 0, 0, 0, 100, 0, 100, 0, "an empty rectangle is still drawn"},
      // A cell with no int gives INT_MIN, so B's half is -2^30; 32-bit sums
      // wrap; an edge outside the int range is INT_MIN too.
      {kNaN, 0, 0, 0, 10737518, 0, -10737318, 0, "a NaN cell"},
      {kInf, 0, 0, 0, 10737518, 0, -10737318, 0, "an infinite cell"},
      {-kInf, 0, 0, 0, 10737518, 0, -10737318, 0, "a negative infinite cell"},
      {1e10, 0, 0, 0, 10737518, 0, -10737318, 0, "a cell above the int range"},
      {-1e10, 0, 0, 0, 10737518, 0, -10737318, 0, "a cell below the int range"},
      {0, 0, 0, 2147483647, -21474736, 0, -21474736, 0, "X + E wraps"},
      {0, 1, 2147483647, 0, 100, 21474836, 100, -21474836, "D + C wraps"},
      {kNaN, 0, 0, 2147473647, -21474836, 0, 10737418, 0, "an edge past INT_MAX"},
  };
  // The call log is cleared for each case, so the single rectangle looked for below can only come
  // from that case's row.
  for (const auto& c : cases) {
    backend.calls.clear();
    Grid grid;
    // Row 2 is the first row the scan reads.
    grid.Row(2, c.b, c.c, c.d, c.e);
    Scan(grid);
    auto rects = backend.CallsOf(Op::Rectangle);
    // One complete row gives exactly one rectangle.
    ASSERT_EQ(rects.size(), 1u) << c.shows;
    EXPECT_EQ(rects[0].from.x, c.left) << c.shows;
    EXPECT_EQ(rects[0].from.y, c.top) << c.shows;
    EXPECT_EQ(rects[0].to.x, c.right) << c.shows;
    EXPECT_EQ(rects[0].to.y, c.bottom) << c.shows;
    // The value is a COLORREF laid out as 0x00BBGGRR, so this pen has red 0x64, green 0 and blue
    // 0xC8.
    EXPECT_EQ(rects[0].penColor, 0x00C80064u) << c.shows;
    // The hollow brush leaves the rectangle as an outline only.
    EXPECT_TRUE(rects[0].hollowBrush) << c.shows;
  }
}

// A single row uses two device contexts, each with its own pen and a hollow brush. The axes and
// their labels go on the first, the rectangle goes on the second, and teardown then restores,
// releases and deletes everything.
TEST_F(RowDrawing, OneRowMakesTheEighteenCallsInOrder) {
  Grid grid;
  grid.Row(2, 2000.0, 3000.0, 5000.0, 4000.0);
  Scan(grid);

  const std::vector<Op> expected = {
      Op::GetDC,        Op::CreatePen,    Op::SelectObject, Op::SelectObject, Op::GetDC,       Op::CreatePen,
      Op::SelectObject, Op::SelectObject, Op::MoveTo,       Op::LineTo,       Op::TextOut,     Op::MoveTo,
      Op::LineTo,       Op::TextOut,      Op::Rectangle,    Op::SelectObject, Op::SelectObject, Op::ReleaseDC,
      Op::ReleaseDC,    Op::DeleteObject, Op::DeleteObject,
  };
  std::vector<Op> ops;
  for (const auto& c : backend.calls) ops.push_back(c.op);
  ASSERT_EQ(ops, expected);

  const auto& calls = backend.calls;
  // Calls 0 and 4 are the two GetDC calls, and calls 1 and 5 are the two CreatePen calls.
  const int axisDc = calls[0].dc, rectDc = calls[4].dc;
  const int axisPen = calls[1].object, rectPen = calls[5].object;
  EXPECT_NE(axisDc, rectDc);
  // The axis pen's COLORREF is red 0xC8, green 0x96 and blue 0x64.
  EXPECT_EQ(calls[1].penColor, 0x006496C8u);
  EXPECT_EQ(calls[1].penStyle, PS_SOLID);
  EXPECT_EQ(calls[1].penWidth, 1);
  EXPECT_EQ(calls[5].penColor, 0x00C80064u);
  // Selections: pen then hollow brush on each DC.
  EXPECT_EQ(calls[2].dc, axisDc);
  EXPECT_EQ(calls[2].object, axisPen);
  EXPECT_TRUE(calls[3].hollowBrush);
  EXPECT_EQ(calls[6].dc, rectDc);
  EXPECT_EQ(calls[6].object, rectPen);
  EXPECT_TRUE(calls[7].hollowBrush);
  // Axes and labels on the axis DC with the axis pen.
  for (int i = 8; i <= 13; ++i) {
    EXPECT_EQ(calls[i].dc, axisDc) << i;
    EXPECT_EQ(calls[i].pen, axisPen) << i;
  }
  // Call 9 is the X axis LineTo, and its label is written at the end of that line.
  EXPECT_EQ(calls[9].from.x, 100);
  EXPECT_EQ(calls[9].from.y, 100);
  EXPECT_EQ(calls[9].to.x, 250);
  EXPECT_EQ(calls[9].to.y, 100);
  EXPECT_EQ(calls[10].text, "X Axes");
  EXPECT_EQ(calls[10].to.x, 250);
  EXPECT_EQ(calls[10].to.y, 100);
  EXPECT_EQ(calls[12].from.x, 100);
  EXPECT_EQ(calls[12].from.y, 100);
  EXPECT_EQ(calls[12].to.x, 20) << "x0 * -0.8 is rounded to double before it is added";
  EXPECT_EQ(calls[12].to.y, 250);
  EXPECT_EQ(calls[13].text, "Z Axes");
  EXPECT_EQ(calls[13].to.x, 20);
  EXPECT_EQ(calls[13].to.y, 250);
  EXPECT_EQ(calls[14].dc, rectDc);
  // Each DC gets its earlier pen back before it is released; then the
  // rectangle pen goes, then the axis pen.
  EXPECT_EQ(calls[15].dc, axisDc);
  EXPECT_EQ(calls[15].object, calls[2].previous);
  EXPECT_EQ(calls[16].dc, rectDc);
  EXPECT_EQ(calls[16].object, calls[6].previous);
  EXPECT_EQ(calls[17].dc, axisDc);
  EXPECT_EQ(calls[18].dc, rectDc);
  // The pens are deleted in the opposite order to their creation, and only after both contexts
  // have been released.
  EXPECT_EQ(calls[19].object, rectPen);
  EXPECT_EQ(calls[20].object, axisPen);
}

// Rows 2 to 6 each differ in D, so all five are complete and each one is drawn.
TEST_F(RowDrawing, NRowsTakeAndGiveBackTwoNContextsAndPens) {
  Grid grid;
  const int n = 5;
  for (int row = 2; row < 2 + n; ++row) grid.Row(row, 1000.0, 1000.0, row * 1000.0, 0.0);
  Scan(grid);

  EXPECT_EQ(backend.CallsOf(Op::GetDC).size(), 2u * n);
  EXPECT_EQ(backend.CallsOf(Op::ReleaseDC).size(), 2u * n);
  EXPECT_EQ(backend.CallsOf(Op::CreatePen).size(), 2u * n);
  EXPECT_EQ(backend.CallsOf(Op::DeleteObject).size(), 2u * n);
  EXPECT_EQ(backend.CallsOf(Op::Rectangle).size(), static_cast<std::size_t>(n));
  EXPECT_EQ(backend.CallsOf(Op::TextOut).size(), 2u * n);
  // Every released DC holds the pen it had when it was taken.
  std::map<int, int> firstPen;
  for (const auto& c : backend.calls) {
    if (c.op == Op::GetDC) firstPen[c.dc] = c.pen;
    if (c.op == Op::ReleaseDC) {
      EXPECT_EQ(c.pen, firstPen[c.dc]) << "DC " << c.dc;
    }
  }
}

// Row 2 has a blank E and row 3 has a boolean B. Since neither row is complete, not even GetDC is
// called.
TEST_F(RowDrawing, NoCompleteRowDrawsNothingNotEvenTheAxes) {
  Grid grid;
  grid.Row(2, 1.0, 2.0, 3.0, testing_support::Blank{});
  grid.Row(3, testing_support::Bool{true}, 2.0, 3.0, 4.0);
  Scan(grid);
  EXPECT_TRUE(backend.calls.empty());
}

// Gives one device context: the window is gone once the first is taken.
class OneDeviceContextBackend : public win::headless::HeadlessBackend {
 public:
  // The call is recorded first; after that, the window is marked destroyed, so any later GetDC
  // gets no context.
  void Draw(const win::DrawCall& call) override {
    HeadlessBackend::Draw(call);
    if (call.op == Op::GetDC) call.hwnd->destroyed = true;
  }
};

// A window that gives no device context gets nothing drawn, and every
// context the row did take goes back with the pen it had.
TEST_F(RowDrawing, AWindowWithoutDeviceContextsGetsNothingDrawn) {
  // These are the worked example's numbers, given as ints.
  const int row[4] = {2000, 3000, 5000, 4000};
  testing_support::TestableDlg windowless;
  // The origin is set so that a drawn rectangle would have real coordinates, but a dialog with no
  // window must still make no calls at all.
  windowless.m_nOriginX = windowless.m_nOriginY = 10000;
  windowless.DrawRow(row);
  EXPECT_TRUE(backend.calls.empty()) << "no window, no context";

  auto owned = std::make_unique<OneDeviceContextBackend>();
  auto& oneContext = *owned;
  // The installed backend takes over recording; oneContext keeps pointing at it after ownership
  // has moved.
  win::InstallBackend(std::move(owned));
  dlg.DrawRow(row);
  // This undoes the flag the backend set during DrawRow.
  dlg.m_hWnd->destroyed = false;
  std::vector<Op> ops;
  for (const auto& c : oneContext.calls) ops.push_back(c.op);
  // The expected calls are one context, its pen, the pen and brush selections, the old pen
  // selected back, the release and the delete, with no drawing call in between.
  ASSERT_EQ(ops, (std::vector<Op>{Op::GetDC, Op::CreatePen, Op::SelectObject, Op::SelectObject, Op::SelectObject,
                                  Op::ReleaseDC, Op::DeleteObject}));
  // Call 5 is the ReleaseDC and call 0 is the GetDC.
  EXPECT_EQ(oneContext.calls[5].pen, oneContext.calls[0].pen) << "released with the pen it had";
}

}  // namespace
