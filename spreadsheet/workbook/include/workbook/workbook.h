// Reader for legacy Excel .xls workbooks (an OLE2 compound file holding a
// BIFF8 "Workbook" stream). It returns the values of a rectangular block of
// the first worksheet, typed the way a spreadsheet's Range.Value2 types them.
//
// The reader never trusts a size or an index read from the file: malformed
// input of any kind ends in workbook::ReadError, never in a crash or a hang.
#pragma once

#include <cstdint>
#include <memory>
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

struct Block {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;  // row-major, rows * cols
  // 0-based; throws std::out_of_range outside the block.
  const Cell& at(int row, int col) const;
};

// what(): the reason, in plain English.
class ReadError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// The largest block a BIFF8 worksheet can hold; larger requests are refused.
inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxCols = 256;

// Reads rows [0, rows) x columns [0, cols) of the first worksheet (in sheet
// order) of the .xls file held in `file`. Throws ReadError.
Block ReadFirstSheetBlock(std::span<const std::uint8_t> file, int rows, int cols);

// A workbook file mapped into memory, read-only. Mapping (rather than
// copying) makes opening a large file about as cheap as reading it once.
// Should the file shrink while it is mapped, reads past its new end see
// zeros instead of killing the process, and Changed() turns true.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  std::span<const std::uint8_t> span() const { return {data_, size_}; }
  bool Changed() const;

 private:
  friend FileBytes ReadFileBytes(const std::string& path);
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;  // the mapping's entry in the guard's table
};

// Maps the whole file at `path`. ReadError's message names the path and the
// reason (missing, not a regular file, unreadable, too large).
FileBytes ReadFileBytes(const std::string& path);

// As ReadFirstSheetBlock over the file's bytes; a file that changed while
// it was read gives ReadError.
Block ReadFirstSheetBlock(const FileBytes& file, int rows, int cols);

// Reads the file at `path`, then as ReadFirstSheetBlock. ReadError's message
// names the path and the reason, e.g.
// "/x/y.xls: not a compound file (bad signature)".
Block ReadFirstSheetBlockFromFile(const std::string& path, int rows, int cols);

}  // namespace workbook
