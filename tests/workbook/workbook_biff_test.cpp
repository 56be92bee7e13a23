// The reader against workbooks built record by record (xls_builder.h): the
// BIFF8 and compound-file features the fixture writers never produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "grid.h"
#include "workbook/workbook.h"
#include "xls_builder.h"

namespace xlstest {
namespace {

// A workbook whose first worksheet holds `records`, optionally with extra
// globals (an SST), stored in a compound file.
Bytes Xls(const Bytes& records, const Bytes& globals = {}, CfbOptions options = {}) {
  return BuildCfb({{"Workbook", WorkbookStream({{"Sheet1", 0, 0, records}}, globals)}}, options).file;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Append(out, p);
  return out;
}

Bytes Compressed(const std::string& latin1) { return Bytes(latin1.begin(), latin1.end()); }
Bytes Utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) PutU16(b, static_cast<std::uint16_t>(c));
  return b;
}

// An SST record followed by CONTINUE records, one per part.
Bytes Sst(std::uint32_t count, const std::vector<Bytes>& parts) {
  Bytes out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Bytes data;
    if (i == 0) {
      PutU32(data, count);
      PutU32(data, count);
    }
    Append(data, parts[i]);
    Append(out, Record(i == 0 ? 0x00FC : 0x003C, data));
  }
  return out;
}

Bytes StrHeader(std::uint16_t cch, std::uint8_t flags) {
  Bytes b;
  PutU16(b, cch);
  PutU8(b, flags);
  return b;
}

TEST(WorkbookBiff, SharedStringsSplitAcrossContinueRecords) {
  // [MS-XLS] 2.4.58: a character array continued in a CONTINUE record starts
  // it with a flag byte that may switch between compressed and UTF-16; runs
  // and phonetic data continue without one.
  Bytes p0 = Cat({StrHeader(5, 0x00), Compressed("na\xEFve"),       // 0: "naïve"
                  StrHeader(6, 0x00), Compressed("ABC")});           // 1: split...
  Bytes p1 = Cat({{0x01}, Utf16(u"DΣF"),                             // ...now UTF-16
                  StrHeader(4, 0x08), {2, 0}, Compressed("rich"),    // 2: two runs
                  {0, 0, 1, 0}});                                    // first run
  Bytes p2 = Cat({{4, 0, 2, 0},                                      // second run
                  StrHeader(3, 0x04), {10, 0, 0, 0}, Compressed("ext"),  // 3: phonetic
                  {1, 2, 3, 4}});
  Bytes p3 = Cat({{5, 6, 7, 8, 9, 10},                               // rest of phonetic
                  StrHeader(2, 0x01), {0x3D, 0xD8}});                // 4: 😀, split pair
  Bytes p4 = Cat({{0x01}, {0x00, 0xDE},
                  StrHeader(3, 0x00)});                              // 5: header only
  Bytes p5 = Cat({{0x00}, Compressed("xyz"),
                  StrHeader(2, 0x0D), {1, 0}, {4, 0, 0, 0}, Utf16(u"ωψ"),  // 6: rich+ext
                  {0, 0, 1, 0}, {9, 9, 9, 9},
                  StrHeader(5, 0x00), Compressed("spl")});           // 7: split...
  Bytes p6 = {};                                                     // an empty CONTINUE
  Bytes p7 = Cat({{0x00}, Compressed("it"),
                  StrHeader(4, 0x00), Compressed("last")});          // 8
  Bytes sst = Sst(9, {p0, p1, p2, p3, p4, p5, p6, p7});
  Bytes cells;
  for (std::uint16_t i = 0; i < 9; ++i) Append(cells, LabelSst(i, 0, i));
  Append(cells, LabelSst(0, 1, 8));  // the same string twice
  Append(cells, LabelSst(8, 1, 1));
  const Grid g = {{T("naïve"), T("last")}, {T("ABCDΣF")}, {T("rich")}, {T("ext")}, {T("😀")},
                  {T("xyz")}, {T("ωψ")}, {T("split")}, {T("last"), T("ABCDΣF")}};
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells, sst), 9, 2), 9, 2, g));
}

