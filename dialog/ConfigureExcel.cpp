// Configure Excel: open the workbook in a visible spreadsheet application
// and leave it there, open and active, for the user to edit and save.
#include "dialog/TabreloDlg.h"
#include "excel/excel.h"

void CTabreloDlg::OnConfigureExcel() {
  COleVariant covTrue(static_cast<short>(TRUE));
  COleVariant covFalse(static_cast<short>(FALSE));
  COleVariant covOptional(static_cast<LONG>(DISP_E_PARAMNOTFOUND), VT_ERROR);

  XlApplication app;
  XlWorkbook book;
  XlWorkbooks books;

  app.CreateDispatch("Excel.Application", nullptr);
  books = app.GetWorkbooks();
  book = books.Open("C:\\GraphicsTest.xls", covOptional, covFalse, covOptional, covOptional, covOptional, covTrue,
                    covOptional, covOptional, covTrue, covTrue, covOptional, covOptional, covOptional, covOptional);
  book.Activate();
  app.SetVisible(TRUE);
}
