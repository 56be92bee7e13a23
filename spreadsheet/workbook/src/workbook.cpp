// The .xls reader: [MS-XLS] workbook globals, the first worksheet's cells,
// then the shared strings those cells need.
#include "workbook/workbook.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>
#include <utility>

#include "biff_records.h"
#include "bytes.h"
#include "compound_file.h"

namespace workbook {

const Cell& Block::at(int row, int col) const {
  if (row < first_row || row - first_row >= rows || col < first_col || col - first_col >= cols)
    throw std::out_of_range("Block::at(" + std::to_string(row) + ", " + std::to_string(col) + ") outside a " +
                            std::to_string(rows) + " x " + std::to_string(cols) + " block at (" +
                            std::to_string(first_row) + ", " + std::to_string(first_col) + ")");
  return cells[static_cast<std::size_t>(row - first_row) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(col - first_col)];
}

namespace {

using namespace biff;
using detail::Fail;
using detail::Hex;

// Before the compound file: name the formats people mistake for .xls, from
// the file's first bytes.
void Sniff(std::span<const std::uint8_t> f) {
  if (f.empty()) Fail("the file is empty (0 bytes)");
  auto starts = [&](std::initializer_list<std::uint8_t> sig) {
    return f.size() >= sig.size() && std::equal(sig.begin(), sig.end(), f.begin());
  };
  if (starts({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return;
  if (starts({'P', 'K', 0x03, 0x04}) || starts({'P', 'K', 0x05, 0x06})) {
    // An OpenDocument package stores its "mimetype" entry first, uncompressed.
    static constexpr std::string_view kOds = "mimetypeapplication/vnd.oasis.opendocument.spreadsheet";
    if (f.size() >= 30 + kOds.size() && std::equal(kOds.begin(), kOds.end(), f.begin() + 30))
      Fail("this is an .ods/zip (OpenDocument) workbook, not a legacy .xls one");
    Fail("this is an .xlsx/zip workbook, not a legacy .xls one");
  }
  // BIFF2, BIFF3 and BIFF4 files are a bare record stream, starting with BOF.
  if (f.size() >= 4 && f[0] == 0x09 && (f[1] == 0x00 || f[1] == 0x02 || f[1] == 0x04) &&
      f[3] == 0 && f[2] >= 4 && f[2] <= 16)
    Fail("BIFF5 or older workbooks are not supported (a bare BIFF2-4 stream)");
  std::size_t i = starts({0xEF, 0xBB, 0xBF}) ? 3 : 0;  // UTF-8 BOM
  while (i < f.size() && i < 64 && (f[i] == ' ' || f[i] == '\t' || f[i] == '\r' || f[i] == '\n')) ++i;
  if (i < f.size() && f[i] == '<')
    Fail("not a compound file (bad signature): this looks like an HTML or XML file");
  Fail("not a compound file (bad signature)");
}

void CheckBiff8(std::uint16_t version) {
  if (version < 0x0600)
    Fail("BIFF5 or older workbooks are not supported (BOF version " + Hex(version) + ")");
  if (version != 0x0600) Fail("unknown BIFF version " + Hex(version) + " in a BOF record");
}

struct SheetRef {
  std::uint32_t offset = 0;  // of the sheet's BOF in the Workbook stream
  std::string name;
};

struct Globals {
  std::vector<SheetRef> worksheets;  // in sheet order
  std::optional<std::uint64_t> sst_offset;  // of the first SST record
};

// [MS-XLS] 2.5.240 ShortXLUnicodeString (the sheet name, for messages only).
std::string ShortString(std::span<const std::uint8_t> d, std::size_t pos) {
  std::string out;
  if (d.size() < pos + 2) return out;
  std::size_t cch = d[pos];
  bool high = (d[pos + 1] & 1) != 0;
  std::size_t at = pos + 2;
  for (std::size_t i = 0; i < cch; ++i) {
    std::uint32_t c;
    if (high) {
      if (d.size() - at < 2) break;
      c = detail::U16(d, at);
      at += 2;
    } else {
      if (d.size() - at < 1) break;
      c = d[at++];
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = '?';
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// [MS-XLS] 2.1.7.20.1 Globals substream: BOF, ..., BOUNDSHEET*, ..., SST, ..., EOF.
Globals ReadGlobals(cfb::StreamView& stream) {
  RecordReader rr(stream, 0);
  if (!rr.Next()) Fail("the Workbook stream is too short to hold a record");
  if (rr.type() == kBofBiff2 || rr.type() == kBofBiff3 || rr.type() == kBofBiff4)
    Fail("BIFF5 or older workbooks are not supported (a BIFF2-4 BOF record)");
  if (rr.type() != kBof) Fail("the Workbook stream does not start with a BOF record");
  std::span<const std::uint8_t> bof = rr.Data();
  if (bof.size() < 4) Fail("the workbook's BOF record is too short");
  CheckBiff8(detail::U16(bof, 0));
  // [MS-XLS] 2.4.21 BOF: dt 0x0005 is the workbook globals substream.
  if (detail::U16(bof, 2) != 0x0005)
    Fail("the Workbook stream does not start with the workbook globals");

  Globals g;
  while (rr.Next()) {
    switch (rr.type()) {
      case kEof:
        return g;
      case kFilePass:  // [MS-XLS] 2.4.117 FilePass: the rest is encrypted
        Fail("encrypted workbooks are not supported (the workbook has a password)");
      case kBoundSheet: {  // [MS-XLS] 2.4.28 BoundSheet8
        std::span<const std::uint8_t> d = rr.Data();
        if (d.size() < 6) Fail("a BOUNDSHEET record is too short");
        // dt: 0 worksheet (or dialog sheet), 1 macro sheet, 2 chart, 6 VBA module.
        if (d[5] == 0) g.worksheets.push_back(SheetRef{detail::U32(d, 0), ShortString(d, 6)});
        break;
      }
      case kSst:  // [MS-XLS] 2.4.265 SST: decoded later, only the strings needed
        if (!g.sst_offset) g.sst_offset = rr.offset();
        break;
      case kCodePage:  // [MS-XLS] 2.4.52: BIFF8 strings are Unicode; not needed.
      case kDateMode:  // [MS-XLS] 2.4.77: dates are returned as the stored serials.
      default:
        break;
    }
  }
  return g;  // no EOF: keep what the globals said
}

double DecodeRk(std::uint32_t rk) {
  // [MS-XLS] 2.5.217 RkNumber: bit 0 fX100, bit 1 fInt, then 30 bits that are
  // either a signed integer or the high 30 bits of an IEEE double.
  double v;
  if (rk & 0x02)
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  else
    v = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  if (rk & 0x01) v /= 100.0;
  return v;
}

const char* RecordName(std::uint16_t type) {
  switch (type) {
    case kFormula: case kFormulaBiff3: case kFormulaBiff4: return "FORMULA";
    case kMulRk: return "MULRK";
    case kMulBlank: return "MULBLANK";
    case kRString: return "RSTRING";
    case kLabelSst: return "LABELSST";
    case kBlank: return "BLANK";
    case kNumber: return "NUMBER";
    case kLabel: return "LABEL";
    case kBoolErr: return "BOOLERR";
    case kRk: return "RK";
    default: return "cell";
  }
}

enum class SheetResult { kRead, kNotWorksheet };

class SheetReader {
 public:
  SheetReader(cfb::StreamView& stream, Block& block, std::vector<std::uint8_t>& awaiting_sst)
      : stream_(stream), block_(block), awaiting_sst_(awaiting_sst), end_row_(block.first_row + block.rows) {}

  // [MS-XLS] 2.1.7.20.3 Worksheet substream. The scan stops early where the
  // record order allows:
  //  - a sheet with an INDEX record (Excel and the writers that copy its
  //    layout) keeps its cells in row blocks, in row order: the first cell
  //    past the block's last row ends the scan;
  //  - a ROW record past the block's last row ends it too, when it is the
  //    first of a run of ROW records after cells and the sheet is known to
  //    be in row order: it has an INDEX record (Excel, Gnumeric and
  //    LibreOffice write the ROW records of up to 32 rows, then their cells,
  //    so only a run's first ROW tells where the cells go on), or every cell
  //    so far came right under its own row's ROW record (xlwt);
  //  - otherwise cells may come in any order (Spreadsheet::WriteExcel and its
  //    ports write them as the program wrote them, column by column even,
  //    and a ROW record wherever the program set a row's height), so the
  //    scan goes on to the sheet's EOF.
  SheetResult Read(const SheetRef& sheet) {
    RecordReader rr(stream_, sheet.offset);
    if (!rr.Next() || rr.type() != kBof)
      Fail("the worksheet \"" + sheet.name + "\" has no BOF record at offset " +
           std::to_string(sheet.offset));
    std::span<const std::uint8_t> bof = rr.Data();
    if (bof.size() < 4) Fail("the worksheet \"" + sheet.name + "\" has a short BOF record");
    CheckBiff8(detail::U16(bof, 0));
    if (detail::U16(bof, 2) != 0x0010) return SheetResult::kNotWorksheet;  // chart, macro sheet

    std::uint64_t depth = 0;    // inside an embedded substream (a chart) when > 0
    std::uint64_t records = 0;  // records read so far, for the dialog-sheet check
    bool seen_cell = false;
    while (rr.Next()) {
      ++records;
      const std::uint16_t type = rr.type();
      if (depth > 0) {
        if (type == kBof) ++depth;
        if (type == kEof) --depth;
        continue;
      }
      switch (type) {
        case kEof:
          return SheetResult::kRead;
        case kBof:
          depth = 1;
          break;
        case kWsBool: {
          // [MS-XLS] 2.4.351 WsBool: fDialog (bit 4) marks a dialog sheet. It
          // comes early in the substream; looking only there keeps the cost
          // of rejected candidates bounded.
          std::span<const std::uint8_t> d = rr.Data();
          if (!seen_cell && records < 64 && d.size() >= 2 && (detail::U16(d, 0) & 0x0010) != 0)
            return SheetResult::kNotWorksheet;
          break;
        }
        case kIndex:  // [MS-XLS] 2.4.144 Index: the sheet is laid out in row blocks
          row_blocks_ = true;
          break;
        case kRow: {  // [MS-XLS] 2.4.221 Row
          std::span<const std::uint8_t> d = rr.Data();
          if (d.size() < 2) break;
          const int row = detail::U16(d, 0);
          const bool starts_run = !in_row_run_;
          in_row_run_ = true;
          announced_row_ = row;
          if (seen_cell && starts_run && row >= end_row_ && (row_blocks_ || cells_under_their_rows_))
            return SheetResult::kRead;
          break;
        }
        case kString:  // [MS-XLS] 2.4.268 String: the preceding FORMULA's text
          if (pending_string_ >= 0) {
            ContinuedReader in(rr, 0, "STRING record");
            std::string text;
            ReadRichString(in, &text, false);
            block_.cells[static_cast<std::size_t>(pending_string_)].text = std::move(text);
          }
          pending_string_ = -1;
          break;
        case kNumber: case kRk: case kMulRk: case kLabelSst: case kLabel: case kRString:
        case kBoolErr: case kBlank: case kMulBlank: case kFormula: case kFormulaBiff3: case kFormulaBiff4:
          seen_cell = true;
          pending_string_ = -1;
          if (!HandleCell(rr)) return SheetResult::kRead;
          break;
        default:
          break;
      }
    }
    return SheetResult::kRead;  // no EOF: keep what was read
  }

 private:
  // Handles one cell record; false when the scan should stop.
  bool HandleCell(RecordReader& rr) {
    const std::uint16_t type = rr.type();
    std::span<const std::uint8_t> d = rr.Data();
    auto need = [&](std::size_t n) {
      if (d.size() < n)
        Fail(std::string(RecordName(type)) + " record at offset " + std::to_string(rr.offset()) +
             " is too short (" + std::to_string(d.size()) + " bytes)");
    };
    need(6);
    const int row = detail::U16(d, 0);
    const int col = detail::U16(d, 2);
    in_row_run_ = false;
    if (row != announced_row_) cells_under_their_rows_ = false;
    if (row >= end_row_) return !row_blocks_;  // past the block: stop, or skip
    switch (type) {
      case kNumber: {  // [MS-XLS] 2.4.180 Number
        need(14);
        SetNumber(row, col, std::bit_cast<double>(detail::U64(d, 6)));
        break;
      }
      case kRk:  // [MS-XLS] 2.4.220 RK
        need(10);
        SetNumber(row, col, DecodeRk(detail::U32(d, 6)));
        break;
      case kMulRk: {  // [MS-XLS] 2.4.175 MulRk: colFirst, (ixfe, RK)*, colLast
        const std::size_t n = (d.size() - 6) / 6;
        for (std::size_t i = 0; i < n; ++i)
          SetNumber(row, col + static_cast<int>(i), DecodeRk(detail::U32(d, 4 + 6 * i + 2)));
        break;
      }
      case kLabelSst: {  // [MS-XLS] 2.4.149 LabelSst: an index into the SST
        need(10);
        if (std::size_t i; Index(row, col, &i)) {
          block_.cells[i] = Cell{};
          block_.cells[i].kind = Cell::Kind::Text;
          block_.cells[i].number = detail::U32(d, 6);  // the index, until resolved
          awaiting_sst_[i] = 1;
        }
        break;
      }
      case kLabel:     // [MS-XLS] 2.4.148 Label: XLUnicodeString
      case kRString: {  // [MS-XLS] 2.4.223 RString: XLUnicodeString then runs
        need(8);
        if (std::size_t i; Index(row, col, &i)) {
          ContinuedReader in(rr, 6, type == kLabel ? "LABEL record" : "RSTRING record");
          std::string text;
          ReadRichString(in, &text, false);
          SetText(i, std::move(text));
        }
        break;
      }
      case kBoolErr: {  // [MS-XLS] 2.4.24 BoolErr: bBoolErr, fError
        need(8);
        if (std::size_t i; Index(row, col, &i)) {
          Cell c;
          if (d[7] != 0) {
            c.kind = Cell::Kind::Error;
            c.error = d[6];
          } else {
            c.kind = Cell::Kind::Boolean;
            c.boolean = d[6] != 0;
          }
          Set(i, std::move(c));
        }
        break;
      }
      case kBlank:  // [MS-XLS] 2.4.20 Blank: formatting only, an empty value
        if (std::size_t i; Index(row, col, &i)) Set(i, Cell{});
        break;
      case kMulBlank: {  // [MS-XLS] 2.4.174 MulBlank: colFirst, ixfe*, colLast
        const std::size_t n = (d.size() - 6) / 2;
        for (std::size_t k = 0; k < n; ++k)
          if (std::size_t i; Index(row, col + static_cast<int>(k), &i)) Set(i, Cell{});
        break;
      }
      case kFormula:  // [MS-XLS] 2.4.127 Formula, 2.5.133 FormulaValue
      case kFormulaBiff3:
      case kFormulaBiff4: {
        need(14);
        std::size_t i;
        if (!Index(row, col, &i)) break;
        Cell c;
        if (detail::U16(d, 12) == 0xFFFF) {
          switch (d[6]) {
            case 0x00:  // a string, in the STRING record that follows
              c.kind = Cell::Kind::Text;
              pending_string_ = static_cast<std::int64_t>(i);
              break;
            case 0x01:
              c.kind = Cell::Kind::Boolean;
              c.boolean = d[8] != 0;
              break;
            case 0x02:
              c.kind = Cell::Kind::Error;
              c.error = d[8];
              break;
            case 0x03:  // the empty string
              c.kind = Cell::Kind::Text;
              break;
            default:
              break;
          }
        } else {
          c.kind = Cell::Kind::Number;
          c.number = std::bit_cast<double>(detail::U64(d, 6));
        }
        Set(i, std::move(c));
        break;
      }
      default:
        break;
    }
    return true;
  }

  bool Index(int row, int col, std::size_t* i) const {
    if (row < block_.first_row || row >= end_row_ || col < block_.first_col || col - block_.first_col >= block_.cols)
      return false;
    *i = static_cast<std::size_t>(row - block_.first_row) * static_cast<std::size_t>(block_.cols) +
         static_cast<std::size_t>(col - block_.first_col);
    return true;
  }
  void Set(std::size_t i, Cell&& c) {
    block_.cells[i] = std::move(c);
    awaiting_sst_[i] = 0;
  }
  void SetNumber(int row, int col, double v) {
    if (std::size_t i; Index(row, col, &i)) {
      Cell c;
      c.kind = Cell::Kind::Number;
      c.number = v;
      Set(i, std::move(c));
    }
  }
  void SetText(std::size_t i, std::string&& text) {
    Cell c;
    c.kind = Cell::Kind::Text;
    c.text = std::move(text);
    Set(i, std::move(c));
  }

  cfb::StreamView& stream_;
  Block& block_;
  std::vector<std::uint8_t>& awaiting_sst_;
  std::int64_t pending_string_ = -1;
  bool row_blocks_ = false;  // an INDEX record was seen: cells are in row order
  // For the ROW record rule: whether the last ROW or cell record was a ROW,
  // the row of the last ROW record, and whether every cell so far had the
  // row of the ROW record before it.
  bool in_row_run_ = false;
  int announced_row_ = -1;
  bool cells_under_their_rows_ = true;
  const int end_row_;        // one past the block's last row
};

// [MS-XLS] 2.4.265 SST: walks the table once, decoding only the strings the
// block refers to and stopping after the last of them.
void ResolveSharedStrings(cfb::StreamView& stream, const Globals& g, Block& block,
                          const std::vector<std::uint8_t>& awaiting) {
  std::vector<std::pair<std::uint32_t, std::size_t>> refs;  // (SST index, cell)
  for (std::size_t i = 0; i < awaiting.size(); ++i) {
    if (!awaiting[i]) continue;
    refs.emplace_back(static_cast<std::uint32_t>(block.cells[i].number), i);
    block.cells[i].number = 0;
  }
  if (refs.empty()) return;
  std::sort(refs.begin(), refs.end());
  if (!g.sst_offset)
    Fail("a cell refers to shared string " + std::to_string(refs.front().first) +
         " but the workbook has no shared string table");
  RecordReader rr(stream, *g.sst_offset);
  if (!rr.Next() || rr.type() != kSst) Fail("the shared string table moved");  // cannot happen
  ContinuedReader in(rr, 8, "shared string table");     // after cstTotal, cstUnique
  std::string text;
  std::size_t k = 0;
  for (std::uint64_t index = 0; k < refs.size(); ++index) {
    if (!in.More())
      Fail("shared string " + std::to_string(refs[k].first) +
           " is beyond the end of the shared string table (" + std::to_string(index) +
           " strings)");
    const bool wanted = refs[k].first == index;
    text.clear();
    ReadRichString(in, wanted ? &text : nullptr, true);
    for (; k < refs.size() && refs[k].first == index; ++k) block.cells[refs[k].second].text = text;
  }
}

}  // namespace

Block ReadFirstSheetBlock(const ByteSource& file, const Area& area) {
  if (area.first_row < 0 || area.first_col < 0 || area.rows < 0 || area.cols < 0)
    Fail("invalid area: " + std::to_string(area.rows) + " x " + std::to_string(area.cols) + " at (" +
         std::to_string(area.first_row) + ", " + std::to_string(area.first_col) + ")");
  if (area.first_row > kMaxRows - area.rows || area.first_col > kMaxCols - area.cols)
    Fail("the area (" + std::to_string(area.rows) + " x " + std::to_string(area.cols) + " at (" +
         std::to_string(area.first_row) + ", " + std::to_string(area.first_col) +
         ")) reaches past the worksheet (65536 x 256)");
  std::uint8_t head[512];
  const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), sizeof head));
  file.Read(0, have, head);
  Sniff(std::span<const std::uint8_t>(head, have));
  cfb::CompoundFile compound(file);
  cfb::StreamView stream = cfb::OpenWorkbookStream(compound);
  const Globals globals = ReadGlobals(stream);

  Block block;
  block.first_row = area.first_row;
  block.first_col = area.first_col;
  block.rows = area.rows;
  block.cols = area.cols;
  const std::size_t count = static_cast<std::size_t>(area.rows) * static_cast<std::size_t>(area.cols);
  block.cells.resize(count);
  std::vector<std::uint8_t> awaiting_sst(count, 0);
  bool found = false;
  for (const SheetRef& sheet : globals.worksheets) {
    SheetReader reader(stream, block, awaiting_sst);
    if (reader.Read(sheet) == SheetResult::kRead) {
      found = true;
      break;
    }
    // A dialog sheet, or a BOUNDSHEET whose substream is not a worksheet.
    std::fill(block.cells.begin(), block.cells.end(), Cell{});
    std::fill(awaiting_sst.begin(), awaiting_sst.end(), 0);
  }
  if (!found) Fail("the workbook has no worksheet");
  ResolveSharedStrings(stream, globals, block, awaiting_sst);
  return block;
}

Block ReadFirstSheetBlockFromFile(const std::string& path, const Area& area) {
  const FileBytes file = OpenFileBytes(path);  // its errors name the path already
  try {
    return ReadFirstSheetBlock(file, area);
  } catch (const ReadError& e) {
    throw ReadError(path + ": " + e.what());
  }
}

}  // namespace workbook
