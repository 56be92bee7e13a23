/*
 * Parses A1-style references into row and column numbers. Letters become a base-26 column with no
 * zero digit. An area is the smallest rectangle around its two parsed corners.
 */
#include "spreadsheet/server/cell_ref.h"

#include <algorithm>

#include "workbook/workbook.h"

namespace spreadsheet {

namespace {

std::optional<CellRef> ParseCell(std::string_view text) {
  std::size_t at = 0;
  auto skipDollar = [&] {
    if (at < text.size() && text[at] == '$') ++at;
  };
  CellRef cell;
  skipDollar();
  const std::size_t lettersFrom = at;
  // At most four letters are read, so the column cannot overflow before the kMaxCols check; for
  // example "AB" gives 1*26+2 = 28.
  for (; at < text.size() && at - lettersFrom < 4; ++at) {
    char c = text[at];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    cell.column = cell.column * 26 + (c - 'A' + 1);
  }
  if (at == lettersFrom || cell.column > workbook::kMaxCols) return std::nullopt;
  skipDollar();
  const std::size_t digitsFrom = at;
  for (; at < text.size() && at - digitsFrom < 6; ++at) {
    char c = text[at];
    if (c < '0' || c > '9') break;
    cell.row = cell.row * 10 + (c - '0');
  }
  // The digits must run to the end of the text, with no leading zero and at most six of them, so
  // "A01" and "A1x" are refused.
  if (at == digitsFrom || at != text.size() || text[digitsFrom] == '0' || cell.row > workbook::kMaxRows)
    return std::nullopt;
  return cell;
}

}  // namespace

std::optional<CellArea> ParseArea(std::string_view text) {
  const std::size_t colon = text.find(':');
  auto first = ParseCell(text.substr(0, colon));
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) return CellArea{*first, *first};
  auto last = ParseCell(text.substr(colon + 1));
  if (!last) return std::nullopt;
  // Corners may come in any order: "C1:A3" encloses to row 1, column 1 through row 3, column 3.
  return Enclose({*first, *first}, {*last, *last});
}

CellArea Enclose(const CellArea& a, const CellArea& b) {
  return {{std::min(a.first.row, b.first.row), std::min(a.first.column, b.first.column)},
          {std::max(a.last.row, b.last.row), std::max(a.last.column, b.last.column)}};
}

}  // namespace spreadsheet
