// The reader against workbooks written by independent writers (xlwt,
// Spreadsheet::WriteExcel, LibreOffice Calc), one case per fixture; see
// fixtures/regenerate.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compound_file.h"
#include "grid.h"
#include "workbook/workbook.h"
#include "xls_builder.h"

namespace xlstest {
namespace {

std::string Fixture(const std::string& name) { return std::string(TABRELO_WORKBOOK_FIXTURES) + "/" + name; }

workbook::Block Read(const std::string& name, int rows, int cols) {
  return workbook::ReadFirstSheetBlockFromFile(Fixture(name), {.rows = rows, .cols = cols});
}

// Encodes code points as UTF-8 (for expected strings built in a loop).
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// xlwt_values.xls (gen_xlwt.py, values()), block A1:E21 of "Données".
const Grid& XlwtValues() {
  static const Grid g = {
      {T("Name"), T("Value"), T("Flag"), T("When"), T("Note")},
      {T("integer"), N(42), B(true), N(45351), T("ascii text")},
      {T("negative"), N(-7), B(false), N(36525.75), T("café")},
      {T("float"), N(3.25), _, _, T("日本語テキスト")},
      {T("large int"), N(536870911), _, _, T("emoji 😀 here")},
      {T("2^31"), N(2147483648.0), E(0x07), _, T("Ελληνικά")},
      {T("tiny"), N(1e-300), E(0x2A), _, T("ascii text")},
      {T("pi"), N(3.141592653589793)},
      {T("cents"), N(-0.01)},
      {T("mulrk"), N(10), N(20), N(30), N(40)},
      {T("blanks"), _, _, _, _},
      {},
      {T("   spaced   "), _},
      {T("Bold and plain")},
      {E(0x00), E(0x0F), E(0x17), E(0x1D), E(0x24)},
      {T(std::string(300, 'x'))},
      {_, _, _, N(-1.5e308)},
      {_, _, N(0.1)},
      {},
      {},
      {T("last row"), _, _, _, T("E21")},
  };
  return g;
}

TEST(WorkbookFixture, XlwtValues) {
  EXPECT_TRUE(BlockEq(Read("xlwt_values.xls", 21, 5), 21, 5, XlwtValues()));
}

TEST(WorkbookFixture, XlwtValuesWith4096ByteSectors) {
  // The same Workbook stream re-packed by cfb_rewrite.py into a version 4
  // compound file.
  EXPECT_TRUE(BlockEq(Read("xlwt_values_4096.xls", 21, 5), 21, 5, XlwtValues()));
}

// Kept in step with sst_string() in gen_xlwt.py.
std::string SstString(int i) {
  char buf[64];
  if (i % 7 == 3) return "жук №" + std::to_string(i) + " — Юникод";
  std::snprintf(buf, sizeof buf, "string %04d of the shared table", i);
  return buf;
}

TEST(WorkbookFixture, XlwtSharedStringsAcrossContinueRecords) {
  std::string latin;
  for (int i = 0; i < 10000; ++i) latin += i % 100 ? Utf8(U'a' + (i % 26)) : Utf8(U'é');
  std::string cjk;
  for (int i = 0; i < 6000; ++i) cjk += Utf8(0x4E00 + (i % 500));
  Grid g(2000);
  for (int i = 0; i < 2000; ++i) g[i] = {T(SstString(i))};
  g[0].push_back(T(latin));
  g[1].push_back(T(cjk));
  g[2].push_back(T("short after the long ones"));
  EXPECT_TRUE(BlockEq(Read("xlwt_sst_continue.xls", 2000, 2), 2000, 2, g));
}

TEST(WorkbookFixture, XlwtWorkbookInTheMiniStream) {
  EXPECT_TRUE(BlockEq(Read("xlwt_tiny_ministream.xls", 3, 3), 3, 3,
                      {{T("mini stream"), N(2.5)}, {B(true), T("ü")}}));
}

TEST(WorkbookFixture, WriteExcelFormulasWithCachedResults) {
  const Grid g = {
      {T("number"), N(3)},
      {T("text"), T("abcd")},
      {T("true"), B(true)},
      {T("false"), B(false)},
      {T("div0"), E(0x07)},
      {T("na"), E(0x2A)},
      {T("empty"), T("")},
      {T("pi"), N(3.14159265358979)},
      {T("value"), E(0x0F)},
      {T("latin1"), T("café"), T("café")},
      {N(45351.5), N(1234.5678)},
      {_, _},
      {N(0), T("Grüße, 世界")},
      {_, _, _, _, N(-42)},
      {_, _, _, _, N(-84)},
      // The same formulas stored as FORMULA 0x0006, then (regenerate.sh)
      // under the older ids 0x0206 and 0x0406: read alike.
      {N(3), T("abcd"), B(true), E(0x07), T("")},
      {N(3), T("abcd"), B(true), E(0x07), T("")},
      {N(3), T("abcd"), B(true), E(0x07), T("")},
      {},
      {},
      {_, _, _, _, T("E21")},
  };
  EXPECT_TRUE(BlockEq(Read("writeexcel_formulas.xls", 21, 5), 21, 5, g));
}

TEST(WorkbookFixture, WriteExcelCompatibilityModeRowBlocks) {
  Grid g(21);
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 5; ++c)
      g[r].push_back((r + c) % 3 == 0 ? T("r" + std::to_string(r) + "c" + std::to_string(c))
                                      : N(r * 100 + c + 0.5));
  EXPECT_TRUE(BlockEq(Read("writeexcel_compat.xls", 21, 5), 21, 5, g));
}

// Kept in step with long_string() in gen_libreoffice.py.
std::string LongString() {
  std::string s;
  for (int i = 0; i < 9000; ++i) s += i % 50 ? std::string(1, "abcdefghij"[i % 10]) : "ä";
  return s;
}

TEST(WorkbookFixture, LibreOfficeCalc) {
  // Booleans typed in LibreOffice are numbers with a boolean format; a
  // boolean formula result is a real boolean.
  Grid g = {
      {T("kind"), T("value"), T("formula"), T("result"), T("note")},
      {T("number"), N(1.5), N(3), N(42), T("Grüße")},
      {T("text"), T("plain"), N(3), N(-3), T("日本")},
      {T("bool"), N(1), B(true), N(0), _},
      {T("error"), _, E(0x07), E(0x2A), _},
      {T("empty"), _, T(""), N(1e10), N(0.1)},
      {T("date"), N(45351), N(45352), _, _},
      {T("long"), T(LongString()), _, _, T("after long")},
  };
  for (int r = 8; r < 21; ++r) {
    g.emplace_back();
    for (int c = 0; c < 5; ++c)
      g[r].push_back((r + c) % 2 ? N(r * 10 + c) : T("r" + std::to_string(r) + "c" + std::to_string(c)));
  }
  g[20][4] = T("E21");
  EXPECT_TRUE(BlockEq(Read("libreoffice_calc.xls", 21, 5), 21, 5, g));
}

TEST(WorkbookFixture, BlockBiggerThanTheData) {
  // Rows and columns past the sheet's data are Empty.
  workbook::Block b = Read("xlwt_tiny_ministream.xls", 100, 30);
  EXPECT_TRUE(BlockEq(b, 100, 30, {{T("mini stream"), N(2.5)}, {B(true), T("ü")}}));
}

TEST(WorkbookFixture, EmptyBlock) {
  workbook::Block b = Read("xlwt_values.xls", 0, 0);
  EXPECT_EQ(b.rows, 0);
  EXPECT_EQ(b.cols, 0);
  EXPECT_TRUE(b.cells.empty());
}

TEST(WorkbookFixture, ScatteredSectorsReadTheSame) {
  // Lift the Workbook stream out of a fixture and store it with its sectors
  // in reverse order, so records straddle non-adjacent sectors.
  Bytes file = ReadFile(Fixture("xlwt_values.xls"));
  workbook::MemoryBytes bytes(file);
  workbook::cfb::CompoundFile compound(bytes);
  workbook::cfb::StreamView view = workbook::cfb::OpenWorkbookStream(compound);
  Bytes stream(view.size());
  view.Read(0, stream.size(), stream.data());
  Cfb cfb = BuildCfb({{"Workbook", stream}}, {.sector_shift = 9, .scatter = true});
  EXPECT_TRUE(BlockEq(ReadBlock(cfb.file, 21, 5), 21, 5, XlwtValues()));
}

TEST(WorkbookFixture, BlockAtChecksBounds) {
  workbook::Block b = Read("xlwt_values.xls", 2, 2);
  EXPECT_EQ(b.at(1, 1).number, 42);
  EXPECT_THROW(b.at(2, 0), std::out_of_range);
  EXPECT_THROW(b.at(0, -1), std::out_of_range);
}

TEST(WorkbookFixture, AreaAwayFromA1HoldsOnlyItsCells) {
  // Rows 22-26, columns A:B of writeexcel_formulas.xls: text, and a formula
  // whose string result is in the STRING record that follows it.
  workbook::Block b =
      workbook::ReadFirstSheetBlockFromFile(Fixture("writeexcel_formulas.xls"), {21, 0, 5, 2});
  EXPECT_EQ(b.first_row, 21);
  EXPECT_EQ(b.first_col, 0);
  EXPECT_TRUE(BlockEq(b, 5, 2, {{T("row 22 beyond")}, {}, {}, {}, {_, T("x")}}));
  EXPECT_EQ(b.at(25, 1).text, "x");
  EXPECT_THROW(b.at(20, 0), std::out_of_range);
  // B2:C3 of xlwt_values.xls: shared strings and numbers.
  b = workbook::ReadFirstSheetBlockFromFile(Fixture("xlwt_values.xls"), {1, 1, 2, 2});
  EXPECT_TRUE(BlockEq(b, 2, 2, {{N(42), B(true)}, {N(-7), B(false)}}));
}

}  // namespace
}  // namespace xlstest
