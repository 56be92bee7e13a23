// DRAW's automation calls in DRAW's order, for tests and the benchmark that
// drive a spreadsheet application without the dialog: the value grid goes
// to the caller instead of the scan.
#pragma once

#include "excel/excel.h"
#include "platform/afx/ole_variant.h"

namespace testing_support {

// False when the spreadsheet application cannot be started; a failed call
// raises what the dispatch driver raises.
inline bool RunDrawSequence(COleVariant& grid, short saveChanges = FALSE) {
  COleVariant covTrue(static_cast<short>(TRUE));
  COleVariant covFalse(static_cast<short>(FALSE));
  COleVariant covOptional(static_cast<LONG>(DISP_E_PARAMNOTFOUND), VT_ERROR);

  XlApplication app;
  XlWorkbook book;
  XlWorkbooks books;
  XlWorksheets sheets;
  XlWorksheet sheet;
  XlRange range;

  if (!app.CreateDispatch("Excel.Application", nullptr)) return false;
  books = app.GetWorkbooks();
  book = books.Open("C:\\GraphicsTest.xls", covOptional, covFalse, covOptional, covOptional, covOptional, covTrue,
                    covOptional, covOptional, covTrue, covOptional, covOptional, covOptional, covOptional, covOptional);
  sheets = book.GetWorksheets();
  sheet = sheets.GetItem(COleVariant(static_cast<short>(1)));
  range = sheet.GetRange(COleVariant("A1"), COleVariant("E21"));
  VARIANT returned = range.GetValue2();
  grid.Attach(returned);

  range.ReleaseDispatch();
  sheet.ReleaseDispatch();
  sheets.ReleaseDispatch();
  book.Close(COleVariant(saveChanges), covOptional, covOptional);
  app.Quit();
  return true;
}

}  // namespace testing_support
