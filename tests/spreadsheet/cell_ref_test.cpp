// A1 notation as Worksheet.Range reads it.
#include "spreadsheet/server/cell_ref.h"

#include <gtest/gtest.h>

namespace spreadsheet {
namespace {

// Each corner is {row, column}, and letters count in base 26: Z is 26, AA is 27, AZ is 52. IV is 9
// × 26 + 22 = 256 and 65536 is the last row. Dollar signs are ignored. Reversed corners are
// reordered, so E1:A21 gives top-left {1, 1} and bottom-right {21, 5}.
TEST(CellRef, ParsesCellsAndAreas) {
  struct Case {
    const char* text;
    CellArea area;
  } cases[] = {
      {"A1", {{1, 1}, {1, 1}}},      {"E21", {{21, 5}, {21, 5}}},
      {"e21", {{21, 5}, {21, 5}}},   {"$E$21", {{21, 5}, {21, 5}}},
      {"E$21", {{21, 5}, {21, 5}}},  {"$E21", {{21, 5}, {21, 5}}},
      {"Z1", {{1, 26}, {1, 26}}},    {"AA1", {{1, 27}, {1, 27}}},
      {"AZ1", {{1, 52}, {1, 52}}},   {"IV65536", {{65536, 256}, {65536, 256}}},
      {"A1:E21", {{1, 1}, {21, 5}}}, {"E21:A1", {{1, 1}, {21, 5}}},
      {"E1:A21", {{1, 1}, {21, 5}}}, {"$B$2:$B$2", {{2, 2}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto area = ParseArea(c.text);
    ASSERT_TRUE(area);
    EXPECT_EQ(*area, c.area);
  }
}

TEST(CellRef, RefusesWhatIsNotACellOnTheSheet) {
  // Refused: column 257 (IW) and row 65537, a leading zero, surrounding spaces, a doubled $, three
  // parts, R1C1 notation, and non-ASCII letters.
  const char* texts[] = {"",     "A",   "1",   "A0",  "A01",  "1A",       "IW1", "AAA1", "A65537",
                         "A1B",  "A 1", " A1", "A1 ", "$$A1", "A$$1",     "A1:", ":A1",  "A1:B2:C3",
                         "R1C1", "A-1", "A+1", "Ä1",  "A1\n", "A9999999", "$",   "$1",   "A1:$"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseArea(text));
  }
}

TEST(CellRef, EncloseTakesTheBoundingArea) {
  // Takes the smallest row and column and the largest row and column of the two areas: rows 1 to 3
  // and columns 2 to 4.
  EXPECT_EQ(Enclose({{2, 2}, {3, 3}}, {{1, 4}, {1, 4}}), (CellArea{{1, 2}, {3, 4}}));
  EXPECT_EQ(Enclose({{5, 5}, {5, 5}}, {{5, 5}, {5, 5}}), (CellArea{{5, 5}, {5, 5}}));
  CellArea area{{2, 3}, {21, 5}};
  // Both counts are inclusive: rows 21 − 2 + 1 = 20, columns 5 − 3 + 1 = 3.
  EXPECT_EQ(area.Rows(), 20);
  EXPECT_EQ(area.Columns(), 3);
}

}  // namespace
}  // namespace spreadsheet
