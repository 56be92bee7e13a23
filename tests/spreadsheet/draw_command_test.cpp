// The dialog's DRAW button against the spreadsheet's objects served in this
// process, where the application's lifetime can be watched.
#include "spreadsheet_harness.h"
#include "tests/support/headless_dialog.h"
#include "tests/support/sample_rectangles.h"

namespace spreadsheet_test {
namespace {

using testing_support::kDrawButton;
using testing_support::kSampleRectangles;
using testing_support::RectanglesDrawn;

// The headless dialog's backend records drawing calls, so a test can read what DRAW drew without a
// screen.
class DrawCommand : public SpreadsheetTest {
 protected:
  testing_support::HeadlessDialog dialog_;
};

TEST_F(DrawCommand, DrawsEachCompleteRowLeavesTheFileAndQuits) {
  // Placed as GraphicsTest.xls, the file DRAW opens; its bytes are kept to show drawing does not
  // save it.
  const std::string local = PlaceBytes("GraphicsTest.xls", ReadFile(TABRELO_SAMPLE_WORKBOOK));
  const std::string before = ReadFile(local);
  EXPECT_EQ(dialog_.Click(kDrawButton), std::nullopt);
  EXPECT_EQ(RectanglesDrawn(dialog_.backend), kSampleRectangles);
  EXPECT_EQ(ReadFile(local), before);
  EXPECT_TRUE(lifetime_.QuitRequested());
  EXPECT_EQ(lifetime_.LiveObjects(), 0u);
  EXPECT_TRUE(lifetime_.Finished());
}

// Nothing is placed, so Open fails; Click returns the message, and no drawing call or object
// remains.
TEST_F(DrawCommand, AMissingWorkbookIsReportedAndNothingIsDrawn) {
  EXPECT_EQ(dialog_.Click(kDrawButton),
            "Cannot open \"C:\\GraphicsTest.xls\" (" + DriveC() + "/GraphicsTest.xls): No such file or directory");
  EXPECT_TRUE(dialog_.backend.calls.empty());
  EXPECT_EQ(lifetime_.LiveObjects(), 0u);
}

}  // namespace
}  // namespace spreadsheet_test
