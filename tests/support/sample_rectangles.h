// The rectangles DRAW paints for scripts/sample/GraphicsTest.xls, one per
// row 2 to 21, worked out by hand from the values make_sample.py writes;
// and the rectangles a headless backend recorded, to compare with them.
#pragma once

#include <ostream>
#include <vector>

#include "platform/win/headless/headless.h"

namespace testing_support {

struct DrawnRect {
  int left, top, right, bottom;
  bool operator==(const DrawnRect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DrawnRect& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

inline const std::vector<DrawnRect> kSampleRectangles = {
    {72, 25, 87, 33},     {96, 36, 115, 45},    {120, 47, 143, 58},   {144, 58, 171, 70},   {168, 69, 199, 77},
    {202, 80, 217, 89},   {226, 91, 245, 102},  {68, 102, 91, 114},   {92, 113, 119, 121},  {116, 124, 147, 133},
    {150, 135, 165, 146}, {174, 146, 193, 158}, {198, 157, 221, 165}, {222, 168, 249, 177}, {64, 179, 95, 190},
    {98, 190, 113, 202},  {122, 201, 141, 209}, {146, 212, 169, 221}, {170, 223, 197, 234}, {194, 234, 225, 246},
};

inline std::vector<DrawnRect> RectanglesDrawn(const win::headless::HeadlessBackend& backend) {
  std::vector<DrawnRect> drawn;
  for (const win::DrawCall& call : backend.CallsOf(win::DrawCall::Op::Rectangle))
    drawn.push_back({call.from.x, call.from.y, call.to.x, call.to.y});
  return drawn;
}

}  // namespace testing_support
