// Shared by the spreadsheet automation tests: a fresh data folder per test
// (XDG_DATA_HOME, so C:\ is a temporary folder), the application's class
// registered as running in this process, the client side's exceptions
// caught into plain values, and expected cell values.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "excel/excel.h"
#include "platform/afx/ole_variant.h"
#include "spreadsheet/server/lifetime.h"
#include "test_env.h"

namespace spreadsheet_test {

// A workbook from tests/workbook/fixtures.
std::string FixturePath(const std::string& name);

class SpreadsheetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Checks that the client gave back every object.
  void TearDown() override;

  // The local folder that stands for C:\.
  std::string DriveC() const;
  // Copies a fixture to C:\<relative> (backslashes allowed); answers the
  // local path.
  std::string PlaceFixture(const std::string& fixture, const std::string& relative);
  std::string PlaceBytes(const std::string& relative, const std::string& bytes);

  spreadsheet::Lifetime lifetime_;
  TempFolder temp_;

 private:
  std::optional<ScopedEnv> dataHome_;
  DWORD cookie_ = 0;
};

// What the client saw when a call failed.
struct Failure {
  bool fromServer = false;  // COleDispatchException rather than COleException
  SCODE status = S_OK;      // COleException's status code, or the server's scode
  WORD code = 0;            // the server's wCode
  std::string description;
  std::string source;
};

// The failure `call` raised, or nothing when it succeeded.
std::optional<Failure> Fails(const std::function<void()>& call);

// The "omitted argument" marker and the other variants the dialog passes.
COleVariant Omitted();

// Workbooks.Open(path) with the fourteen optional arguments omitted, as the
// dialog calls it.
XlWorkbook OpenWorkbook(XlWorkbooks& books, const std::string& path);

// An expected cell value.
struct Expect {
  VARTYPE vt = VT_EMPTY;
  double number = 0;
  std::string text;
  bool flag = false;
  SCODE error = 0;
};
inline Expect N(double v) { return {VT_R8, v, {}, false, 0}; }
inline Expect T(std::string v) { return {VT_BSTR, 0, std::move(v), false, 0}; }
inline Expect B(bool v) { return {VT_BOOL, 0, {}, v, 0}; }
inline Expect E(SCODE v) { return {VT_ERROR, 0, {}, false, v}; }
inline const Expect _{};
using ExpectGrid = std::vector<std::vector<Expect>>;  // short rows end in blanks

::testing::AssertionResult VariantIs(const VARIANT& actual, const Expect& expected);
// A 2-D array with lower bounds 1 and `rows` x `columns` elements.
::testing::AssertionResult GridIs(const VARIANT& actual, int rows, int columns, const ExpectGrid& expected);

}  // namespace spreadsheet_test
