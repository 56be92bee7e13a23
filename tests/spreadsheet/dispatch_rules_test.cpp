// The IDispatch rules every object keeps, checked with raw Invoke calls:
// unknown DISPIDs and wrong invoke kinds, argument counts and types (with
// puArgErr), named arguments, names, interfaces.
#include <memory>
#include <string_view>

#include "platform/ole/activation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/variant.h"
#include "spreadsheet/server/application_factory.h"
#include "spreadsheet_harness.h"

namespace spreadsheet_test {
namespace {

// Each enumerator indexes both objects_ and kObjectNames, and kObjectCount sizes the array and
// bounds the loop in NoNamesNoOtherInterfaces, so a new object needs an enumerator before
// kObjectCount and its name at the same position.
enum Object { kApplication, kWorkbooks, kWorkbook, kWorksheets, kWorksheet, kRange, kObjectCount };
const char* const kObjectNames[] = {"Application", "Workbooks", "Workbook", "Worksheets", "Worksheet", "Range"};

// argErr is whatever Invoke left in puArgErr; the helper preloads 0xFFFF, so a slot the server
// never touched can be told apart from a fault at index 0.
struct Outcome {
  HRESULT status;
  UINT argErr;
};

// One raw call. `args` in call order; a property put's value goes as the
// named DISPID_PROPERTYPUT argument unless `namedValue` says otherwise.
Outcome Invoke(IDispatch* object, DISPID dispid, WORD flags, const std::vector<COleVariant>& args,
               VARIANT* result = nullptr, std::optional<bool> namedValue = std::nullopt) {
  // IDispatch wants rgvarg with the last argument first, so the call-order list is reversed: for
  // args {"A1", "B2"}, rgvarg[0] is "B2" and rgvarg[1] is "A1", which is why expected puArgErr
  // values count from the end.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // Declared outside the if because params keeps a pointer to it until Invoke returns.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // With cNamedArgs 1, rgvarg[0] (the last argument in call order) is the one named
  // DISPID_PROPERTYPUT; by default only puts name it, while namedValue false sends a put's value
  // positionally and true names a method's last argument.
  if (namedValue.value_or((flags & DISPATCH_PROPERTYPUT) != 0)) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  // Zeroed so the frees below act on null strings when Invoke filled nothing, and every string it
  // did fill is freed whatever the outcome.
  EXCEPINFO info{};
  UINT argErr = 0xFFFF;
  HRESULT hr = object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, &argErr);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  return {hr, argErr};
}

// All six objects, reached with raw calls, and given back at the end.
class DispatchRules : public SpreadsheetTest {
 protected:
  // The chain is built in order, each object reached from the one before: Application, Workbooks,
  // Workbook (Open of C:\values.xls), Worksheets, Worksheet 1, Range A1:B2, so reordering these
  // calls breaks the ones after.
  void SetUp() override {
    SpreadsheetTest::SetUp();
    // Placed under the name the Open call below asks for; without it Reach(kWorkbook) fails and
    // every later object stays null.
    PlaceFixture("xlwt_values.xls", "values.xls");
    void* app = nullptr;
    ASSERT_EQ(CoCreateInstance(spreadsheet::CLSID_ExcelApplication, nullptr, CLSCTX_ALL, IID_IDispatch, &app), S_OK);
    objects_[kApplication] = static_cast<IDispatch*>(app);
    Reach(kWorkbooks, kApplication, 0x23C, DISPATCH_PROPERTYGET, {});
    Reach(kWorkbook, kWorkbooks, 0x783, DISPATCH_METHOD, {COleVariant("C:\\values.xls")});
    Reach(kWorksheets, kWorkbook, 0x1EE, DISPATCH_PROPERTYGET, {});
    Reach(kWorksheet, kWorksheets, 0xAA, DISPATCH_PROPERTYGET, {COleVariant(static_cast<short>(1))});
    Reach(kRange, kWorksheet, 0xC5, DISPATCH_PROPERTYGET, {COleVariant("A1"), COleVariant("B2")});
  }
  void TearDown() override {
    // std::exchange nulls each slot before its Release, and slots never reached (still null) are
    // skipped, so a partly built chain is torn down without touching empty entries.
    for (IDispatch*& object : objects_)
      if (object) std::exchange(object, nullptr)->Release();
    SpreadsheetTest::TearDown();
  }

