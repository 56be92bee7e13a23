// Reader for legacy Excel .xls workbooks (an OLE2 compound file holding a
// BIFF8 "Workbook" stream). It returns the values of a rectangular block of
// the first worksheet, typed the way a spreadsheet's Range.Value2 types them.
//
// The reader never trusts a size or an index read from the file: malformed
// input of any kind ends in workbook::ReadError, never in a crash or a hang.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace workbook {

struct Cell {
  enum class Kind { Empty, Number, Text, Boolean, Error };
  Kind kind = Kind::Empty;
  double number = 0;      // Number (dates are numbers: the serial as stored)
  std::string text;       // Text, UTF-8
  bool boolean = false;   // Boolean
  // Error: the BIFF error code (0x00 #NULL!, 0x07 #DIV/0!, 0x0F #VALUE!,
  // 0x17 #REF!, 0x1D #NAME?, 0x24 #NUM!, 0x2A #N/A)
  std::uint8_t error = 0;
};

// A rectangle of the worksheet: its top-left cell (0-based) and its size.
struct Area {
  int first_row = 0, first_col = 0;
  int rows = 0, cols = 0;
};

struct Block {
  int first_row = 0, first_col = 0;  // the top-left cell, 0-based
  int rows = 0, cols = 0;
  std::vector<Cell> cells;  // row-major, rows * cols
  // The cell at worksheet row and column (0-based); throws std::out_of_range
  // outside the block.
  const Cell& at(int row, int col) const;
};

// what(): the reason, in plain English.
class ReadError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// The size of a BIFF8 worksheet; areas reaching past it are refused.
inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxCols = 256;

// Where the reader's bytes come from. The reader asks only for the bytes it
// needs (the header, the directory, the FAT entries and stream sectors on
// its way) and copies them into small buffers of its own, so what a read
// costs depends on the cells asked for, not on the size of the file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies the n bytes at pos to out; pos + n <= size(). Throws ReadError
  // when they cannot be read.
  virtual void Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const = 0;
};

// Bytes in memory.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A workbook file, open for reading. The descriptor stays open, so a file
// removed or renamed after opening still reads as it was opened. A file cut
// short meanwhile gives ReadError ("the file changed while it was being
// read"), never a crash.
class FileBytes final : public ByteSource {
 public:
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() override;

  std::uint64_t size() const override { return size_; }  // when it was opened
  void Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const override;

 private:
  friend FileBytes OpenFileBytes(const std::string& path);
  FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Opens the regular file at `path`. ReadError's message names the path and
// the reason (missing, not a regular file, unreadable).
FileBytes OpenFileBytes(const std::string& path);

// Reads `area` of the first worksheet (in sheet order) of the .xls file
// held in `file`. Throws ReadError.
Block ReadFirstSheetBlock(const ByteSource& file, const Area& area);

// Opens the file at `path`, then as ReadFirstSheetBlock. ReadError's message
// names the path and the reason, e.g.
// "/x/y.xls: not a compound file (bad signature)".
Block ReadFirstSheetBlockFromFile(const std::string& path, const Area& area);

}  // namespace workbook
