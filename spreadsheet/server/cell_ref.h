// Cell references in A1 notation, as Worksheet.Range takes them: "A1",
// "$E$21", "e21", or an area "A1:E21". Rows and columns count from 1 and stay
// inside a BIFF8 worksheet (IV65536).
#pragma once

#include <optional>
#include <string_view>

namespace spreadsheet {

struct CellRef {
  int row = 0;
  int column = 0;
  friend bool operator==(const CellRef&, const CellRef&) = default;
};

struct CellArea {
  CellRef first;  // top left
  CellRef last;   // bottom right
  int Rows() const { return last.row - first.row + 1; }
  int Columns() const { return last.column - first.column + 1; }
  friend bool operator==(const CellArea&, const CellArea&) = default;
};

// A single cell is an area of one cell; corners may come in any order.
std::optional<CellArea> ParseArea(std::string_view text);

// The smallest area that holds both.
CellArea Enclose(const CellArea& a, const CellArea& b);

}  // namespace spreadsheet
