// The DRAW button's calls, made exactly as dialog/DrawCommand.cpp makes
// them, against workbooks written by independent writers.
#include "excel/excel.h"
#include "tests/support/draw_sequence.h"
#include "platform/ole/variant.h"
#include "spreadsheet_harness.h"

namespace spreadsheet_test {
namespace {

constexpr SCODE kDiv0 = static_cast<SCODE>(0x800A07D7);
constexpr SCODE kNA = static_cast<SCODE>(0x800A07FA);

// OnDraw's sequence; the value grid goes to `grid` instead of the scan.
void Draw(VARIANT& grid, short saveChanges = FALSE) {
  // RunDrawSequence fills received; Detach hands its contents to grid. A failed ASSERT here
  // returns from Draw only, leaving grid untouched, which the missing-workbook test relies on when
  // it checks VT_EMPTY.
  COleVariant received;
  ASSERT_TRUE(testing_support::RunDrawSequence(received, saveChanges));
  grid = received.Detach();
}

class DrawSequence : public SpreadsheetTest {};

TEST_F(DrawSequence, ReadsTheFirstWorksheetAsTypedValues) {
  // xlwt_values.xls: see tests/workbook/fixtures/gen_xlwt.py.
  PlaceFixture("xlwt_values.xls", "GraphicsTest.xls");
  COleVariant grid;
  Draw(grid);
  // One row per sheet row in order; `_` marks an empty cell and `{}` an empty row.
  const ExpectGrid expected = {
      {T("Name"), T("Value"), T("Flag"), T("When"), T("Note")},
      {T("integer"), N(42), B(true), N(45351), T("ascii text")},
      {T("negative"), N(-7), B(false), N(36525.75), T("café")},
      {T("float"), N(3.25), _, _, T("日本語テキスト")},
      {T("large int"), N(536870911), _, _, T("emoji 😀 here")},
      {T("2^31"), N(2147483648.0), E(kDiv0), _, T("Ελληνικά")},
      {T("tiny"), N(1e-300), E(kNA), _, T("ascii text")},
      {T("pi"), N(3.141592653589793)},
      {T("cents"), N(-0.01)},
      {T("mulrk"), N(10), N(20), N(30), N(40)},
      {T("blanks"), _, _, _, _},
      {},
      {T("   spaced   ")},
      {T("Bold and plain")},
      {E(static_cast<SCODE>(0x800A07D0)), E(static_cast<SCODE>(0x800A07DF)), E(static_cast<SCODE>(0x800A07E7)),
       E(static_cast<SCODE>(0x800A07ED)), E(static_cast<SCODE>(0x800A07F4))},
      {T(std::string(300, 'x'))},
      {_, _, _, N(-1.5e308)},
      {_, _, N(0.1)},
      {},
      {},
      {T("last row"), _, _, _, T("E21")},
  };
  // 21 rows by 5 columns: the grid runs to E21, the last cell holding anything.
  EXPECT_TRUE(GridIs(grid, 21, 5, expected));
}

TEST_F(DrawSequence, FormulasGiveTheirCachedResults) {
  // writeexcel_formulas.xls: see tests/workbook/fixtures/gen_writeexcel.pl.
  PlaceFixture("writeexcel_formulas.xls", "GraphicsTest.xls");
  COleVariant grid;
  Draw(grid);
  // Each formula cell is expected to give the result stored with it in the file.
  const ExpectGrid expected = {
      {T("number"), N(3)},
      {T("text"), T("abcd")},
      {T("true"), B(true)},
      {T("false"), B(false)},
      {T("div0"), E(kDiv0)},
      {T("na"), E(kNA)},
      {T("empty"), T("")},
      {T("pi"), N(3.14159265358979)},
      {T("value"), E(static_cast<SCODE>(0x800A07DF))},
      {T("latin1"), T("café"), T("café")},
      {N(45351.5), N(1234.5678)},
      {},
      {N(0), T("Grüße, 世界")},
      {_, _, _, _, N(-42)},
      {_, _, _, _, N(-84)},
      // FORMULA records under ids 0x0006, 0x0206 and 0x0406.
      {N(3), T("abcd"), B(true), E(kDiv0), T("")},
      {N(3), T("abcd"), B(true), E(kDiv0), T("")},
      {N(3), T("abcd"), B(true), E(kDiv0), T("")},
      {},
      {},
      {_, _, _, _, T("E21")},
  };
  EXPECT_TRUE(GridIs(grid, 21, 5, expected));
}

TEST_F(DrawSequence, LeavesTheWorkbookFileAsItWas) {
  const std::string local = PlaceFixture("xlwt_values.xls", "GraphicsTest.xls");
  const std::string before = ReadBytes(local);
  // Both saveChanges values are tried; the file's bytes must match what was read before either
  // run.
  for (short saveChanges : {FALSE, TRUE}) {
    SCOPED_TRACE(saveChanges);
    COleVariant grid;
    Draw(grid, saveChanges);
    EXPECT_EQ(ReadBytes(local), before);
  }
}

// The sequence must end with Quit, with no object left alive and the lifetime finished.
TEST_F(DrawSequence, EndsWithQuitAndEveryObjectGivenBack) {
  PlaceFixture("xlwt_values.xls", "GraphicsTest.xls");
  COleVariant grid;
  Draw(grid);
  EXPECT_TRUE(lifetime_.QuitRequested());
  EXPECT_EQ(lifetime_.LiveObjects(), 0u);
  EXPECT_TRUE(lifetime_.Finished());
}

TEST_F(DrawSequence, MissingWorkbookFailsAtOpenAndGivesEverythingBack) {
  COleVariant grid;
  // Fails catches the failure Draw raised; fromServer marks it as the server's own error, whose
  // description names both the Windows path and the local one.
  auto failure = Fails([&] { Draw(grid); });
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->fromServer);
  EXPECT_EQ(failure->description,
            "Cannot open \"C:\\GraphicsTest.xls\" (" + DriveC() + "/GraphicsTest.xls): No such file or directory");
  EXPECT_EQ(grid.vt, VT_EMPTY);
  // Open failed, yet the Application and Workbooks already reached must have been given back.
  EXPECT_EQ(lifetime_.LiveObjects(), 0u);
}

}  // namespace
}  // namespace spreadsheet_test