  void Reach(Object which, Object from, DISPID dispid, WORD flags, const std::vector<COleVariant>& args) {
    VARIANT result;
    VariantInit(&result);
    // The object name in the message tells which step of the chain failed; on success the returned
    // reference is taken over by objects_ and given back in TearDown.
    ASSERT_EQ(Invoke(objects_[from], dispid, flags, args, &result).status, S_OK) << kObjectNames[which];
    ASSERT_EQ(result.vt, VT_DISPATCH);
    objects_[which] = result.pdispVal;
  }

  // Zero-initialized so TearDown can tell reached objects from slots SetUp never filled.
  IDispatch* objects_[kObjectCount] = {};
};

struct Case {
  const char* name;
  Object object;
  DISPID dispid;
  WORD flags;
  std::vector<COleVariant> args;
  HRESULT status;
  // Matches the 0xFFFF the Invoke helper preloads, so a case that sets no argErr checks that the
  // server left puArgErr untouched.
  UINT argErr = 0xFFFF;  // unchanged unless a particular argument is at fault
  // Passed straight to the helper's namedValue to override whether the last argument is named
  // DISPID_PROPERTYPUT.
  std::optional<bool> namedValue = std::nullopt;
};

constexpr WORD kGet = DISPATCH_PROPERTYGET, kPut = DISPATCH_PROPERTYPUT, kMethod = DISPATCH_METHOD;

COleVariant I2(short v) { return COleVariant(v); }
COleVariant I4(LONG v) { return COleVariant(v); }
COleVariant S(const char* v) { return COleVariant(v); }
COleVariant Bool(bool v) { return COleVariant(static_cast<short>(v), VT_BOOL); }
// n omitted arguments, used for counts: 16 for Open and 4 for Close go one past the limits named
// in the case names.
std::vector<COleVariant> Many(std::size_t n) { return std::vector<COleVariant>(n, Omitted()); }

TEST_F(DispatchRules, EachCallIsAnsweredByTheRules) {
  const Case cases[] = {
      // Members that are not there, or not of that kind.
      {"Application: unknown DISPID", kApplication, 0x1234, kMethod, {}, DISP_E_MEMBERNOTFOUND},
      {"Application: Value2 is the range's", kApplication, 0x56C, kGet, {}, DISP_E_MEMBERNOTFOUND},
      {"Application: Workbooks cannot be put", kApplication, 0x23C, kPut, {I2(1)}, DISP_E_MEMBERNOTFOUND},
      {"Application: Visible cannot be read", kApplication, 0x22E, kGet, {}, DISP_E_MEMBERNOTFOUND},
      {"Application: Quit is no property", kApplication, 0x12E, kGet, {}, DISP_E_MEMBERNOTFOUND},
      {"Workbooks: unknown DISPID", kWorkbooks, 0x1, kMethod, {}, DISP_E_MEMBERNOTFOUND},
      {"Workbooks: Open is a method", kWorkbooks, 0x783, kGet, {S("C:\\values.xls")}, DISP_E_MEMBERNOTFOUND},
      {"Workbook: unknown DISPID", kWorkbook, 0x0, kGet, {}, DISP_E_MEMBERNOTFOUND},
      {"Workbook: Worksheets cannot be put", kWorkbook, 0x1EE, kPut, {I2(1)}, DISP_E_MEMBERNOTFOUND},
      {"Worksheets: unknown DISPID", kWorksheets, 0x76, kGet, {}, DISP_E_MEMBERNOTFOUND},
      {"Worksheet: unknown DISPID", kWorksheet, 0xAA, kGet, {I2(1)}, DISP_E_MEMBERNOTFOUND},
      {"Range: unknown DISPID (Value)", kRange, 0x6, kGet, {}, DISP_E_MEMBERNOTFOUND},
      {"Range: Value2 cannot be put", kRange, 0x56C, kPut, {I2(1)}, DISP_E_MEMBERNOTFOUND},
      // Argument counts.
      {"Quit takes none", kApplication, 0x12E, kMethod, {I2(1)}, DISP_E_BADPARAMCOUNT},
      {"Workbooks takes none", kApplication, 0x23C, kGet, {I2(1)}, DISP_E_BADPARAMCOUNT},
      {"Visible takes one value", kApplication, 0x22E, kPut, {Bool(true), Bool(true)}, DISP_E_BADPARAMCOUNT},
      {"Open needs a file name", kWorkbooks, 0x783, kMethod, {}, DISP_E_BADPARAMCOUNT},
      {"Open takes fifteen at most", kWorkbooks, 0x783, kMethod, Many(16), DISP_E_BADPARAMCOUNT},
      {"Worksheets takes none", kWorkbook, 0x1EE, kGet, {I2(1)}, DISP_E_BADPARAMCOUNT},
      {"Activate takes none", kWorkbook, 0x130, kMethod, {I2(1)}, DISP_E_BADPARAMCOUNT},
      {"Close takes three at most", kWorkbook, 0x115, kMethod, Many(4), DISP_E_BADPARAMCOUNT},
      {"Item needs an index", kWorksheets, 0xAA, kGet, {}, DISP_E_BADPARAMCOUNT},
      {"Item takes one index", kWorksheets, 0xAA, kGet, {I2(1), I2(1)}, DISP_E_BADPARAMCOUNT},
      {"Range needs a cell", kWorksheet, 0xC5, kGet, {}, DISP_E_BADPARAMCOUNT},
      {"Range takes two cells at most", kWorksheet, 0xC5, kGet, {S("A1"), S("A1"), S("A1")}, DISP_E_BADPARAMCOUNT},
      {"Value2 takes none", kRange, 0x56C, kGet, {I2(1)}, DISP_E_BADPARAMCOUNT},
      // Argument types; puArgErr counts in rgvarg, last argument first.
      {"Visible is a boolean or number", kApplication, 0x22E, kPut, {S("yes")}, DISP_E_TYPEMISMATCH, 0},
      {"Open's file name is text", kWorkbooks, 0x783, kMethod, {I4(5)}, DISP_E_TYPEMISMATCH, 0},
      {"Open's file name, of three", kWorkbooks, 0x783, kMethod, {I4(5), Omitted(), Omitted()}, DISP_E_TYPEMISMATCH, 2},
      {"Item's index is a number", kWorksheets, 0xAA, kGet, {Bool(true)}, DISP_E_TYPEMISMATCH, 0},
      {"Item's index is not omitted", kWorksheets, 0xAA, kGet, {Omitted()}, DISP_E_TYPEMISMATCH, 0},
      {"Range's first cell is text", kWorksheet, 0xC5, kGet, {I4(1), S("A1")}, DISP_E_TYPEMISMATCH, 1},
      {"Range's second cell is text", kWorksheet, 0xC5, kGet, {S("A1"), COleVariant(1.0)}, DISP_E_TYPEMISMATCH, 0},
      {"Range's first cell is not omitted", kWorksheet, 0xC5, kGet, {Omitted(), S("A1")}, DISP_E_TYPEMISMATCH, 1},
      // Named arguments: only a put's value, named DISPID_PROPERTYPUT.
      {"put without its named value", kApplication, 0x22E, kPut, {Bool(false)}, DISP_E_PARAMNOTFOUND, 0xFFFF, false},
      {"named method argument", kWorkbooks, 0x783, kMethod, {S("C:\\values.xls")}, DISP_E_PARAMNOTFOUND, 0xFFFF, true},
      // Accepted forms.
      {"Visible FALSE as VT_BOOL", kApplication, 0x22E, kPut, {Bool(false)}, S_OK},
      {"Visible FALSE as VT_I2", kApplication, 0x22E, kPut, {I2(0)}, S_OK},
      {"Visible FALSE as VT_I4", kApplication, 0x22E, kPut, {I4(0)}, S_OK},
      {"a get asked as method or get", kApplication, 0x23C, kMethod | kGet, {}, S_OK},
      {"Open with the file name only", kWorkbooks, 0x783, kMethod, {S("C:\\values.xls")}, S_OK},
      {"Open with all fifteen", kWorkbooks, 0x783, kMethod,
       [] {
         // Fifteen slots with the file name first in call order; the helper's reversal puts it at
         // rgvarg[14].
         auto args = Many(15);
         args[0] = S("C:\\values.xls");
         return args;
       }(),
       S_OK},
      {"Range with one area", kWorksheet, 0xC5, kGet, {S("A1:B2")}, S_OK},
  };
  // Every case runs against the same six objects from SetUp, so no case may leave them changed for
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT result;
    VariantInit(&result);
    Outcome got = Invoke(objects_[c.object], c.dispid, c.flags, c.args, &result, c.namedValue);
    EXPECT_EQ(static_cast<std::uint32_t>(got.status), static_cast<std::uint32_t>(c.status));
    EXPECT_EQ(got.argErr, c.argErr);
    // A failing call must put nothing in the result; an object left there would be a reference the
    // client never knew to give back.
    if (FAILED(c.status)) {
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
    // Gives back anything a successful case returned, such as a Workbook from Open, so no object
    // outlives the loop.
    VariantClear(&result);
  }
}

TEST_F(DispatchRules, ResultsNobodyAskedForAreGivenBack) {
  // Counted after SetUp's six objects exist; passing a null result below must not raise it, so
  // whatever the server would have returned is given back by the server itself.
  const std::size_t live = lifetime_.LiveObjects();
  EXPECT_EQ(Invoke(objects_[kApplication], 0x23C, kGet, {}, nullptr).status, S_OK);
  EXPECT_EQ(Invoke(objects_[kRange], 0x56C, kGet, {}, nullptr).status, S_OK);
  EXPECT_EQ(lifetime_.LiveObjects(), live);
}

TEST_F(DispatchRules, NoNamesNoOtherInterfaces) {
  for (int i = 0; i < kObjectCount; ++i) {
    SCOPED_TRACE(kObjectNames[i]);
    IDispatch* object = objects_[i];
    // LPOLESTR takes a char pointer here, so the name is a plain char array; it is a real member
    // name, showing names are refused and not merely unknown ones.
    char name[] = "Workbooks";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    // On refusal the id slot is set to DISPID_UNKNOWN rather than left at 0.
    EXPECT_EQ(id, DISPID_UNKNOWN);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A riid other than IID_NULL is refused even for a DISPID and kind the Application otherwise
    // answers, and with no result, EXCEPINFO or puArgErr to write.
    EXPECT_EQ(object->Invoke(0x23C, IID_IDispatch, LOCALE_USER_DEFAULT, kGet, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    // Both interfaces must yield the object's own pointer; each successful QueryInterface adds a
    // reference, which is released at once.
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch}) {
      void* same = nullptr;
      ASSERT_EQ(object->QueryInterface(*iid, &same), S_OK);
      EXPECT_EQ(same, static_cast<void*>(object));
      static_cast<IUnknown*>(same)->Release();
    }
    // Preset to a non-null value so the check below shows the refusal wrote nullptr.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &factory), E_NOINTERFACE);
    EXPECT_EQ(factory, nullptr);
  }
}

// A text argument as the client may send it: any bytes, zeros included.
COleVariant Text(std::string_view bytes) {
  VARIANT v;
  v.vt = VT_BSTR;
  // The length is passed explicitly so zero bytes inside `bytes` stay in the BSTR instead of
  // ending it.
  v.bstrVal = SysAllocStringLen(bytes.data(), static_cast<UINT>(bytes.size()));
  COleVariant copy(v);
  // The COleVariant holds its own copy, so the temporary BSTR is freed here.
  VariantClear(&v);
  return copy;
}

// Every failure told in words comes as DISP_E_EXCEPTION with a failing
// status in scode (a client that tests scode must see it) and wCode 0,
// and with the whole reason, whatever bytes the client sent.
TEST_F(DispatchRules, FailuresInWordsCarryAStatusAndTheWholeReason) {
  using namespace std::string_view_literals;
  struct Failing {
    const char* name;
    Object object;
    DISPID dispid;
    WORD flags;
    std::vector<COleVariant> args;
    std::string description;
  };
  // Expected descriptions embed DriveC(), the local folder behind drive C:, and show a zero byte
  // as <NUL>.
  const std::vector<Failing> cases = {
      {"missing file", kWorkbooks, 0x783, kMethod, {COleVariant("C:\\missing.xls")},
       "Cannot open \"C:\\missing.xls\" (" + DriveC() + "/missing.xls): No such file or directory"},
      {"zero inside the path", kWorkbooks, 0x783, kMethod, {Text("C:\\Graphics\0Test.xls"sv)},
       "Cannot open \"C:\\Graphics<NUL>Test.xls\": the path contains a zero character"},
      {"other drive", kWorkbooks, 0x783, kMethod, {COleVariant("D:\\x.xls")},
       "Cannot open \"D:\\x.xls\": drive D: is not available, only drive C: (the folder " + DriveC() + ")"},
      {"sheet out of range", kWorksheets, 0xAA, DISPATCH_PROPERTYGET, {COleVariant(static_cast<short>(0))},
       "Worksheets(0) is out of range: worksheets are counted from 1"},
      {"not a cell reference", kWorksheet, 0xC5, DISPATCH_PROPERTYGET, {COleVariant("A0"), COleVariant("B2")},
       "Range: \"A0\" is not a cell reference such as A1 or $E$21 (up to IV65536)"},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.name);
    // Reversed as in the Invoke helper; no named arguments, since none of these calls is a put.
    std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info{};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(objects_[c.object]->Invoke(c.dispid, IID_NULL, LOCALE_USER_DEFAULT, c.flags, &params, &result, &info,
                                         nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(result.vt, VT_EMPTY);
    // E_FAIL in scode is the failing status a client reading EXCEPINFO alone would see.
    EXPECT_EQ(info.scode, E_FAIL);
    EXPECT_EQ(info.wCode, 0);  // one of wCode and scode, as EXCEPINFO wants
    EXPECT_EQ(BstrView(info.bstrSource), "Excel.Application");
    EXPECT_EQ(BstrView(info.bstrDescription), c.description);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
  }
  // No EXCEPINFO to fill: the status alone.
  COleVariant path("C:\\missing.xls");
  // A single argument needs no reversal.
  DISPPARAMS params{&path, nullptr, 1, 0};
  // With no EXCEPINFO the server still answers DISP_E_EXCEPTION rather than some other status.
  EXPECT_EQ(
      objects_[kWorkbooks]->Invoke(0x783, IID_NULL, LOCALE_USER_DEFAULT, kMethod, &params, nullptr, nullptr, nullptr),
      DISP_E_EXCEPTION);
}

TEST_F(DispatchRules, TheFactoryMakesApplicationsOnly) {
  IClassFactory* factory = new spreadsheet::ApplicationFactory(lifetime_);
  // Preset to non-null so each check shows the factory cleared the out pointer on refusal.
  void* object = reinterpret_cast<void*>(1);
  // Any non-null outer unknown, here the Application itself, asks for aggregation and is refused.
  EXPECT_EQ(factory->CreateInstance(objects_[kApplication], IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // Counted before the second refusal: an unchanged count shows no Application was left alive when
  // the asked-for interface was not supported.
  const std::size_t live = lifetime_.LiveObjects();
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(lifetime_.LiveObjects(), live);
  factory->Release();
}

}  // namespace
}  // namespace spreadsheet_test
