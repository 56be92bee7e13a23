// The scan of the value grid: which cells count as numbers, which raise the
// warning, and which rows are drawn.
#include <gtest/gtest.h>

#include "tests/support/dialog_harness.h"
#include "tests/support/grid.h"

namespace {

using testing_support::Blank;
using testing_support::Bool;
using testing_support::Cell;
using testing_support::Error;
using testing_support::Grid;
using testing_support::Int;
using testing_support::Typed;
using Op = win::DrawCall::Op;

// Flag bits of a VARTYPE that the runtime has no use for.
constexpr VARTYPE kVectorFlag = 0x1000;
constexpr VARTYPE kReservedFlag = 0x8000;

class RowScan : public testing_support::ScanTest {
 protected:
  void Scan(Grid& grid) { ScanTest::Scan(grid.value()); }
  std::vector<win::DrawCall> Rects() const { return backend.CallsOf(Op::Rectangle); }
};

// A cell's number shows in the rectangle's bottom edge, (D + C) / 100: with
// D = 100 - t the bottom is 1 exactly when C gave at least t, and with
// D = 199 - t exactly when it gave at most t.
TEST_F(RowScan, NumbersTruncateTowardZero) {
  struct Case {
    Cell cell;
    int expected;
  };
  const Case cases[] = {{12.9, 12}, {30.0, 30},  {-3.7, -3},   {0.2, 0},
                        {-0.5, 0},  {4.9999, 4}, {100.0, 100}, {Int{7}, 7}};
  for (const auto& c : cases) {
    backend.calls.clear();
    Grid grid;
    grid.Row(2, 0.0, c.cell, static_cast<double>(100 - c.expected), 0.0);
    grid.Row(3, 0.0, c.cell, static_cast<double>(199 - c.expected), 0.0);
    Scan(grid);
    auto rects = Rects();
    ASSERT_EQ(rects.size(), 2u) << c.expected;
    EXPECT_EQ(rects[0].to.y, 1) << "at least " << c.expected;
    EXPECT_EQ(rects[1].to.y, 1) << "at most " << c.expected;
  }
}

TEST_F(RowScan, OneCellOfAnotherKindKeepsTheRowFromBeingDrawn) {
  struct Case {
    const char* what;
    Cell b, c, d, e;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"blank in D", 1.0, 2.0, Blank{}, 4.0, 0},
      {"text in C", 1.0, std::string("x"), 3.0, 4.0, 1},
      {"boolean in E", 1.0, 2.0, 3.0, Bool{true}, 0},
      {"error value in B", Error{static_cast<SCODE>(0x800A07D7)}, 2.0, 3.0, 4.0, 0},
      {"four text cells", std::string("b"), std::string("c"), std::string("d"), std::string("e"), 4},
      {"number with a flag bit in C", 1.0, Typed{VT_R8 | kVectorFlag, 2.0}, 3.0, 4.0, 0},
      {"text type with a flag bit in D", 1.0, 2.0, Typed{VT_BSTR | kReservedFlag, 0.0}, 4.0, 0},
  };
  for (const auto& c : cases) {
    backend.calls.clear();
    backend.boxes.clear();
    Grid grid;
    grid.Row(2, c.b, c.c, c.d, c.e);
    Scan(grid);
    EXPECT_TRUE(Rects().empty()) << c.what;
    EXPECT_EQ(backend.boxes.size(), c.boxes) << c.what;
    EXPECT_EQ(dlg.m_nCellCount, 0) << c.what;
  }
}

// Seen from the warning box of a text cell, the count is the numbers met so
// far in that row: other kinds of cell add nothing, and every row starts at 0.
TEST_F(RowScan, TheCountSeenFromAWarningBoxIsTheRowsNumbersSoFar) {
  Grid grid;
  grid.Row(2, 1.0, 2.0, 3.0, std::string("e"));
  grid.Row(3, std::string("b"), 1.0, 1.0, 1.0);
  grid.Row(4, 1.0, Blank{}, Int{3}, std::string("e"));
  grid.Row(5, Bool{true}, 2.0, Typed{VT_R8 | kVectorFlag, 3.0}, std::string("e"));
  std::vector<int> counts;
  backend.answerBox = [&](const win::headless::MessageBoxCall&) {
    counts.push_back(dlg.m_nCellCount);
    return IDOK;
  };
  Scan(grid);
  EXPECT_EQ(counts, (std::vector<int>{3, 0, 2, 1}));
  EXPECT_TRUE(Rects().empty());
}

