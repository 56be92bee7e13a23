/*
 * Converts reader cells to VARIANTs. CellVariant types one cell; AreaValue2 returns that bare
 * value for a single cell, or a 1-based rows × columns SAFEARRAY of such values.
 */
#include "spreadsheet/server/value2.h"

#include <new>

#include "platform/ole/bstr.h"
#include "platform/ole/safearray.h"
#include "platform/ole/variant.h"

namespace spreadsheet {

// For example, #N/A is 0x2A, or 42; 2000 + 42 = 2042 = 0x7FA, giving 0x800A07FA.
SCODE CellErrorCode(std::uint8_t biffCode) { return static_cast<SCODE>(0x800A0000u | (2000u + biffCode)); }

VARIANT CellVariant(const workbook::Cell& cell) {
  VARIANT v;
  VariantInit(&v);
  switch (cell.kind) {
    // VariantInit has already left the variant as VT_EMPTY.
    case workbook::Cell::Kind::Empty:
      break;
    case workbook::Cell::Kind::Number:
      v.vt = VT_R8;
      v.dblVal = cell.number;
      break;
    case workbook::Cell::Kind::Text:
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(cell.text.data(), static_cast<UINT>(cell.text.size()));
      break;
    case workbook::Cell::Kind::Boolean:
      v.vt = VT_BOOL;
      v.boolVal = cell.boolean ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case workbook::Cell::Kind::Error:
      v.vt = VT_ERROR;
      v.scode = CellErrorCode(cell.error);
      break;
  }
  return v;
}

VARIANT AreaValue2(const workbook::Block& block, const CellArea& area) {
  // The block is indexed by 0-based worksheet coordinates, while the area is 1-based; at() throws
  // std::out_of_range if the block misses a cell.
  auto cellAt = [&](int row, int column) -> const workbook::Cell& { return block.at(row - 1, column - 1); };
  if (area.first == area.last) return CellVariant(cellAt(area.first.row, area.first.column));

  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(area.Rows()), 1}, {static_cast<ULONG>(area.Columns()), 1}};
  VARIANT grid;
  VariantInit(&grid);
  grid.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!grid.parray) throw std::bad_alloc();
  grid.vt = VT_ARRAY | VT_VARIANT;
  try {
    std::size_t at = 0;
    // One running index fills the elements in row-major order: for A1:B2 that is A1, B1, A2, B2.
    for (int row = area.first.row; row <= area.last.row; ++row)
      for (int column = area.first.column; column <= area.last.column; ++column)
        grid.parray->elements[at++] = CellVariant(cellAt(row, column));
  } catch (...) {
    // Frees the array, with any strings already stored in it, before the exception goes on.
    VariantClear(&grid);
    throw;
  }
  return grid;
}

}  // namespace spreadsheet
