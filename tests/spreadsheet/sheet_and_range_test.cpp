// Worksheets.Item, Worksheet.Range and Range.Value2 on an open workbook
// (xlwt_values.xls, whose A1:E21 is spelt out below).
#include <filesystem>

#include "platform/ole/bstr.h"
#include "excel/excel.h"
#include "platform/ole/variant.h"
#include "spreadsheet_harness.h"

namespace spreadsheet_test {
namespace {

// Error scodes expected in the fixture's cells. VariantIs compares them as raw values.
constexpr SCODE kDiv0 = static_cast<SCODE>(0x800A07D7);
constexpr SCODE kNA = static_cast<SCODE>(0x800A07FA);

// Short form for text cell references in the case tables.
COleVariant S(const char* text) { return COleVariant(text); }

class SheetTest : public SpreadsheetTest {
 protected:
  void SetUp() override {
    SpreadsheetTest::SetUp();
    // local_ keeps the local path, so tests can read, remove or truncate the file behind the open
    // workbook.
    local_ = PlaceFixture("xlwt_values.xls", "values.xls");
    ASSERT_TRUE(app_.CreateDispatch("Excel.Application", nullptr));
    books_ = app_.GetWorkbooks();
    book_ = OpenWorkbook(books_, "C:\\values.xls");
    sheets_ = book_.GetWorksheets();
    sheet_ = sheets_.GetItem(COleVariant(static_cast<short>(1)));
  }
  // Releasing every wrapper before the base TearDown is needed because the base checks that the
  // server has no live objects left. Releasing afterwards would report these as leaks.
  void TearDown() override {
    sheet_.ReleaseDispatch();
    sheets_.ReleaseDispatch();
    book_.ReleaseDispatch();
    books_.ReleaseDispatch();
    app_.ReleaseDispatch();
    SpreadsheetTest::TearDown();
  }

  // Range(cell1, cell2).Value2, owned by the caller.
  COleVariant Value2(const COleVariant& cell1, const COleVariant& cell2) {
    // The range object is released when this method returns; only the value is kept.
    XlRange range = sheet_.GetRange(cell1, cell2);
    VARIANT value = range.GetValue2();
    COleVariant owned;
    // Attach takes over the VARIANT, so the returned COleVariant frees it and callers never clear
    // it themselves.
    owned.Attach(value);
    return owned;
  }

