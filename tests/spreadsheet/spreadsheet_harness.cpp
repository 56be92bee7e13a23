/*
 * Gives each spreadsheet test its own data folder and an in-process Excel.Application class
 * object, so client wrappers reach the server without starting a program. Fails turns the
 * exception pointers the wrappers throw into a Failure value, separating dispatch errors raised by
 * the server from other OLE errors. VariantIs and GridIs compare returned VARIANTs with expected
 * values and explain any mismatch in the assertion message. SetUp must run before any activation,
 * and TearDown checks that the client gave back every server object.
 */
#include "spreadsheet_harness.h"

#include <filesystem>
#include <sstream>

#include "platform/afx/exceptions.h"
#include "platform/ole/activation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/safearray.h"
#include "platform/ole/variant.h"
#include "spreadsheet/server/application_factory.h"

namespace spreadsheet_test {

std::string FixturePath(const std::string& name) { return std::string(TABRELO_WORKBOOK_FIXTURES) + "/" + name; }

void SpreadsheetTest::SetUp() {
  // Setting XDG_DATA_HOME first places drive_c, created next, inside this test's own temp folder.
  dataHome_.emplace("XDG_DATA_HOME", temp_.path() + "/data");
  std::filesystem::create_directories(DriveC());
  auto* factory = new spreadsheet::ApplicationFactory(lifetime_);
  // With REGCLS_MULTIPLEUSE, one factory serves every CreateDispatch in the test.
  ASSERT_EQ(CoRegisterClassObject(spreadsheet::CLSID_ExcelApplication, spreadsheet::kProgId, factory,
                                  REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
  // Registration holds its own reference, so dropping this one leaves the factory owned by the
  // class table until it is revoked.
  factory->Release();
}

void SpreadsheetTest::TearDown() {
  // Revoke only when registration issued a cookie.
  if (cookie_) CoRevokeClassObject(cookie_);
  // lifetime_ is shared with the factory. Any wrapper the test still holds at this point is
  // counted here.
  EXPECT_EQ(lifetime_.LiveObjects(), 0u) << "objects the client did not give back";
}

std::string SpreadsheetTest::DriveC() const { return temp_.path() + "/data/tabrelo/drive_c"; }

std::string SpreadsheetTest::PlaceFixture(const std::string& fixture, const std::string& relative) {
  return PlaceBytes(relative, ReadFile(FixturePath(fixture)));
}

std::string SpreadsheetTest::PlaceBytes(const std::string& relative, const std::string& bytes) {
  std::string local = DriveC() + "/" + relative;
  // Backslashes become slashes, so a relative name such as "dir\x.xls" lands in a subfolder.
  for (char& c : local)
    if (c == '\\') c = '/';
  WriteFile(local, bytes);
  return local;
}

std::optional<Failure> Fails(const std::function<void()>& call) {
  try {
    call();
  } catch (COleDispatchException* e) {
    Failure f{true, e->m_scError, e->m_wCode, e->m_strDescription.str(), e->m_strSource.str()};
    e->Delete();
    return f;
  } catch (COleException* e) {
    Failure f{false, e->m_sc, 0, e->GetErrorMessage().str(), {}};
    e->Delete();
    return f;
  }
  return std::nullopt;
}

// A VT_ERROR holding DISP_E_PARAMNOTFOUND marks an optional automation argument as not supplied.
COleVariant Omitted() { return COleVariant(static_cast<LONG>(DISP_E_PARAMNOTFOUND), VT_ERROR); }

XlWorkbook OpenWorkbook(XlWorkbooks& books, const std::string& path) {
  COleVariant o = Omitted();
  // Only the file name is given; every other Open argument is omitted.
  return books.Open(path.c_str(), o, o, o, o, o, o, o, o, o, o, o, o, o, o);
}

namespace {

// Formats the type plus the value for the kinds VariantIs compares; other types show only vt.
std::string Show(const VARIANT& v) {
  std::ostringstream out;
  out << "vt " << v.vt;
  switch (v.vt) {
    case VT_R8:
      // Seventeen significant digits keep distinct doubles from printing alike.
      out.precision(17);
      out << " " << v.dblVal;
      break;
    case VT_BSTR:
      out << " \"" << BstrView(v.bstrVal) << "\"";
      break;
    case VT_BOOL:
      out << " " << v.boolVal;
      break;
    case VT_ERROR:
      out << std::hex << " 0x" << static_cast<std::uint32_t>(v.scode);
      break;
    default:
      break;
  }
  return out.str();
}

}  // namespace

::testing::AssertionResult VariantIs(const VARIANT& actual, const Expect& expected) {
  // The types must match exactly. For expected types other than the four below, matching vt is
  // enough.
  bool same = actual.vt == expected.vt;
  if (same) {
    switch (expected.vt) {
      case VT_R8:
        // Exact comparison, with no tolerance.
        same = actual.dblVal == expected.number;
        break;
      case VT_BSTR:
        same = BstrView(actual.bstrVal) == expected.text;
        break;
      case VT_BOOL:  // the two VARIANT_BOOL values, nothing else
        same = actual.boolVal == (expected.flag ? VARIANT_TRUE : VARIANT_FALSE);
        break;
      case VT_ERROR:
        same = actual.scode == expected.error;
        break;
      default:
        break;
    }
  }
  if (same) return ::testing::AssertionSuccess();
  VARIANT want = {};
  want.vt = expected.vt;
  if (expected.vt == VT_R8) want.dblVal = expected.number;
  if (expected.vt == VT_BOOL) want.boolVal = expected.flag ? VARIANT_TRUE : VARIANT_FALSE;
  if (expected.vt == VT_ERROR) want.scode = expected.error;
  // A BSTR expectation is formatted by hand, since want carries no string; vt 8 is VT_BSTR.
  std::string wanted = expected.vt == VT_BSTR ? "vt 8 \"" + expected.text + "\"" : Show(want);
  return ::testing::AssertionFailure() << "got " << Show(actual) << ", expected " << wanted;
}

::testing::AssertionResult GridIs(const VARIANT& actual, int rows, int columns, const ExpectGrid& expected) {
  // Requires a two-dimensional array of variants whose lower bounds are 1 and whose upper bounds
  // equal rows and columns exactly.
  if (actual.vt != (VT_ARRAY | VT_VARIANT) || !actual.parray)
    return ::testing::AssertionFailure() << "not an array of variants: vt " << actual.vt;
  const SAFEARRAY* grid = actual.parray;
  if (SafeArrayGetDim(grid) != 2) return ::testing::AssertionFailure() << SafeArrayGetDim(grid) << " dimensions";
  LONG lower[2], upper[2];
  for (UINT d = 0; d < 2; ++d) {
    SafeArrayGetLBound(grid, d + 1, &lower[d]);
    SafeArrayGetUBound(grid, d + 1, &upper[d]);
  }
  if (lower[0] != 1 || lower[1] != 1 || upper[0] != rows || upper[1] != columns)
    return ::testing::AssertionFailure() << "bounds (" << lower[0] << ".." << upper[0] << ", " << lower[1] << ".."
                                         << upper[1] << "), expected (1.." << rows << ", 1.." << columns << ")";
  for (LONG r = 1; r <= rows; ++r) {
    for (LONG c = 1; c <= columns; ++c) {
      const std::size_t row = static_cast<std::size_t>(r - 1), column = static_cast<std::size_t>(c - 1);
      // Positions outside the expected table, including beyond short rows or in an empty table,
      // are expected to be _.
      const Expect& want = row < expected.size() && column < expected[row].size() ? expected[row][column] : _;
      LONG at[2] = {r, c};
      VARIANT cell;
      // The element is copied into cell, and cell is cleared after the comparison so any copied
      // string is freed.
      SafeArrayGetElement(grid, at, &cell);
      auto same = VariantIs(cell, want);
      VariantClear(&cell);
      // Stops at the first mismatch, naming its 1-based row and column.
      if (!same) return ::testing::AssertionFailure() << "cell (" << r << ", " << c << "): " << same.message();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace spreadsheet_test