TEST(WorkbookBiff, OnlyTheStringsTheBlockNeedsAreDecoded) {
  // Strings past the last one needed may be garbage: the walk stops early.
  Bytes sst = Sst(3, {Cat({StrHeader(1, 0), Compressed("a"), StrHeader(1, 0), Compressed("b"),
                           StrHeader(0xFFFF, 0x0C), {0xFF, 0xFF}})});
  Bytes cells = Cat({LabelSst(0, 0, 1), LabelSst(0, 1, 0), LabelSst(5, 0, 2)});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells, sst), 2, 2), 2, 2, {{T("b"), T("a")}}));
}

TEST(WorkbookBiff, AllFourRkEncodings) {
  // [MS-XLS] 2.5.217 RkNumber
  auto high = [](double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32); };
  Bytes cells = Cat({
      Rk(0, 0, (42u << 2) | 2),                                    // integer
      Rk(0, 1, (static_cast<std::uint32_t>(-5) << 2) | 2),         // negative integer
      Rk(0, 2, (1234u << 2) | 3),                                  // integer / 100
      Rk(0, 3, (static_cast<std::uint32_t>(-1) << 2) | 3),         // -1 / 100
      Rk(1, 0, high(1.5)),                                         // double
      Rk(1, 1, high(1234.0) | 1),                                  // double / 100
      Rk(1, 2, high(-2.5) | 1),
      Rk(1, 3, high(0.0)),
      Rk(1, 4, (0x1FFFFFFFu << 2) | 2),                            // largest integer
      Rk(1, 5, (static_cast<std::uint32_t>(-0x20000000) << 2) | 2) // smallest (col 5: outside)
  });
  const Grid g = {{N(42), N(-5), N(12.34), N(-0.01)},
                  {N(1.5), N(1234.0 / 100), N(-2.5 / 100), N(0), N(536870911)}};
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 2, 5), 2, 5, g));
  Bytes smallest = Rk(0, 0, (static_cast<std::uint32_t>(-0x20000000) << 2) | 2);
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(smallest), 1, 1), 1, 1, {{N(-536870912)}}));
}

TEST(WorkbookBiff, MulRkAndMulBlank) {
  Bytes cells = Cat({
      MulRk(0, 2, {(1u << 2) | 2, (2u << 2) | 2, (3u << 2) | 2, (4u << 2) | 2}),  // cols 2..5
      Number(1, 1, 7), Number(1, 3, 8),
      MulBlank(1, 0, 2),  // blanks over (1, 1): a later record wins
      Number(2, 0, 9),
  });
  const Grid g = {{_, _, N(1), N(2), N(3)}, {_, _, _, N(8)}, {N(9)}};
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 3, 5), 3, 5, g));
}

TEST(WorkbookBiff, LabelAndRString) {
  Bytes rstring;
  {
    Bytes d = {3, 0, 0, 0, 0x0F, 0};  // row 3, col 0, ixfe
    Append(d, XLUnicodeString(u"run text"));
    Append(d, {1, 0, 0, 0, 2, 0});  // cRun = 1, one run
    rstring = Record(0x00D6, d);
  }
  Bytes cells = Cat({Label(0, 0, u"label é"), Label(1, 0, u"Σίσυφος"), Label(2, 0, u""), rstring});
  const Grid g = {{T("label é")}, {T("Σίσυφος")}, {T("")}, {T("run text")}};
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 4, 1), 4, 1, g));
}

// The records with every FORMULA (0x0006) stored under `id` instead.
Bytes WithFormulaId(Bytes records, std::uint16_t id) {
  for (std::size_t pos = 0; pos + 4 <= records.size(); pos += 4 + (records[pos + 2] | records[pos + 3] << 8))
    if (records[pos] == 0x06 && records[pos + 1] == 0x00) {
      records[pos] = static_cast<std::uint8_t>(id);
      records[pos + 1] = static_cast<std::uint8_t>(id >> 8);
    }
  return records;
}

