// Expected grids for workbook reader tests, compared cell by cell; a
// mismatch names its "(row, column)" (0-based), like calamine's range_eq!.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "workbook/workbook.h"

namespace xlstest {

using workbook::Cell;
using Grid = std::vector<std::vector<Cell>>;  // rows may be short: the rest is Empty

inline Cell N(double v) {
  Cell c;
  c.kind = Cell::Kind::Number;
  c.number = v;
  return c;
}
inline Cell T(std::string s) {
  Cell c;
  c.kind = Cell::Kind::Text;
  c.text = std::move(s);
  return c;
}
inline Cell B(bool b) {
  Cell c;
  c.kind = Cell::Kind::Boolean;
  c.boolean = b;
  return c;
}
inline Cell E(std::uint8_t code) {
  Cell c;
  c.kind = Cell::Kind::Error;
  c.error = code;
  return c;
}
inline const Cell _{};  // Empty

inline std::string Describe(const Cell& c) {
  std::ostringstream o;
  switch (c.kind) {
    case Cell::Kind::Empty: o << "Empty"; break;
    case Cell::Kind::Number: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", c.number);
      o << "Number " << buf;
      break;
    }
    case Cell::Kind::Text:
      o << "Text \"" << (c.text.size() > 60 ? c.text.substr(0, 60) + "...(" + std::to_string(c.text.size()) + " bytes)" : c.text) << "\"";
      break;
    case Cell::Kind::Boolean: o << "Boolean " << (c.boolean ? "TRUE" : "FALSE"); break;
    case Cell::Kind::Error: o << "Error 0x" << std::hex << int(c.error); break;
  }
  return o.str();
}

inline bool Same(const Cell& a, const Cell& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Cell::Kind::Empty: return true;
    case Cell::Kind::Number: return a.number == b.number;
    case Cell::Kind::Text: return a.text == b.text;
    case Cell::Kind::Boolean: return a.boolean == b.boolean;
    case Cell::Kind::Error: return a.error == b.error;
  }
  return false;
}

// Rows [0, rows) x columns [0, cols) of the first worksheet of `file`.
inline workbook::Block ReadBlock(const std::vector<std::uint8_t>& file, int rows, int cols) {
  return workbook::ReadFirstSheetBlock(workbook::MemoryBytes(file), {.rows = rows, .cols = cols});
}

// Compares the whole block with the grid, which starts at the block's top
// left; lists every mismatch, by its place in the block.
inline testing::AssertionResult BlockEq(const workbook::Block& block, int rows, int cols,
                                        const Grid& expected) {
  if (block.rows != rows || block.cols != cols ||
      block.cells.size() != static_cast<std::size_t>(rows) * cols)
    return testing::AssertionFailure() << "block is " << block.rows << " x " << block.cols
                                       << " with " << block.cells.size() << " cells, expected "
                                       << rows << " x " << cols;
  std::ostringstream bad;
  int mismatches = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& want = r < static_cast<int>(expected.size()) &&
                                 c < static_cast<int>(expected[r].size())
                             ? expected[r][c]
                             : _;
      const Cell& got = block.at(block.first_row + r, block.first_col + c);
      if (!Same(want, got)) {
        if (++mismatches <= 20)
          bad << "\n  (" << r << ", " << c << "): expected " << Describe(want) << ", got "
              << Describe(got);
      }
    }
  }
  if (mismatches == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << mismatches << " cell(s) differ:" << bad.str();
}

}  // namespace xlstest
