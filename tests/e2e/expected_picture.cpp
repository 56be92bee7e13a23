/*
 * Builds what the dialog should show by replaying DRAW onto a copy of the client area from before
 * DRAW, then checks a grab against it pixel by pixel. DrawRow paints exact pixels through Paint
 * and only marks, in maybeAxis_, where the slanted Z axis may fall. Differences checks the exact
 * pixels, lets marked pixels show either colour, and separately checks that the Z axis forms one
 * unbroken line. Matches wraps Differences and saves both images when they differ.
 */
#include "tests/e2e/expected_picture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace e2e {

// maybeAxis_ holds one flag per pixel, row-major like the image, all false until DrawRow marks the
// Z axis band; both labels are rendered once here for every later row.
ExpectedPicture::ExpectedPicture(Image before, Screen& screen)
    : picture_(std::move(before)),
      maybeAxis_(picture_.pixels.size(), false),
      xLabel_(screen.RenderText("X Axes", kWhite)),
      zLabel_(screen.RenderText("Z Axes", kWhite)) {}

// Clips to the picture; clearing the flag makes a pixel that is painted after the axis band is
// marked, such as a label or rectangle, exact again.
void ExpectedPicture::Paint(int x, int y, Rgb colour) {
  if (!picture_.Inside(x, y)) return;
  picture_.Set(x, y, colour);
  maybeAxis_[static_cast<std::size_t>(y) * picture_.width + x] = false;
}

namespace {
// Ideal X of the Z axis on row y, by straight interpolation from the origin to the axis end: for y
// 175 it is 100 + 75 × (−80) / 150 = 60.
double ZAxisX(int y) {
  return kOrigin + static_cast<double>(y - kOrigin) * (kZAxisEndX - kOrigin) / (kZAxisEndY - kOrigin);
}
}  // namespace

void ExpectedPicture::DrawRow(const Rect& r) {
  for (int x = kOrigin; x < kXAxisEnd; ++x) Paint(x, kOrigin, kAxisColour);
  // The Z axis is not painted: every pixel within one column of the ideal line is marked as
  // allowed, and Differences later requires exactly one of them per row.
  for (int y = kOrigin; y < kZAxisEndY; ++y) {
    double ideal = ZAxisX(y);
    for (int x = static_cast<int>(std::floor(ideal)) - 1; x <= static_cast<int>(std::ceil(ideal)) + 1; ++x)
      if (std::abs(x - ideal) <= 1.0 && picture_.Inside(x, y))
        maybeAxis_[static_cast<std::size_t>(y) * picture_.width + x] = true;
  }
  auto paste = [&](const Image& label, int left, int top) {
    for (int y = 0; y < label.height; ++y)
      for (int x = 0; x < label.width; ++x) Paint(left + x, top + y, label.At(x, y));
  };
  paste(xLabel_, kXAxisEnd, kOrigin);
  paste(zLabel_, kZAxisEndX, kZAxisEndY);
  // An empty or inverted rectangle adds only the axes and labels.
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Outline only, with right and bottom exclusive: {130,50,150,80} paints rows 50 and 79 across
  // columns 130 to 149, and columns 130 and 149 down rows 50 to 79.
  for (int x = r.left; x < r.right; ++x) {
    Paint(x, r.top, kRectangleColour);
    Paint(x, r.bottom - 1, kRectangleColour);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    Paint(r.left, y, kRectangleColour);
    Paint(r.right - 1, y, kRectangleColour);
  }
}

std::string ExpectedPicture::Differences(const Image& shown) const {
  if (shown.width != picture_.width || shown.height != picture_.height)
    return "the client area is " + std::to_string(shown.width) + " x " + std::to_string(shown.height) + ", expected " +
           std::to_string(picture_.width) + " x " + std::to_string(picture_.height);
  std::ostringstream differences;
  int count = 0;
  // Every difference is counted, but only the first 12 are described.
  auto differ = [&](int x, int y, const std::string& what) {
    if (++count <= 12) differences << "\n  (" << x << "," << y << "): " << what;
  };
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      bool ignored = false;
      for (const Rect& area : ignored_) ignored = ignored || area.Contains(x, y);
      if (ignored) continue;
      Rgb want = picture_.At(x, y), got = shown.At(x, y);
      // A marked pixel passes whether it shows the expected colour or the axis colour.
      bool axisAllowed = maybeAxis_[static_cast<std::size_t>(y) * shown.width + x];
      if (got != want && !(axisAllowed && got == kAxisColour))
        differ(x, y, "shows " + RgbText(got) + ", expected " + RgbText(want));
    }
  }
  // The Z axis itself: one pixel on each row from the origin down to just
  // above its end, each row's pixel next to the one above.
  int previous = kOrigin;
  // Ignored areas are not skipped in this pass; previous starts at the origin, so the row-101
  // pixel must lie within one column of x 100.
  for (int y = kOrigin + 1; y < kZAxisEndY; ++y) {
    std::vector<int> onRow;
    for (int x = 0; x < shown.width; ++x)
      if (maybeAxis_[static_cast<std::size_t>(y) * shown.width + x] && shown.At(x, y) == kAxisColour)
        onRow.push_back(x);
    if (onRow.size() != 1) {
      differ(static_cast<int>(ZAxisX(y)), y,
             "the Z axis has " + std::to_string(onRow.size()) + " pixels on this row, expected 1");
    } else {
      if (std::abs(onRow[0] - previous) > 1) differ(onRow[0], y, "the Z axis jumps from x=" + std::to_string(previous));
      previous = onRow[0];
    }
  }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ from the expected picture:" + differences.str();
}

void ExpectedPicture::Ignore(const Rect& area) { ignored_.push_back(area); }

::testing::AssertionResult ExpectedPicture::Matches(const Image& shown, const std::string& name) const {
  std::string differences = Differences(shown);
  if (differences.empty()) return ::testing::AssertionSuccess();
  std::string folder = TABRELO_E2E_OUTPUT_DIR;
  WritePng(shown, folder + "/e2e-" + name + "-shown.png");
  WritePng(picture_, folder + "/e2e-" + name + "-expected.png");
  return ::testing::AssertionFailure() << differences << "\n(both pictures are in " << folder << "/e2e-" << name
                                       << "-*.png)";
}

}  // namespace e2e