TEST(WorkbookBiff, FormulaCachedResults) {
  Bytes shrfmla = Record(0x04BC, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  Bytes split_string = Cat({RecordHeader(0x0207, 7), {10, 0, 0}, Compressed("abcd"),
                            Record(0x003C, Cat({{0x01}, Utf16(u"éfΩhij")}))});
  Bytes cells = Cat({
      FormulaNumber(0, 0, 2.5),
      FormulaSpecial(1, 0, 0, 0), shrfmla, StringRecord(u"shared"),   // string result
      FormulaSpecial(2, 0, 1, 1),                                     // TRUE
      FormulaSpecial(3, 0, 2, 0x17),                                  // #REF!
      FormulaSpecial(4, 0, 3, 0),                                     // empty string
      FormulaSpecial(5, 0, 0, 0), Number(5, 1, 4), StringRecord(u"stray"),  // no STRING
      FormulaSpecial(6, 0, 0, 0), split_string,                       // STRING + CONTINUE
      FormulaSpecial(7, 6, 0, 0), StringRecord(u"outside"),           // column outside
      FormulaSpecial(8, 0, 1, 0),                                     // FALSE
      FormulaSpecial(8, 1, 0x7F, 0),                                  // unknown result type
  });
  const Grid g = {{N(2.5)},    {T("shared")},          {B(true)}, {E(0x17)}, {T("")},
                  {T(""), N(4)}, {T("abcdéfΩhij")}, {},        {B(false), _}};
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 9, 2), 9, 2, g));
  // Some writers store BIFF8 formulas under FORMULA's BIFF3 and BIFF4 ids.
  for (std::uint16_t id : {0x0206, 0x0406}) {
    SCOPED_TRACE(testing::Message() << "FORMULA under record id 0x" << std::hex << id);
    EXPECT_TRUE(BlockEq(ReadBlock(Xls(WithFormulaId(cells, id)), 9, 2), 9, 2, g));
  }
}

TEST(WorkbookBiff, LaterRecordForTheSameCellWins) {
  Bytes sst = Sst(1, {Cat({StrHeader(1, 0), Compressed("s")})});
  Bytes cells = Cat({LabelSst(0, 0, 0), Number(0, 0, 5), Number(0, 1, 6), LabelSst(0, 1, 0)});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells, sst), 1, 2), 1, 2, {{N(5), T("s")}}));
}

TEST(WorkbookBiff, EmbeddedChartSubstreamIsSkipped) {
  // A chart's substream inside a worksheet caches series values in NUMBER
  // records of its own; they are not the sheet's cells.
  Bytes cells = Cat({Number(0, 0, 1), Bof(0x0020), Number(1, 1, 99), Bof(0x0020), Eof(), Eof(),
                     Number(2, 2, 3)});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 3, 3), 3, 3, {{N(1)}, {}, {_, _, N(3)}}));
}

TEST(WorkbookBiff, FirstWorksheetSkipsChartsMacroAndDialogSheets) {
  Bytes dialog_wsbool = Record(0x0081, {0x11, 0x04});  // fDialog set
  Bytes wb = WorkbookStream({
      {"Chart1", 2, 0, Number(0, 0, 1)},
      {"Macro1", 1, 0, Number(0, 0, 2)},
      {"Dialog1", 0, 0, Cat({dialog_wsbool, Number(0, 0, 3)})},
      {"NotReally", 0, 0x0020, Number(0, 0, 4)},  // says worksheet, BOF says chart
      {"Data", 0, 0, Cat({Record(0x0081, {0x01, 0x04}), Number(0, 0, 5)})},
      {"Later", 0, 0, Number(0, 0, 6)},
  });
  Bytes file = BuildCfb({{"Workbook", wb}}).file;
  EXPECT_TRUE(BlockEq(ReadBlock(file, 1, 1), 1, 1, {{N(5)}}));
}

Bytes Index() { return Record(0x020B, Bytes(16, 0)); }

TEST(WorkbookBiff, ScanStopsAtTheFirstCellPastTheBlockInARowBlockSheet) {
  // With an INDEX record the cells are in Excel's row blocks, in row order;
  // a corrupt record after the block is never reached.
  Bytes garbage = Record(0x0203, {1, 2});
  Bytes cells = Cat({Index(), Number(0, 0, 1), Number(1, 0, 2), Number(3, 0, 4), garbage});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 2, 1), 2, 1, {{N(1)}, {N(2)}}));
  EXPECT_THROW(ReadBlock(Xls(cells), 5, 1), workbook::ReadError);
}

