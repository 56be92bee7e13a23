// Workbooks.Open: where Windows-style paths lead, and how a file that cannot
// be opened is reported to the client.
#include <unistd.h>

#include <filesystem>

#include "excel/excel.h"
#include "platform/ole/variant.h"
#include "spreadsheet_harness.h"

namespace spreadsheet_test {
namespace {

// Each test reaches the server through the client wrappers. The Excel.Application class object
// registered in SpreadsheetTest's setup lets CreateDispatch find the server in this process.
class OpenTest : public SpreadsheetTest {
 protected:
  // Opens the workbook with all fifteen arguments, reads A1, and closes it.
  static std::optional<Failure> OpenAndReadA1(const std::string& path, COleVariant* a1 = nullptr) {
    // An exception at any step (activation, open, sheet lookup, read) becomes the returned Failure
    // and skips the remaining steps. nullopt means every step succeeded.
    return Fails([&] {
      XlApplication app;
      // Throwing a heap-allocated COleException matches the pointer catch in Fails, which reports
      // it as a client-side failure with E_FAIL.
      if (!app.CreateDispatch("Excel.Application", nullptr)) throw new COleException(E_FAIL);
      XlWorkbooks books = app.GetWorkbooks();
      COleVariant o = Omitted();
      XlWorkbook book = OpenWorkbook(books, path);
      XlWorksheets sheets = book.GetWorksheets();
      XlWorksheet sheet = sheets.GetItem(COleVariant(static_cast<short>(1)));
      XlRange range = sheet.GetRange(COleVariant("A1"), COleVariant("A1"));
      // GetValue2 hands back a VARIANT the caller owns. It is either attached to a1, moving
      // ownership to the caller, or cleared here when no output was asked for.
      VARIANT value = range.GetValue2();
      if (a1)
        a1->Attach(value);
      else
        VariantClear(&value);
      // Close and Quit run only when every earlier step succeeded.
      book.Close(o, o, o);
      app.Quit();
    });
  }
};

// Each Windows path maps onto drive_c by the rules in the table. Drive letter case and slash
// direction do not matter, doubled separators and "." vanish, ".." climbs but stops at the root,
// and non-ASCII names pass through.
TEST_F(OpenTest, DriveCIsTheDataFolder) {
  struct Case {
    const char* windowsPath;
    const char* placedAt;  // under drive_c
  } cases[] = {
      {"C:\\x.xls", "x.xls"},
      {"c:\\dir\\x.xls", "dir/x.xls"},
      {"C:/dir/x.xls", "dir/x.xls"},
      {"C:\\dir\\\\sub\\.\\x.xls", "dir/sub/x.xls"},
      {"C:\\dir\\..\\x.xls", "x.xls"},
      {"C:\\..\\..\\x.xls", "x.xls"},  // never above C:\ .
      {"C:\\Données\\x.xls", "Données/x.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsPath);
    // Wiping drive_c before each case keeps a file placed by an earlier case from satisfying a
    // later one. For example, the ".." cases must find x.xls at the root because this case placed
    // it there.
    std::filesystem::remove_all(DriveC());
    PlaceFixture("xlwt_values.xls", c.placedAt);
    COleVariant a1;
    auto failure = OpenAndReadA1(c.windowsPath, &a1);
    // The streamed message dereferences failure, but it is only evaluated when the assertion
    // fails, that is, when failure holds a value.
    EXPECT_FALSE(failure) << failure->description;
    // A1 of the fixture holds the text "Name", so reading it proves the intended file was opened.
    EXPECT_TRUE(VariantIs(a1, T("Name")));
  }
}

// Each refusal is a server-side E_FAIL with code 0. Its description quotes the path as given and
// then a reason, and only a substring of the reason is checked.
TEST_F(OpenTest, OtherDrivesAndRelativePathsAreRefusedByName) {
  // The file exists at C:\x.xls, so each refusal comes from the form of the path and not from a
  // missing file.
  PlaceFixture("xlwt_values.xls", "x.xls");
  struct Case {
    const char* windowsPath;
    const char* reason;
  } cases[] = {
      {"D:\\x.xls", "drive D: is not available, only drive C:"},
      {"d:\\x.xls", "drive d: is not available, only drive C:"},
      {"x.xls", "the path is relative"},
      {"dir\\x.xls", "the path is relative"},
      {"\\x.xls", "the path is relative"},
      {"C:x.xls", "the path is relative to a current folder of drive C:"},
      {"\\\\server\\share\\x.xls", "network paths are not available"},
      {"", "no file name was given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsPath);
    auto failure = OpenAndReadA1(c.windowsPath);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->fromServer);
    EXPECT_EQ(failure->status, E_FAIL);
    EXPECT_EQ(failure->code, 0);
    // The prefix ends right after the quoted path with ": ", so no local path in parentheses may
    // appear. For example, "D:\x.xls" must give Cannot open "D:\x.xls": followed by the reason.
    const std::string prefix = std::string("Cannot open \"") + c.windowsPath + "\": ";
    EXPECT_EQ(failure->description.substr(0, prefix.size()), prefix) << failure->description;
    EXPECT_NE(failure->description.find(c.reason), std::string::npos) << failure->description;
  }
}

// A path that maps onto drive_c but names no file reports the Windows path, the local path it
// resolved to, and the system's error text. source is the ProgID.
TEST_F(OpenTest, MissingFileNamesBothPaths) {
  auto failure = OpenAndReadA1("C:\\dir\\GraphicsTest.xls");
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->fromServer);
  EXPECT_EQ(failure->status, E_FAIL);
  EXPECT_EQ(failure->code, 0);
  EXPECT_EQ(failure->source, "Excel.Application");
  EXPECT_EQ(failure->description, "Cannot open \"C:\\dir\\GraphicsTest.xls\" (" + DriveC() +
                                      "/dir/GraphicsTest.xls): No such file or directory");
}

// The bytes are text, nothing, a zip header padded with zeros, and the first 700 bytes of a real
// workbook. The reason differs per case, so only the prefix naming both paths is checked, plus
// that something follows it.
TEST_F(OpenTest, FilesThatAreNotWorkbooksNameBothPathsAndTheReason) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.xls", "Name\tValue\n1\t2\n"},
      {"empty.xls", ""},
      {"zip.xls", std::string("PK\x03\x04", 4) + std::string(60, '\0')},
      {"truncated.xls", ReadFile(FixturePath("xlwt_values.xls")).substr(0, 700)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // PlaceBytes returns the local path it wrote, which is exactly what the description must show
    // in parentheses.
    const std::string local = PlaceBytes(c.name, c.bytes);
    const std::string windowsPath = std::string("C:\\") + c.name;
    auto failure = OpenAndReadA1(windowsPath);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->fromServer);
    const std::string prefix = "Cannot open \"" + windowsPath + "\" (" + local + "): ";
    EXPECT_EQ(failure->description.substr(0, prefix.size()), prefix) << failure->description;
    EXPECT_GT(failure->description.size(), prefix.size()) << "no reason given";
  }
}

