// [MS-XLS] BIFF8 record layer: a record iterator over the Workbook stream,
// a reader that follows a record into its CONTINUE records, and the decoding
// of BIFF8 strings to UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compound_file.h"

namespace workbook::biff {

// [MS-XLS] 2.3 Record Enumeration (the record types this reader looks at)
enum RecordType : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kWsBool = 0x0081,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRow = 0x0208,
  kIndex = 0x020B,
  kRk = 0x027E,
  kBof = 0x0809,
  // BOF record types of BIFF2, BIFF3 and BIFF4.
  kBofBiff2 = 0x0009,
  kBofBiff3 = 0x0209,
  kBofBiff4 = 0x0409,
  // FORMULA's BIFF3 and BIFF4 ids. Some writers still store BIFF8 formula
  // cells under them, in the BIFF8 layout.
  kFormulaBiff3 = 0x0206,
  kFormulaBiff4 = 0x0406,
};

// [MS-XLS] 2.1.4 Record: a 2-byte type, a 2-byte size, then `size` bytes.
// The data of a record is read only when asked for, into a buffer of the
// reader's own (at most 65535 bytes).
class RecordReader {
 public:
  RecordReader(cfb::StreamView& stream, std::uint64_t pos);

  // Moves to the next record. Returns false at the end of the stream (fewer
  // than 4 bytes left). Throws ReadError when the record runs past the end.
  bool Next();
  std::uint16_t type() const { return type_; }
  std::uint16_t size() const { return size_; }
  std::uint64_t offset() const { return offset_; }  // of the record header
  // The current record's data (valid until the next call to Next).
  std::span<const std::uint8_t> Data();

 private:
  cfb::StreamView* stream_;
  std::uint64_t next_ = 0;
  std::uint64_t offset_ = 0;
  std::uint16_t type_ = 0;
  std::uint16_t size_ = 0;
  bool have_data_ = false;
  std::vector<std::uint8_t> data_;
};

// Reads data that starts in the current record and may go on in the
// CONTINUE records that follow it ([MS-XLS] 2.4.58 Continue). Plain fields
// continue byte for byte; a character array split across records goes on
// after a 1-byte flag that re-states whether the characters are compressed.
class ContinuedReader {
 public:
  // `what` names the structure in error messages ("shared string table").
  ContinuedReader(RecordReader& records, std::size_t pos, const char* what);

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  void Skip(std::uint64_t n);
  // Reads `count` characters; compressed ones are Latin-1 bytes, the others
  // UTF-16LE. Appends UTF-8 to *out, or skips them when out is null.
  void Chars(std::uint32_t count, bool high_byte, std::string* out);
  // True if more data follows (in this record or a following CONTINUE).
  bool More();

 private:
  void Fill(std::uint8_t* out, std::size_t n);
  bool NextContinue();  // false if the next record is not a CONTINUE
  [[noreturn]] void Ended() const;

  RecordReader* records_;
  std::span<const std::uint8_t> data_;
  std::size_t pos_;
  const char* what_;
};

// [MS-XLS] 2.5.293 XLUnicodeRichExtendedString: cch, flags, [cRun], [cbExtRst],
// characters, [rich-text runs], [phonetic data]. Decodes the characters to
// UTF-8 into *out (or skips them when out is null). With consume_tail the
// runs and phonetic data are skipped too, leaving the reader at the next
// string (as in the SST); without, the reader stops after the characters.
void ReadRichString(ContinuedReader& in, std::string* out, bool consume_tail);

}  // namespace workbook::biff
