// DRAW's scan of the value grid A1:E21: rows 2 to 21, columns B to E. A row
// whose four cells all hold numbers is drawn; a text cell gets a warning.
#include "dialog/TabreloDlg.h"
#include "platform/crt/truncate.h"
#include "platform/ole/variant.h"

namespace {
constexpr long kFirstRow = 2;
constexpr long kLastRow = 21;
constexpr long kFirstColumn = 2;
constexpr long kLastColumn = 5;
constexpr int kNumbersPerRow = 4;
}  // namespace

void CTabreloDlg::ScanRows(COleSafeArray& saGrid) {
  int nValues[kNumbersPerRow] = {};
  VARIANT varElement;
  VariantInit(&varElement);

  m_nCellCount = 0;
  for (long iRow = kFirstRow; iRow <= kLastRow; iRow++) {
    for (long iColumn = kFirstColumn; iColumn <= kLastColumn; iColumn++) {
      LONG index[2] = {static_cast<LONG>(iRow), static_cast<LONG>(iColumn)};
      saGrid.GetElement(index, &varElement);
      switch (varElement.vt) {
        case VT_R8:
          if (m_nCellCount < kNumbersPerRow) nValues[m_nCellCount] = TruncateToInt(varElement.dblVal);
          m_nCellCount++;
          break;
        case VT_INT:
          if (m_nCellCount < kNumbersPerRow) nValues[m_nCellCount] = varElement.intVal;
          m_nCellCount++;
          break;
        case VT_BSTR:
          // No owner: the dialog stays usable while the box is up.
          MessageBoxA(nullptr, "Enter the correct values in SpreadSheet", "Invalid Value", MB_OK);
          break;
        default:
          break;
      }
      VariantClear(&varElement);
    }
    if (m_nCellCount == kNumbersPerRow) DrawRow(nValues);
    m_nCellCount = 0;
  }
}