TEST_F(OpenTest, AFolderIsNotAWorkbook) {
  std::filesystem::create_directories(DriveC() + "/folder.xls");
  auto failure = OpenAndReadA1("C:\\folder.xls");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->description,
            "Cannot open \"C:\\folder.xls\" (" + DriveC() + "/folder.xls): it is a folder, not a file");
}

TEST_F(OpenTest, UnreadableFileNamesTheReason) {
  // Root bypasses permission bits, so the open would succeed and the expected refusal could never
  // happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  PlaceBytes("locked.xls", ReadFile(FixturePath("xlwt_values.xls")));
  // With all permission bits cleared, the open fails at the system level and the description must
  // carry the system's permission text.
  std::filesystem::permissions(DriveC() + "/locked.xls", std::filesystem::perms::none);
  auto failure = OpenAndReadA1("C:\\locked.xls");
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->description.find("Permission denied"), std::string::npos) << failure->description;
}

TEST_F(OpenTest, TheApplicationStaysUsableAfterAFailedOpen) {
  PlaceFixture("xlwt_values.xls", "good.xls");
  XlApplication app;
  ASSERT_TRUE(app.CreateDispatch("Excel.Application", nullptr));
  XlWorkbooks books = app.GetWorkbooks();
  // The failed Open is captured by Fails, and the same books object is then used again.
  EXPECT_TRUE(Fails([&] { XlWorkbook bad = OpenWorkbook(books, "C:\\missing.xls"); }));
  XlWorkbook good;
  EXPECT_FALSE(Fails([&] { good = OpenWorkbook(books, "C:\\good.xls"); }));
  // A non-null dispatch pointer shows that Open returned a live workbook, beyond merely not
  // throwing.
  EXPECT_NE(good.m_lpDispatch, nullptr);
}

}  // namespace
}  // namespace spreadsheet_test
