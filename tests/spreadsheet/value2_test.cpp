// Cell values as Range.Value2 types them.
#include "spreadsheet/server/value2.h"

#include <gtest/gtest.h>

#include "platform/ole/bstr.h"
#include "platform/ole/safearray.h"
#include "platform/ole/variant.h"

namespace spreadsheet {
namespace {

// Each helper fills one kind's field from its argument and leaves the others zero, empty or false,
// in the order number, text, flag, error.
workbook::Cell Number(double v) { return {workbook::Cell::Kind::Number, v, {}, false, 0}; }
workbook::Cell Text(std::string v) { return {workbook::Cell::Kind::Text, 0, std::move(v), false, 0}; }
workbook::Cell Boolean(bool v) { return {workbook::Cell::Kind::Boolean, 0, {}, v, 0}; }
workbook::Cell Error(std::uint8_t v) { return {workbook::Cell::Kind::Error, 0, {}, false, v}; }

TEST(Value2, ErrorValuesAreCVErrCodes) {
  struct Case {
    const char* shown;
    std::uint8_t biff;
    std::uint32_t scode;
  } cases[] = {
      {"#NULL!", 0x00, 0x800A07D0}, {"#DIV/0!", 0x07, 0x800A07D7}, {"#VALUE!", 0x0F, 0x800A07DF},
      {"#REF!", 0x17, 0x800A07E7},  {"#NAME?", 0x1D, 0x800A07ED},  {"#NUM!", 0x24, 0x800A07F4},
      {"#N/A", 0x2A, 0x800A07FA},
  };
  // Every expected scode in the table is 0x800A07D0 plus the BIFF byte, for example 0x07 gives
  // 0x800A07D7; each case checks CellErrorCode on its own and then the same code inside the
  // VT_ERROR variant that CellVariant builds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(static_cast<std::uint32_t>(CellErrorCode(c.biff)), c.scode);
    VARIANT v = CellVariant(Error(c.biff));
    EXPECT_EQ(v.vt, VT_ERROR);
    EXPECT_EQ(static_cast<std::uint32_t>(v.scode), c.scode);
  }
}

TEST(Value2, EachKindHasItsType) {
  VARIANT number = CellVariant(Number(45351.25));
  EXPECT_EQ(number.vt, VT_R8);
  EXPECT_EQ(number.dblVal, 45351.25);

  // The explicit length 6 keeps the embedded NUL, and the BstrView check compares all six bytes,
  // so a conversion that stopped at the NUL would fail here.
  VARIANT text = CellVariant(Text(std::string("a\0b é", 6)));
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(BstrView(text.bstrVal), std::string_view("a\0b é", 6));
  VariantClear(&text);

  VARIANT yes = CellVariant(Boolean(true)), no = CellVariant(Boolean(false));
  EXPECT_EQ(yes.vt, VT_BOOL);
  EXPECT_EQ(yes.boolVal, VARIANT_TRUE);
  EXPECT_EQ(no.vt, VT_BOOL);
  EXPECT_EQ(no.boolVal, VARIANT_FALSE);

  EXPECT_EQ(CellVariant(workbook::Cell{}).vt, VT_EMPTY);
}

TEST(Value2, AnAreaIsTakenFromTheBlockThatCoversIt) {
  // B2:D4 (0-based rows and columns 1..3), read for the areas below.
  workbook::Block block;
  block.first_row = 1;
  block.first_col = 1;
  block.rows = 3;
  block.cols = 3;
  for (int i = 0; i < 9; ++i) block.cells.push_back(Number(i));
  // Area corners are 1-based (row, column), so {3,3}..{4,4} is C3:D4; C3 is 0-based row 2, column
  // 2, which is offset (1,1) from the block's first cell, and the row-major index 1*3+1 = 4 is the
  // first expected value.
  VARIANT grid = AreaValue2(block, {{3, 3}, {4, 4}});
  ASSERT_EQ(grid.vt, VT_ARRAY | VT_VARIANT);
  ASSERT_EQ(SafeArrayGetDim(grid.parray), 2u);
  LONG bound;
  for (UINT d = 1; d <= 2; ++d) {
    SafeArrayGetLBound(grid.parray, d, &bound);
    EXPECT_EQ(bound, 1);
    SafeArrayGetUBound(grid.parray, d, &bound);
    EXPECT_EQ(bound, 2);
  }
  const double expected[2][2] = {{4, 5}, {7, 8}};
  for (LONG r = 1; r <= 2; ++r)
    for (LONG c = 1; c <= 2; ++c) {
      LONG at[2] = {r, c};
      VARIANT cell;
      SafeArrayGetElement(grid.parray, at, &cell);
      EXPECT_EQ(cell.vt, VT_R8);
      EXPECT_EQ(cell.dblVal, expected[r - 1][c - 1]) << r << "," << c;
    }
  VariantClear(&grid);

  // A one-cell area gives the cell's own variant rather than an array; B4 is offset (2,0) in the
  // block, index 2*3+0 = 6.
  VARIANT one = AreaValue2(block, {{4, 2}, {4, 2}});
  EXPECT_EQ(one.vt, VT_R8);
  EXPECT_EQ(one.dblVal, 6);
}

}  // namespace
}  // namespace spreadsheet
