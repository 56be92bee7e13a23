// DRAW: start the spreadsheet application, read A1:E21 of the workbook's
// first worksheet in one call, scan and draw it, then close the workbook
// without saving and quit. Nothing is caught here: a failed call leaves the
// handler, and every wrapper gives its reference back on the way out.
#include "dialog/TabreloDlg.h"
#include "excel/excel.h"

void CTabreloDlg::OnDraw() {
  COleVariant covTrue(static_cast<short>(TRUE));
  COleVariant covFalse(static_cast<short>(FALSE));
  COleVariant covOptional(static_cast<LONG>(DISP_E_PARAMNOTFOUND), VT_ERROR);

  XlApplication app;
  XlWorkbook book;
  XlWorkbooks books;
  XlWorksheets sheets;
  XlWorksheet sheet;
  XlRange range;

  m_nOriginX = 10000;
  m_nOriginY = 10000;

  app.CreateDispatch("Excel.Application", nullptr);
  books = app.GetWorkbooks();
  book = books.Open("C:\\GraphicsTest.xls", covOptional, covFalse, covOptional, covOptional, covOptional, covTrue,
                    covOptional, covOptional, covTrue, covOptional, covOptional, covOptional, covOptional,
                    covOptional);
  sheets = book.GetWorksheets();
  sheet = sheets.GetItem(COleVariant(static_cast<short>(1)));
  range = sheet.GetRange(COleVariant("A1"), COleVariant("E21"));

  // The value grid is ours to clear, once: right after it is copied, or on
  // the way out if the copy fails.
  COleVariant varGrid;
  VARIANT varReturned = range.GetValue2();
  varGrid.Attach(varReturned);
  COleSafeArray saGrid(varGrid);
  varGrid.Clear();

  ScanRows(saGrid);

  range.ReleaseDispatch();
  sheet.ReleaseDispatch();
  sheets.ReleaseDispatch();
  book.Close(COleVariant(static_cast<short>(FALSE)), covOptional, covOptional);
  app.Quit();
}
