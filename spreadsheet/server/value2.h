// Cell values the way Range.Value2 gives them: numbers (dates included, as
// serial numbers) VT_R8, text VT_BSTR, booleans VT_BOOL, error values VT_ERROR
// with the CVErr code, blanks VT_EMPTY.
#pragma once

#include "platform/ole/types.h"
#include "spreadsheet/server/cell_ref.h"
#include "workbook/workbook.h"

namespace spreadsheet {

// #DIV/0! (BIFF code 0x07) is CVErr(2007), 0x800A07D7.
SCODE CellErrorCode(std::uint8_t biffCode);

VARIANT CellVariant(const workbook::Cell& cell);

// The cells of `area` from a block that covers it: a 2-D array
// of rows x columns with lower bounds 1, or the bare value for a single cell.
VARIANT AreaValue2(const workbook::Block& block, const CellArea& area);

}  // namespace spreadsheet
