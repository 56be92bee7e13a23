// The class library's variant, safe-array and dispatch-driver classes.
#include <gtest/gtest.h>

#include "platform/afx/dispatch_driver.h"
#include "platform/afx/ole_variant.h"
#include "tests/support/fake_excel.h"
#include "tests/support/grid.h"

namespace {

using testing_support::Describe;
using testing_support::FakeExcel;
using testing_support::Grid;

TEST(COleVariant, ConstructorsGiveTheTypesTheCommandsPass) {
  EXPECT_EQ(Describe(COleVariant(static_cast<short>(1))), "I2:1");
  EXPECT_EQ(Describe(COleVariant(static_cast<LONG>(DISP_E_PARAMNOTFOUND), VT_ERROR)), "ERROR:0x80020004");
  EXPECT_EQ(Describe(COleVariant("E21")), "BSTR:E21");
  COleVariant copy(COleVariant("A1"));
  EXPECT_EQ(Describe(copy), "BSTR:A1");
}

// The grid is addressed from 1, with the index pair in (row, column) order as Set takes it; the
// last cell read here, row 21 column 5, is the far corner the error cases below step past.
TEST(COleSafeArray, CopiesTheArrayAndReadsElementsByRowAndColumn) {
  Grid grid;
  grid.Set(2, 3, std::string("text")).Set(21, 5, 7.5);
  COleSafeArray sa(grid.value());
  // Changing the source after construction must not show through: the element read below is still
  // the string, which proves the constructor copied the array rather than sharing it.
  grid.Set(2, 3, 1.0);  // the copy does not follow the original
  VARIANT element;
  VariantInit(&element);
  LONG at[2] = {2, 3};
  sa.GetElement(at, &element);
  EXPECT_EQ(Describe(element), "BSTR:text");
  // VariantClear frees the BSTR before the same VARIANT is reused for the next element; without it
  // the string would leak.
  VariantClear(&element);
  LONG last[2] = {21, 5};
  sa.GetElement(last, &element);
  EXPECT_EQ(Describe(element), "R8:7.5");
}

TEST(COleSafeArray, FailuresRaiseTheClassLibrarysException) {
  struct Case {
    const char* what;
    LONG row, column;
  };
  Grid grid;
  COleSafeArray sa(grid.value());
  // Each case sits just outside the grid: row 0 below the first row, row 22 past row 21, column 6
  // past column 5. Each must raise DISP_E_BADINDEX, and the caller must Delete the exception it
  // catches.
  for (const Case& c : {Case{"row 0", 0, 1}, Case{"row 22", 22, 1}, Case{"column 6", 1, 6}}) {
    VARIANT element;
    VariantInit(&element);
    LONG at[2] = {c.row, c.column};
    try {
      sa.GetElement(at, &element);
      // Reached only if GetElement returned instead of throwing.
      ADD_FAILURE() << c.what;
    } catch (COleException* e) {
      EXPECT_EQ(e->m_sc, DISP_E_BADINDEX) << c.what;
      e->Delete();
    }
  }
  // A freshly initialised VARIANT is VT_EMPTY, which the constructor refuses with
  // DISP_E_TYPEMISMATCH rather than wrapping.
  VARIANT notAnArray;
  VariantInit(&notAnArray);
  try {
    COleSafeArray none(notAnArray);
    ADD_FAILURE() << "no exception for VT_EMPTY";
  } catch (COleException* e) {
    EXPECT_EQ(e->m_sc, DISP_E_TYPEMISMATCH);
    e->Delete();
  }
}

class DispatchDriver : public ::testing::Test {
 protected:
  // Starts the application through a temporary driver and detaches the interface, so the reference
  // leaves with the pointer and the temporary's destructor has nothing to release.
  IDispatch* NewApplication() {
    COleDispatchDriver driver;
    EXPECT_TRUE(driver.CreateDispatch("Excel.Application"));
    return driver.DetachDispatch();
  }
  // Every test with this fixture must end with no references alive on the fake server.
  void TearDown() override { EXPECT_EQ(fake.TotalLiveReferences(), 0); }
  FakeExcel fake;
};

TEST_F(DispatchDriver, EachReferenceIsGivenBackExactlyOnce) {
  {
    // TRUE hands the driver the reference that NewApplication detached, so the count stays at 1.
    COleDispatchDriver owner(NewApplication(), TRUE);  // takes over, adds none
    EXPECT_EQ(fake.liveObjects["Application"], 1);
    COleDispatchDriver other;
    // Assignment takes an added reference rather than sharing the owner's, which the count of 2
    // shows.
    other = owner;  // a reference of its own
    EXPECT_EQ(fake.liveObjects["Application"], 2);
    other.ReleaseDispatch();
    // The second release finds m_lpDispatch already null and gives nothing back, so the count
    // stays at 1.
    other.ReleaseDispatch();
    EXPECT_EQ(other.m_lpDispatch, nullptr);
    EXPECT_EQ(fake.liveObjects["Application"], 1);
  }
  // Leaving the scope frees the owner's reference, and the fake logs exactly one free for the
  // whole test.
  EXPECT_EQ(fake.log, std::vector<std::string>{"free Application"});
}

// A call through an empty driver raises and calls nothing. It names the
// application that could not be started only when this driver's own last
// CreateDispatch failed; a success or a release forgets that reason.
TEST_F(DispatchDriver, AnEmptyDriverRaisesWithItsOwnFailureOnly) {
  struct Raised {
    SCODE sc;
    std::string context;
  };
  // Invokes 0x12E with no arguments and returns what was raised as a code and context, or S_OK
  // with "no exception" if the call returned.
  auto callQuit = [](COleDispatchDriver& driver) {
    try {
      driver.InvokeHelper(0x12E, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    } catch (COleException* e) {
      Raised raised{e->m_sc, std::string(e->m_strContext)};
      e->Delete();
      return raised;
    }
    return Raised{S_OK, "no exception"};
  };
  COleDispatchDriver failed;
  EXPECT_FALSE(failed.CreateDispatch("No.Such.Application"));
  COleDispatchDriver never;
  // `never` has never tried CreateDispatch, so it gets the generic E_POINTER message even though
  // `failed` failed just before.
  Raised raised = callQuit(never);
  EXPECT_EQ(raised.sc, E_POINTER) << "another driver's failure is not this one's";
  EXPECT_EQ(raised.context, "No automation object to call");
  // `failed` still carries its own failure: CO_E_CLASSSTRING, with the ProgID quoted in the
  // context.
  raised = callQuit(failed);
  EXPECT_EQ(raised.sc, CO_E_CLASSSTRING);
  EXPECT_NE(raised.context.find("\"No.Such.Application\""), std::string::npos) << raised.context;

  EXPECT_FALSE(failed.CreateDispatch("No.Such.Application"));
  // A second failure followed by a success; once released, the driver is empty again but remembers
  // no failure.
  ASSERT_TRUE(failed.CreateDispatch("Excel.Application"));
  failed.ReleaseDispatch();
  raised = callQuit(failed);
  EXPECT_EQ(raised.sc, E_POINTER) << "a success forgets the earlier failure: " << raised.context;

  // An assignment gives the driver an object: the earlier failure goes too.
  EXPECT_FALSE(failed.CreateDispatch("No.Such.Application"));
  COleDispatchDriver holder(NewApplication(), TRUE);
  // The assignment gives `failed` holder's application, which is then detached and released by
  // hand, leaving `failed` empty.
  failed = holder;
  failed.DetachDispatch()->Release();
  raised = callQuit(failed);
  EXPECT_EQ(raised.sc, E_POINTER) << "an assignment forgets the earlier failure: " << raised.context;
  // None of the calls through empty drivers reached the server.
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(DispatchDriver, ArgumentsReachTheServerInTheirOrderAndPutsAreNamed) {
  COleDispatchDriver app(NewApplication(), TRUE);
  COleVariant first(static_cast<short>(1));
  COleVariant second("two");
  // Arguments are read from the type string left to right, and the expected list shows the server
  // receiving them in that same order, with TRUE arriving as BOOL -1.
  app.InvokeHelper(0x99, DISPATCH_METHOD, VT_EMPTY, nullptr,
                   reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_VARIANT "\x0E" VTS_BOOL VTS_I4 VTS_R8), &first,
                   &second, "three", TRUE, static_cast<LONG>(5), 6.5);
  // A property put sends its single value marked with the DISPID_PROPERTYPUT named argument, while
  // the method call above sends no names.
  app.InvokeHelper(0x22E, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_BOOL), FALSE);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].args, (std::vector<std::string>{"I2:1", "BSTR:two", "BSTR:three", "BOOL:-1", "I4:5", "R8:6.5"}));
  EXPECT_TRUE(fake.calls[0].named.empty());
  EXPECT_EQ(fake.calls[1].args, std::vector<std::string>{"BOOL:0"});
  EXPECT_EQ(fake.calls[1].named, std::vector<DISPID>{DISPID_PROPERTYPUT});
}

TEST_F(DispatchDriver, AServerExceptionCarriesItsDescription) {
  COleDispatchDriver app(NewApplication(), TRUE);
  // The fake fails only calls to this dispid, raising an exception that carries failDescription.
  fake.failDispid = 0x12E;
  try {
    app.InvokeHelper(0x12E, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (COleDispatchException* e) {
    EXPECT_EQ(e->m_strDescription, fake.failDescription.c_str());
    EXPECT_EQ(e->m_strSource, "Excel.Application");
    EXPECT_EQ(e->m_wCode, 1004);
    e->Delete();
  }
}

}  // namespace