  std::string local_;
  // Held as fields so each test can reuse or close the same application, collection, workbook and
  // sheet, and TearDown can release them all.
  XlApplication app_;
  XlWorkbooks books_;
  XlWorkbook book_;
  XlWorksheets sheets_;
  XlWorksheet sheet_;
};

// Item accepts integer and floating indexes and rounds a fraction, so 1.4 still selects sheet 1.
TEST_F(SheetTest, ItemTakesTheFirstSheetByAnyNumberType) {
  struct Case {
    const char* name;
    COleVariant index;
  } cases[] = {
      {"VT_I2 1", COleVariant(static_cast<short>(1))},
      {"VT_I4 1", COleVariant(static_cast<LONG>(1))},
      {"VT_R8 1", COleVariant(1.0)},
      {"VT_R8 1.4 rounds to 1", COleVariant(1.4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XlWorksheet sheet = sheets_.GetItem(c.index);
    // With the second corner omitted, the range is one cell and GetValue2 returns the bare value
    // rather than an array.
    XlRange range = sheet.GetRange(COleVariant("A1"), Omitted());
    COleVariant value;
    VARIANT got = range.GetValue2();
    value.Attach(got);
    EXPECT_TRUE(VariantIs(value, T("Name")));
  }
}

// The index is rounded before it is checked, so 2.6 is reported as Worksheets(3). Zero and
// negatives get an out-of-range reason and a text index gets a by-position reason. Only the
// not-available message names the workbook.
TEST_F(SheetTest, ItemRefusesOtherSheetsWithAReason) {
  struct Case {
    const char* name;
    COleVariant index;
    const char* description;
  } cases[] = {
      {"second sheet", COleVariant(static_cast<short>(2)),
       "Worksheets(2) of \"C:\\values.xls\" is not available: only the first worksheet is available"},
      {"2.6 rounds to 3", COleVariant(2.6),
       "Worksheets(3) of \"C:\\values.xls\" is not available: only the first worksheet is available"},
      {"zero", COleVariant(static_cast<LONG>(0)), "Worksheets(0) is out of range: worksheets are counted from 1"},
      {"negative", COleVariant(static_cast<short>(-1)),
       "Worksheets(-1) is out of range: worksheets are counted from 1"},
      {"by name", COleVariant("Données"),
       "Worksheets(\"Données\"): worksheets are found by position only; the first worksheet is Worksheets(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto failure = Fails([&] { XlWorksheet sheet = sheets_.GetItem(c.index); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->fromServer);
    EXPECT_EQ(failure->description, c.description);
  }
}

// Two corners in any order or diagonal describe the same rectangle. For example, C3 and B2 cover
// rows 2..3 and columns B..C, giving the 2×2 b2c3 grid. The result is always a 1-based
// rows×columns array, even for a single area argument or an area combined with a cell.
TEST_F(SheetTest, RangeCornersInAnyFormAndOrder) {
  const ExpectGrid b2c3 = {{N(42), B(true)}, {N(-7), B(false)}};
  const ExpectGrid a1b2 = {{T("Name"), T("Value")}, {T("integer"), N(42)}};
  const SCODE div0 = static_cast<SCODE>(0x800A07D7), na = static_cast<SCODE>(0x800A07FA);
  struct Case {
    const char* name;
    COleVariant cell1, cell2;
    int rows, columns;
    ExpectGrid expected;
  } cases[] = {
      {"B2, C3", S("B2"), S("C3"), 2, 2, b2c3},
      {"corners swapped", S("C3"), S("B2"), 2, 2, b2c3},
      {"other diagonal", S("C2"), S("B3"), 2, 2, b2c3},
      {"one area argument", S("A1:B2"), Omitted(), 2, 2, a1b2},
      {"absolute, lower case", S("$a$1"), S("b$2"), 2, 2, a1b2},
      {"area and cell", S("A1:A2"), S("B1"), 2, 2, a1b2},
      {"beyond E21", S("E20"), S("F21"), 2, 2, {{_, _}, {T("E21"), T("F21 beyond")}}},
      {"a row", S("B10"), S("E10"), 1, 4, {{N(10), N(20), N(30), N(40)}}},
      {"a column", S("C2"), S("C7"), 6, 1, {{B(true)}, {B(false)}, {_}, {_}, {E(div0)}, {E(na)}}},
      {"far from the data", S("H300"), S("I301"), 2, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A short row or an empty grid such as "far from the data" stands for empty cells, because
    // GridIs expects _ at any position outside the table.
    EXPECT_TRUE(GridIs(Value2(c.cell1, c.cell2), c.rows, c.columns, c.expected));
  }
}

// A one-cell range, named by two equal corners or by one, gives the cell's value itself rather
// than a 1×1 array. Cells beyond E21, such as F1, still read their contents.
TEST_F(SheetTest, ASingleCellIsItsBareValue) {
  struct Case {
    const char* cell;
    Expect expected;
  } cases[] = {
      {"B2", N(42)}, {"A1", T("Name")},      {"C2", B(true)}, {"C6", E(static_cast<SCODE>(0x800A07D7))},
      {"D4", _},     {"F1", T("F1 beyond")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_TRUE(VariantIs(Value2(COleVariant(c.cell), COleVariant(c.cell)), c.expected));
    EXPECT_TRUE(VariantIs(Value2(COleVariant(c.cell), Omitted()), c.expected));
  }
}

// Each bad reference goes in the second argument with a valid first one, so the refusal must quote
// the bad text. IW1 and A65537 are refused alongside plainly malformed forms.
TEST_F(SheetTest, MalformedReferencesAreRefusedByName) {
  const char* refs[] = {"A0",  "1A",  "",    "A1B",  "IW1", "A65537", "AAAA1",    "A1:",
                        ":A1", "A 1", " A1", "R1C1", "A-1", "$$A1",   "A1:B2:C3", "A01"};
  for (const char* ref : refs) {
    SCOPED_TRACE(ref);
    auto failure = Fails([&] { XlRange range = sheet_.GetRange(COleVariant("A1"), COleVariant(ref)); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->fromServer);
    EXPECT_NE(failure->description.find(std::string("\"") + ref + "\" is not a cell reference"), std::string::npos)
        << failure->description;
  }
}

// An open workbook stays readable when its file is removed.
TEST_F(SheetTest, AFileRemovedSinceOpenStillReads) {
  XlRange range = sheet_.GetRange(COleVariant("A1"), COleVariant("B1"));
  // Each call fetches a fresh Value2 from the server and returns the text at row 1, column 1.
  auto read = [&] {
    COleVariant value;
    VARIANT got = range.GetValue2();
    value.Attach(got);
    LONG at[2] = {1, 1};
    VARIANT first;
    VariantInit(&first);
    COleSafeArray grid(value);
    grid.GetElement(at, &first);
    // Any non-text value maps to a fixed string, so a change of type also fails the comparison.
    std::string text = first.vt == VT_BSTR ? std::string(BstrView(first.bstrVal)) : "not text";
    VariantClear(&first);
    return text;
  };
  const std::string asOpened = read();
  std::filesystem::remove(local_);
  EXPECT_EQ(read(), asOpened);
}

TEST_F(SheetTest, AFileCutShortSinceOpenIsReportedNotACrash) {
  XlRange range = sheet_.GetRange(COleVariant("A1"), COleVariant("B1"));
  // The file is emptied after the range exists, so the next read finds the workbook's data gone
  // and must report it with the given wording.
  std::filesystem::resize_file(local_, 0);
  auto failure = Fails([&] {
    VARIANT v = range.GetValue2();
    VariantClear(&v);
  });
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->description.find("changed while it was being read"), std::string::npos) << failure->description;
}

// Workbooks written by independent writers: see tests/workbook/fixtures.
TEST_F(SheetTest, A1ToE21GivesEachCellAsItsTypedValue) {
  // Each entry is one sheet row starting at column A, and missing trailing cells are expected
  // empty. Values such as 2^31, 1e-300 and -1.5e308 are compared with ==, so any rounding on the
  // way fails the test.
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
  EXPECT_TRUE(GridIs(Value2(S("A1"), S("E21")), 21, 5, expected));
}

TEST_F(SheetTest, FormulasGiveTheirCachedResults) {
  PlaceFixture("writeexcel_formulas.xls", "formulas.xls");
  // Opened through the same books_ alongside values.xls. These local wrappers are destroyed at the
  // end of the test body, before TearDown checks for live objects.
  XlWorkbook book = OpenWorkbook(books_, "C:\\formulas.xls");
  XlWorksheets sheets = book.GetWorksheets();
  XlWorksheet sheet = sheets.GetItem(COleVariant(static_cast<short>(1)));
  XlRange range = sheet.GetRange(S("A1"), S("E21"));
  COleVariant grid;
  VARIANT got = range.GetValue2();
  grid.Attach(got);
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

TEST_F(SheetTest, ClosingNeverWritesTheFile) {
  const std::string before = ReadFile(local_);
  for (short saveChanges : {FALSE, TRUE}) {
    SCOPED_TRACE(saveChanges);
    COleVariant o = Omitted();
    // Reopening the already-open values.xls gives the same workbook, so this Close also closes
    // book_. A second Open of the path then opens it afresh, and only the file's bytes are
    // checked.
    XlWorkbook book = OpenWorkbook(books_, "C:\\values.xls");
    book.Close(COleVariant(saveChanges), o, o);
    EXPECT_EQ(ReadFile(local_), before);
  }
}

TEST_F(SheetTest, AClosedWorkbookAnswersNoMore) {
  // The range is fetched before closing, so the first case tests a reference that outlived its
  // workbook.
  XlRange range = sheet_.GetRange(COleVariant("A1"), COleVariant("B1"));
  COleVariant o = Omitted();
  book_.Close(o, o, o);
  const std::string closed = "The workbook \"C:\\values.xls\" has been closed";
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"Value2",
       [&] {
         VARIANT v = range.GetValue2();
         VariantClear(&v);
       }},
      {"Range", [&] { XlRange r = sheet_.GetRange(COleVariant("A1"), COleVariant("A1")); }},
      {"Item", [&] { XlWorksheet s = sheets_.GetItem(COleVariant(static_cast<short>(1))); }},
      {"Worksheets", [&] { XlWorksheets s = book_.GetWorksheets(); }},
      {"Activate", [&] { book_.Activate(); }},
      {"Close again", [&] { book_.Close(o, o, o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto failure = Fails(c.call);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description, closed);
  }
}

// The path differs in case and goes through "..", yet it names the same workbook. Closing the
// second handle leaves book_ closed, and the VALUES folder need not exist because ".." is resolved
// on the text.
TEST_F(SheetTest, OpeningAnOpenWorkbookGivesTheSameWorkbook) {
  COleVariant o = Omitted();
  XlWorkbook again = OpenWorkbook(books_, "c:\\VALUES\\..\\values.xls");
  again.Close(o, o, o);
  auto failure = Fails([&] { XlWorksheets s = book_.GetWorksheets(); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->description, "The workbook \"C:\\values.xls\" has been closed");
}

// After Close, the same path opens a working workbook again, whose B2 reads 42.
TEST_F(SheetTest, ReopeningAClosedWorkbookWorks) {
  COleVariant o = Omitted();
  book_.Close(o, o, o);
  XlWorkbook again = OpenWorkbook(books_, "C:\\values.xls");
  XlWorksheets sheets = again.GetWorksheets();
  XlWorksheet sheet = sheets.GetItem(COleVariant(static_cast<short>(1)));
  XlRange range = sheet.GetRange(COleVariant("B2"), Omitted());
  COleVariant value;
  VARIANT got = range.GetValue2();
  value.Attach(got);
  EXPECT_TRUE(VariantIs(value, N(42)));
}

}  // namespace
}  // namespace spreadsheet_test
