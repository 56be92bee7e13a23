// Test helpers that build .xls files by hand: BIFF8 records, a Workbook
// stream, and a compound file around it (512- or 4096-byte sectors, mini
// stream, DIFAT sectors, scattered sectors). Written from [MS-CFB] and
// [MS-XLS], independently of the reader's code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xlstest {

using Bytes = std::vector<std::uint8_t>;

void PutU8(Bytes& b, std::uint8_t v);
void PutU16(Bytes& b, std::uint16_t v);
void PutU32(Bytes& b, std::uint32_t v);
void PutF64(Bytes& b, double v);
void Append(Bytes& b, const Bytes& more);

// One record: type, size, data.
Bytes Record(std::uint16_t type, const Bytes& data);
// A record header claiming `size` bytes, with the data left to the caller.
Bytes RecordHeader(std::uint16_t type, std::uint16_t size);

Bytes Bof(std::uint16_t dt, std::uint16_t version = 0x0600);
Bytes Eof();
Bytes Number(std::uint16_t row, std::uint16_t col, double v);
Bytes Rk(std::uint16_t row, std::uint16_t col, std::uint32_t rk);
Bytes MulRk(std::uint16_t row, std::uint16_t first_col, const std::vector<std::uint32_t>& rks);
Bytes MulBlank(std::uint16_t row, std::uint16_t first_col, std::uint16_t last_col);
Bytes Blank(std::uint16_t row, std::uint16_t col);
Bytes LabelSst(std::uint16_t row, std::uint16_t col, std::uint32_t isst);
Bytes BoolErr(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool is_error);
// FORMULA with an IEEE number as its cached result.
Bytes FormulaNumber(std::uint16_t row, std::uint16_t col, double v);
// FORMULA with a 0xFFFF-marked result: type 0 string, 1 bool, 2 error, 3 empty.
Bytes FormulaSpecial(std::uint16_t row, std::uint16_t col, std::uint8_t type, std::uint8_t value);
Bytes Row(std::uint16_t row);
// [MS-XLS] 2.5.294 XLUnicodeString: cch (2 bytes), flags, characters.
// Compressed when every code unit is below 0x100.
Bytes XLUnicodeString(const std::u16string& s);
Bytes Label(std::uint16_t row, std::uint16_t col, const std::u16string& s);
Bytes StringRecord(const std::u16string& s);

struct Sheet {
  std::string name;
  std::uint8_t type = 0;      // BOUNDSHEET dt: 0 worksheet, 1 macro, 2 chart
  std::uint16_t bof_dt = 0;   // 0: from type (0x0010 / 0x0040 / 0x0020)
  Bytes records;              // between the sheet's BOF and EOF
};

// Globals (BOF, BOUNDSHEETs, `globals` records, EOF) then the sheets.
Bytes WorkbookStream(const std::vector<Sheet>& sheets, const Bytes& globals = {},
                     std::uint16_t version = 0x0600);

struct CfbStream {
  std::string name;
  Bytes data;
};
struct CfbOptions {
  int sector_shift = 9;      // 9: version 3, 512-byte sectors; 12: version 4
  bool scatter = false;      // place each stream's sectors in reverse order
};
struct Cfb {
  Bytes file;
  std::uint32_t sector_size = 0;
  std::uint32_t first_fat_sector = 0;   // FAT sectors are consecutive from here
  std::uint32_t dir_sector = 0;
  std::uint32_t num_difat = 0;
  std::map<std::string, std::vector<std::uint32_t>> chains;  // regular streams
  // Overwrites the FAT entry of `sector`.
  void SetFat(std::uint32_t sector, std::uint32_t value);
};
// Streams under 4096 bytes go into the mini stream.
Cfb BuildCfb(const std::vector<CfbStream>& streams, CfbOptions options = {});

Bytes ReadFile(const std::string& path);

}  // namespace xlstest