TEST(WorkbookBiff, CellsInAnyOrderWithoutRowBlocksAreAllRead) {
  // Spreadsheet::WriteExcel writes cells in the order the program wrote
  // them, e.g. column by column: no INDEX, no ROW records.
  Bytes cells;
  for (std::uint16_t c = 0; c < 3; ++c)
    for (std::uint16_t r = 0; r < 40; ++r) Append(cells, Number(r, c, r * 10 + c));
  Grid g(2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) g[r].push_back(N(r * 10 + c));
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 2, 3), 2, 3, g));
}

TEST(WorkbookBiff, RowRecordsOfTheBlockRowsGroupDoNotStopTheScan) {
  // Excel writes the ROW records of up to 32 rows before their cells; a ROW
  // past the block stops the scan only once cells have been seen.
  Bytes garbage = Record(0x0203, {1, 2});
  Bytes cells = Cat({Index(), Row(0), Row(1), Row(40), Number(0, 0, 1), Number(1, 0, 2),
                     Number(40, 0, 3), Row(64), garbage});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(cells), 3, 1), 3, 1, {{N(1)}, {N(2)}}));
  // The block ends inside a group: the group's ROW records past it come
  // before the cells of its rows inside it.
  Bytes group_across_the_end = Cat({Index(), Row(0), Number(0, 0, 1), Row(1), Row(2), Row(3), Number(1, 0, 2),
                                    Number(2, 0, 3), Number(3, 0, 4), garbage});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(group_across_the_end), 3, 1), 3, 1, {{N(1)}, {N(2)}, {N(3)}}));
  // xlwt: each row's ROW record, then its cells; no INDEX.
  Bytes xlwt_like = Cat({Row(0), Number(0, 0, 1), Row(1), Number(1, 0, 2), Row(2), garbage});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(xlwt_like), 2, 1), 2, 1, {{N(1)}, {N(2)}}));
  // Spreadsheet::WriteExcel: a ROW record where the program set a row's
  // height, among cells in the order they were written.
  Bytes height_set_between_cells = Cat({Number(0, 0, 1), Row(40), Number(1, 0, 2), Number(40, 0, 3)});
  EXPECT_TRUE(BlockEq(ReadBlock(Xls(height_set_between_cells), 2, 1), 2, 1, {{N(1)}, {N(2)}}));
}

TEST(WorkbookBiff, StreamInTheMiniStream) {
  Bytes wb = WorkbookStream({{"Small", 0, 0, Cat({Number(0, 0, 1), Label(0, 1, u"mini")})}});
  ASSERT_LT(wb.size(), 4096u);
  Bytes file = BuildCfb({{"Other", Bytes(100, 7)}, {"Workbook", wb}}).file;
  EXPECT_TRUE(BlockEq(ReadBlock(file, 1, 2), 1, 2, {{N(1), T("mini")}}));
  Bytes v4 = BuildCfb({{"Workbook", wb}}, {.sector_shift = 12}).file;
  EXPECT_TRUE(BlockEq(ReadBlock(v4, 1, 2), 1, 2, {{N(1), T("mini")}}));
}

TEST(WorkbookBiff, StreamNameIsCaseInsensitiveAndFoundAmongOthers) {
  Bytes wb = WorkbookStream({{"S", 0, 0, Number(0, 0, 1)}});
  wb.resize(5000, 0);  // a regular stream, zero padding after the last EOF
  Bytes file = BuildCfb({{"\x05SummaryInformation", Bytes(4500, 1)}, {"WORKBOOK", wb},
                         {"\x01CompObj", Bytes(90, 2)}}).file;
  EXPECT_TRUE(BlockEq(ReadBlock(file, 1, 1), 1, 1, {{N(1)}}));
}

TEST(WorkbookBiff, LargeFileWithDifatSectors) {
  // Over 109 FAT sectors: the rest are listed in DIFAT sectors.
  Bytes wb = WorkbookStream({{"Big", 0, 0, Cat({Number(0, 0, 1), Number(1, 1, 2)})}});
  wb.resize(7'500'000, 0);
  Cfb cfb = BuildCfb({{"Workbook", wb}}, {.sector_shift = 9, .scatter = true});
  ASSERT_GT(cfb.num_difat, 0u);
  EXPECT_TRUE(BlockEq(ReadBlock(cfb.file, 2, 2), 2, 2, {{N(1)}, {_, N(2)}}));
}

