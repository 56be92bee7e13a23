// When the application is done: the executable serves until Quit, or until
// the client has given back every object (and released every lock).
#include "excel/excel.h"
#include "platform/ole/activation.h"
#include "platform/ole/variant.h"
#include "spreadsheet/server/application_factory.h"
#include "spreadsheet_harness.h"

namespace spreadsheet_test {
namespace {

class LifetimeTest : public SpreadsheetTest {};

// A fresh harness is not finished, so the server does not stop before a client has made its first
// object.
TEST_F(LifetimeTest, NotFinishedBeforeTheFirstObject) {
  EXPECT_FALSE(lifetime_.Finished());
  EXPECT_EQ(lifetime_.LiveObjects(), 0u);
}

// Inside the block the Application, Workbooks and Workbook are the three live objects; leaving it
// releases the wrappers, which finishes the lifetime without Quit.
TEST_F(LifetimeTest, FinishedOnceEveryObjectIsGivenBack) {
  PlaceFixture("xlwt_values.xls", "values.xls");
  {
    XlApplication app;
    ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
    XlWorkbooks books = app.GetWorkbooks();
    XlWorkbook book = OpenWorkbook(books, "C:\\values.xls");
    EXPECT_EQ(lifetime_.LiveObjects(), 3u);
    EXPECT_FALSE(lifetime_.Finished());
  }
  EXPECT_EQ(lifetime_.LiveObjects(), 0u);
  EXPECT_TRUE(lifetime_.Finished());
  EXPECT_FALSE(lifetime_.QuitRequested());
}

// Quit finishes the lifetime at once even though app and books still hold two live objects.
TEST_F(LifetimeTest, QuitFinishesWhileReferencesRemain) {
  XlApplication app;
  ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
  XlWorkbooks books = app.GetWorkbooks();
  app.Quit();
  EXPECT_TRUE(lifetime_.QuitRequested());
  EXPECT_TRUE(lifetime_.Finished());
  EXPECT_EQ(lifetime_.LiveObjects(), 2u);
}

TEST_F(LifetimeTest, QuitClosesTheWorkbooks) {
  PlaceFixture("xlwt_values.xls", "values.xls");
  XlApplication app;
  ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
  XlWorkbooks books = app.GetWorkbooks();
  XlWorkbook book = OpenWorkbook(books, "C:\\values.xls");
  app.Quit();
  // After Quit the workbook object still exists, but calls on it fail with the closed message.
  auto failure = Fails([&] { XlWorksheets sheets = book.GetWorksheets(); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->description, "The workbook \"C:\\values.xls\" has been closed");
}

TEST_F(LifetimeTest, ALockKeepsTheApplicationGoing) {
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(spreadsheet::CLSID_ExcelApplication, nullptr, CLSCTX_ALL, IID_IDispatch, &object), S_OK);
  IClassFactory* factory = new spreadsheet::ApplicationFactory(lifetime_);
  // A lock counts like an object: releasing the only object leaves the lifetime unfinished until
  // the lock is released.
  factory->LockServer(TRUE);
  static_cast<IDispatch*>(object)->Release();
  EXPECT_FALSE(lifetime_.Finished());
  factory->LockServer(FALSE);
  EXPECT_TRUE(lifetime_.Finished());
  factory->Release();
}

// Only the Range is kept past the block, leaving one live object that still reads B2 (42) after
// its parents were given back.
TEST_F(LifetimeTest, ObjectsOutliveTheOnesTheyCameFrom) {
  PlaceFixture("xlwt_values.xls", "values.xls");
  XlRange range;
  {
    XlApplication app;
    ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
    XlWorkbooks books = app.GetWorkbooks();
    XlWorkbook book = OpenWorkbook(books, "C:\\values.xls");
    XlWorksheets sheets = book.GetWorksheets();
    XlWorksheet sheet = sheets.GetItem(COleVariant(static_cast<short>(1)));
    range = sheet.GetRange(COleVariant("B2"), COleVariant("B2"));
  }
  EXPECT_EQ(lifetime_.LiveObjects(), 1u);
  COleVariant value;
  VARIANT got = range.GetValue2();
  value.Attach(got);
  EXPECT_TRUE(VariantIs(value, N(42)));
  range.ReleaseDispatch();
  EXPECT_TRUE(lifetime_.Finished());
}

}  // namespace
}  // namespace spreadsheet_test