TEST_F(RowScan, WarningBoxHasNoOwnerAndTheSystemsTexts) {
  Grid grid;
  grid.Set(2, 3, std::string("oops"));
  Scan(grid);
  ASSERT_EQ(backend.boxes.size(), 1u);
  EXPECT_EQ(backend.boxes[0].owner, nullptr);
  EXPECT_EQ(backend.boxes[0].text, "Enter the correct values in SpreadSheet");
  EXPECT_EQ(backend.boxes[0].caption, "Invalid Value");
  EXPECT_EQ(backend.boxes[0].type, MB_OK);
}

TEST_F(RowScan, WarningsComeInScanOrderBeforeLaterRowsAreDrawn) {
  Grid grid;
  grid.Row(2, std::string("b"), 1.0, std::string("d"), 1.0);
  grid.Row(3, 1000.0, 1000.0, 1000.0, 0.0);
  grid.Row(4, 1.0, 1.0, 1.0, std::string("e"));
  std::vector<std::size_t> rectanglesWhenBoxShown;
  backend.answerBox = [&](const win::headless::MessageBoxCall&) {
    rectanglesWhenBoxShown.push_back(Rects().size());
    return IDOK;
  };
  Scan(grid);
  EXPECT_EQ(rectanglesWhenBoxShown, (std::vector<std::size_t>{0, 0, 1}));
}

TEST_F(RowScan, ShortRowThenFullRowDrawsTheFullRowWithItsOwnNumbers) {
  Grid grid;
  grid.Row(2, 9000.0, 9000.0, Blank{}, Blank{});
  grid.Row(3, 2000.0, 3000.0, 5000.0, 4000.0);
  Scan(grid);
  auto rects = Rects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].from.x, 130);
  EXPECT_EQ(rects[0].from.y, 50);
  EXPECT_EQ(rects[0].to.x, 150);
  EXPECT_EQ(rects[0].to.y, 80);
}

TEST_F(RowScan, RowOneAndColumnAAreNeverRead) {
  Grid grid;
  for (LONG column = 1; column <= 5; ++column) grid.Set(1, column, std::string("heading"));
  for (LONG row = 1; row <= 21; ++row) grid.Set(row, 1, std::string("label"));
  grid.Row(2, 2000.0, 3000.0, 5000.0, 4000.0);
  Scan(grid);
  EXPECT_TRUE(backend.boxes.empty());
  EXPECT_EQ(Rects().size(), 1u);
}

TEST_F(RowScan, TwentyCompleteRowsAreDrawnInRowOrder) {
  Grid grid;
  for (LONG row = 2; row <= 21; ++row) grid.Row(row, 1000.0, 500.0, row * 1000.0, 0.0);
  Scan(grid);
  auto rects = Rects();
  ASSERT_EQ(rects.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rects[i].from.y, (i + 2) * 10) << "row " << i + 2;
  EXPECT_TRUE(backend.boxes.empty());
}

TEST_F(RowScan, NoNumberAtAllDrawsNothingAndWarnsPerTextCell) {
  Grid grid;
  grid.Set(5, 2, std::string("a")).Set(21, 5, std::string("z")).Set(9, 4, Bool{false});
  Scan(grid);
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_EQ(backend.boxes.size(), 2u);
}

// A second scan run from inside a warning box (as a second DRAW would be)
// goes to its end; the first then leaves the row that raised the box
// undrawn and treats its later rows as usual.
TEST_F(RowScan, SecondScanInsideAWarningBoxRunsToItsEnd) {
  Grid first;
  first.Row(2, 1000.0, std::string("x"), 1000.0, 1000.0);
  first.Row(3, 2000.0, 3000.0, 5000.0, 4000.0);
  Grid second;
  second.Row(2, 2000.0, 3000.0, 5000.0, -4000.0);
  second.Row(7, 2000.0, 3000.0, 5000.0, 0.0);

  bool nested = false;
  backend.answerBox = [&](const win::headless::MessageBoxCall&) {
    if (!nested) {
      nested = true;
      Scan(second);
      EXPECT_EQ(dlg.m_nCellCount, 0);
    }
    return IDOK;
  };
  Scan(first);

  auto rects = Rects();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].from.x, 50);   // second scan, row 2
  EXPECT_EQ(rects[1].from.x, 90);   // second scan, row 7
  EXPECT_EQ(rects[2].from.x, 130);  // first scan, row 3
  EXPECT_EQ(backend.boxes.size(), 1u);
}

TEST_F(RowScan, AGridThatIsTooSmallRaisesTheClassLibrarysException) {
  Grid small(3, 3);
  small.Row(2, 1.0, 1.0, 1.0, 1.0);
  COleSafeArray sa(small.value());
  try {
    dlg.ScanRows(sa);
    FAIL() << "expected an exception";
  } catch (COleException* e) {
    EXPECT_EQ(e->m_sc, DISP_E_BADINDEX);
    e->Delete();
  }
}

}  // namespace