// A file of `size` bytes: `head`, then a hole that reads as zeros and is
// never stored. It records how much the reader read, and how far.
class RecordingBytes final : public workbook::ByteSource {
 public:
  RecordingBytes(Bytes head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  void Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const override {
    ASSERT_LE(pos + n, size_);
    bytes_read += n;
    furthest = std::max(furthest, pos + n);
    for (std::size_t i = 0; i < n; ++i) out[i] = pos + i < head_.size() ? head_[pos + i] : 0;
  }
  mutable std::uint64_t bytes_read = 0, furthest = 0;

 private:
  Bytes head_;
  std::uint64_t size_;
};

TEST(WorkbookBiff, ReadsOnlyTheBytesTheCellsNeed) {
  // 20000 rows in row order (a ROW record, then the row's cell), the
  // workbook extended by a 1 TiB hole: the first two rows cost the header,
  // a FAT sector, the directory and the sectors that hold them.
  Bytes cells;
  for (std::uint16_t r = 0; r < 20000; ++r) Append(cells, Cat({Row(r), Number(r, 0, r)}));
  const Bytes file = Xls(cells);
  RecordingBytes extended(file, file.size() + (1ull << 40));
  const workbook::Block block = workbook::ReadFirstSheetBlock(extended, {.rows = 2, .cols = 1});
  EXPECT_TRUE(BlockEq(block, 2, 1, {{N(0)}, {N(1)}}));
  EXPECT_LE(extended.furthest, file.size()) << "read the hole";
  EXPECT_LE(extended.bytes_read, 4096u) << "of a " << file.size() << "-byte workbook";
  // A hole and nothing else: refused on its first bytes.
  RecordingBytes hole({}, 1ull << 40);
  try {
    workbook::ReadFirstSheetBlock(hole, {.rows = 21, .cols = 5});
    ADD_FAILURE() << "a hole read as a workbook";
  } catch (const workbook::ReadError& e) {
    EXPECT_STREQ(e.what(), "not a compound file (bad signature)");
  }
  EXPECT_LE(hole.bytes_read, 512u);
  // A chain that leads into the hole is refused where the FAT ends, having
  // read one sector of the hole.
  Bytes numbers;  // no row order: the sheet is read to its end
  for (std::uint16_t r = 0; r < 400; ++r) Append(numbers, Number(r, 0, r));
  Cfb cfb = BuildCfb({{"Workbook", WorkbookStream({{"Sheet1", 0, 0, numbers}})}});
  cfb.SetFat(cfb.chains.at("Workbook")[1], 1u << 30);  // 512 GiB into the file
  RecordingBytes chained(cfb.file, 1ull << 40);
  try {
    workbook::ReadFirstSheetBlock(chained, {.rows = 21, .cols = 5});
    ADD_FAILURE() << "a chain into the hole read as a workbook";
  } catch (const workbook::ReadError& e) {
    EXPECT_STREQ(e.what(), "sector 1073741824 of the Workbook stream has no FAT entry");
  }
  EXPECT_LE(chained.bytes_read, 4096u);
}

TEST(WorkbookBiff, BlockSizeLimits) {
  Bytes file = Xls(Number(0, 0, 1));
  EXPECT_NO_THROW(ReadBlock(file, workbook::kMaxRows, 1));
  EXPECT_THROW(ReadBlock(file, workbook::kMaxRows + 1, 1), workbook::ReadError);
  EXPECT_THROW(ReadBlock(file, 1, workbook::kMaxCols + 1), workbook::ReadError);
  EXPECT_THROW(ReadBlock(file, -1, 1), workbook::ReadError);
  auto read = [&](workbook::Area area) { return workbook::ReadFirstSheetBlock(workbook::MemoryBytes(file), area); };
  EXPECT_NO_THROW(read({.first_row = workbook::kMaxRows - 1, .first_col = workbook::kMaxCols - 1, .rows = 1, .cols = 1}));
  EXPECT_THROW(read({.first_row = workbook::kMaxRows - 1, .rows = 2, .cols = 1}), workbook::ReadError);
  EXPECT_THROW(read({.first_col = workbook::kMaxCols - 1, .rows = 1, .cols = 2}), workbook::ReadError);
  EXPECT_THROW(read({.first_row = -1, .rows = 1, .cols = 1}), workbook::ReadError);
}

}  // namespace
}  // namespace xlstest
