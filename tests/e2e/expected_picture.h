// What the dialog must look like after DRAW, pixel for pixel: the picture
// before, with each drawn row's axes, labels and rectangle painted over it
// in the order DRAW paints them. Only the slanted Z axis is left some
// freedom (any one-pixel line within a pixel of the ideal one), since a
// line's stepping is the drawing code's choice.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/image.h"
#include "tests/e2e/screen.h"

namespace e2e {

constexpr Rgb kAxisColour = MakeRgb(200, 150, 100);
constexpr Rgb kRectangleColour = MakeRgb(100, 0, 200);
constexpr Rgb kWhite = MakeRgb(255, 255, 255);

// Where the axes and their labels go: from the origin (100,100) to the X
// axis end (250,100) and the Z axis end (20,250), end points excluded.
constexpr int kOrigin = 100;
constexpr int kXAxisEnd = 250;
constexpr int kZAxisEndX = 20;
constexpr int kZAxisEndY = 250;

class ExpectedPicture {
 public:
  // `before` is the client area as it was shown before DRAW.
  ExpectedPicture(Image before, Screen& screen);

  // One drawn row: the two axes, their labels, then the row's rectangle
  // outline (columns left..right-1, rows top..bottom-1).
  void DrawRow(const Rect& rectangle);

  // Leaves an area out of the comparison: the push buttons repaint
  // themselves as they are pressed or take the focus, which is not DRAW's
  // picture (their looks are checked on their own).
  void Ignore(const Rect& area);

  // Where the client area shown differs from this picture (the first few
  // places, and how many); empty when it does not.
  std::string Differences(const Image& shown) const;
  // Differences as a check; on a difference it also leaves both pictures
  // in the build folder, named after `name`, to look at.
  ::testing::AssertionResult Matches(const Image& shown, const std::string& name) const;

 private:
  void Paint(int x, int y, Rgb colour);
  Image picture_;
  // Pixels the Z axis may or may not cover.
  std::vector<bool> maybeAxis_;
  std::vector<Rect> ignored_;
  Image xLabel_, zLabel_;
};

}  // namespace e2e
