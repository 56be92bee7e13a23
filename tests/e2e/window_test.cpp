// The main window as the user first meets it: where it shows, what it
// shows, how it closes, and what a DRAW without a spreadsheet application
// does.
#include <X11/keysym.h>

#include "tests/e2e/tabrelo_test.h"

namespace e2e {
namespace {

// No test here calls RegisterSpreadsheet, so no spreadsheet application is registered for these
// tests.
class MainWindow : public TabreloTest {};

TEST_F(MainWindow, ShowsCentredWithItsClientAreaSize) {
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Rect place = screen_->Geometry(dialog);
  EXPECT_EQ(place.width(), kClientWidth);
  EXPECT_EQ(place.height(), kClientHeight);
  // Integer halves: on a 1024 x 768 screen the expected place is 197,131.
  EXPECT_EQ(place.left, (screen_->width() - kClientWidth) / 2);
  EXPECT_EQ(place.top, (screen_->height() - kClientHeight) / 2);
  // Exactly one window may carry the title, so the program shows the dialog only once.
  EXPECT_EQ(screen_->WindowsTitled("Graphics").size(), 1u);
}

// A control's frame must lie on its rectangle: a pixel on each edge is
// drawn, the pixel just outside it is the bare dialog.
struct ControlPlace {
  const char* name;
  Rect rect;
  const char* label;
  // This is where `label` must show; for the group box it is the band its title sits in.
  Rect labelArea;
};
// This makes gtest show a failing case by its name instead of its bytes.
void PrintTo(const ControlPlace& control, std::ostream* out) { *out << control.name; }

class ControlPlaces : public MainWindow, public ::testing::WithParamInterface<ControlPlace> {};

TEST_P(ControlPlaces, FramedOnTheirTemplateRectangle) {
  const ControlPlace& control = GetParam();
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  const Rgb face = FaceColour();
  Image shown = screen_->Grab(dialog);
  const Rect& r = control.rect;
  // For DRAW this is (192, 467).
  const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
  struct Edge {
    const char* side;
    int insideX, insideY, outsideX, outsideY;
  };
  // Rect is half-open, so the last drawn column and row are right - 1 and bottom - 1, and the
  // pixels just outside are right and bottom. On the left, the inside pixel is left itself and the
  // outside pixel is left - 1.
  std::vector<Edge> edges = {{"left", r.left, midY, r.left - 1, midY},
                             {"right", r.right - 1, midY, r.right, midY},
                             {"bottom", midX, r.bottom - 1, midX, r.bottom}};
  // A group box's top line runs through the middle of its title.
  if (std::string(control.name) != "Drawing") edges.push_back({"top", midX, r.top, midX, r.top - 1});
  for (const Edge& edge : edges) {
    // Each edge must have something drawn on its inside pixel and only the dialog face colour on
    // its outside pixel.
    EXPECT_NE(shown.At(edge.insideX, edge.insideY), face) << control.name << ": nothing drawn on its " << edge.side
                                                          << " edge at (" << edge.insideX << "," << edge.insideY << ")";
    EXPECT_EQ(shown.At(edge.outsideX, edge.outsideY), face)
        << control.name << ": drawn beyond its " << edge.side << " edge at (" << edge.outsideX << "," << edge.outsideY
        << ")";
  }
  // Shows checks the dialog once; it has already been painted by StartAndWaitForDialog.
  EXPECT_TRUE(screen_->Shows(dialog, control.labelArea, control.label, face))
      << control.name << ": its title \"" << control.label << "\" is not shown in its place";
}

// The Drawing group's title is looked for in the 20-pixel band from its top, 26 to 46, across its
// width.
INSTANTIATE_TEST_SUITE_P(Template, ControlPlaces,
                         ::testing::Values(ControlPlace{"DRAW", kDrawButton, "DRAW", kDrawButton},
                                           ControlPlace{"ConfigureExcel", kConfigureButton, "Configure Excel",
                                                        kConfigureButton},
                                           ControlPlace{"Drawing",
                                                        kDrawingGroup,
                                                        "Drawing",
                                                        {kDrawingGroup.left, kDrawingGroup.top, kDrawingGroup.right,
                                                         kDrawingGroup.top + 20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, DrawIsTheDefaultButton) {
  // The default button wears an extra black frame all round; the other does not.
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Image shown = screen_->Grab(dialog);
  const Rgb black = MakeRgb(0, 0, 0);
  const Rect& d = kDrawButton;
  // ASSERT stops at the first wrong pixel, so one broken frame gives one failure instead of a
  // hundred.
  for (int x = d.left; x < d.right; ++x) {
    ASSERT_EQ(shown.At(x, d.top), black) << "DRAW's top frame at x=" << x;
    ASSERT_EQ(shown.At(x, d.bottom - 1), black) << "DRAW's bottom frame at x=" << x;
  }
  for (int y = d.top; y < d.bottom; ++y) {
    ASSERT_EQ(shown.At(d.left, y), black) << "DRAW's left frame at y=" << y;
    ASSERT_EQ(shown.At(d.right - 1, y), black) << "DRAW's right frame at y=" << y;
  }
  // Configure Excel's left edge at mid-height must not be black, so it has no such frame.
  EXPECT_NE(shown.At(kConfigureButton.left, (kConfigureButton.top + kConfigureButton.bottom) / 2), black);
}

// The close box (a window manager's WM_DELETE_WINDOW) and Escape end the
// program when no automation client holds it.
struct Closing {
  const char* name;
  // Captureless lambdas convert to this plain function pointer.
  void (*close)(Screen&, XWindow);
};
void PrintTo(const Closing& closing, std::ostream* out) { *out << closing.name; }

class ClosingTheWindow : public MainWindow, public ::testing::WithParamInterface<Closing> {};

TEST_P(ClosingTheWindow, EndsTheProgram) {
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  // The reference is taken before closing; the Process object stays in processes_ after the
  // program ends.
  Process& program = *processes_.back();
  GetParam().close(*screen_, dialog);
  ASSERT_TRUE(program.WaitForExit()) << "the program is still running";
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(screen_->WindowsTitled("Graphics").empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTheWindow,
                         ::testing::Values(Closing{"CloseBox", [](Screen& s, XWindow w) { s.CloseBox(w); }},
                                           Closing{"Escape",
                                                   [](Screen& s, XWindow w) {
                                                     // The key goes to the focused window, so the dialog
                                                     // gets the focus first.
                                                     s.Focus(w);
                                                     s.Key(XK_Escape);
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, DrawWithNoSpreadsheetRegisteredShowsTheErrorAndStays) {
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  Process& program = *processes_.back();
  ClickButton(dialog, kDrawButton);
  // The error box is looked for by the program's own title, not the dialog's.
  XWindow box = WaitForBox("Tabrelo");
  ASSERT_NE(box, 0u) << "no error box";
  EXPECT_TRUE(BoxShows(box, "Excel.Application")) << "the box does not name the application it could not start";
  // The box must be transient for the dialog.
  EXPECT_EQ(screen_->TransientFor(box), dialog) << "the error box does not belong to the dialog";
  DismissBox(box);
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Tabrelo").empty(); })) << "the box stayed";
  // After the box is dismissed, the program keeps running, the dialog stays viewable and no
  // spreadsheet was started.
  EXPECT_TRUE(program.Running());
  EXPECT_TRUE(screen_->Viewable(dialog));
  EXPECT_TRUE(SpreadsheetProcesses().empty());
}

}  // namespace
}  // namespace e2e
