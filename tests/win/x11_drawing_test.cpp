// GDI calls painted on X11 come out pixel for pixel as on Windows, and an
// expose keeps only what WM_PAINT paints.
#include "tests/win/x11_test_support.h"
// (Xlib after gtest)
#include <X11/Xlib.h>

#include "platform/win/icon.h"
#include "platform/win/x11/x11_backend.h"

namespace x11test {
namespace {

using win::x11::kFaceColor;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class X11DrawingTest : public X11Test {
 protected:
  // An empty dialog of about 400 x 300 pixels, shown and painted once.
  HWND MakeCanvas() {
    // 267 x 185 dialog units is what gives the canvas its roughly 400 x 300 pixel size.
    HWND canvas = MakeDialog("canvas", {}, 267, 185);
    // Waiting for the first WM_PAINT makes sure that a later draw from the test is not painted
    // over by that paint.
    ShowAndWaitForPaint(canvas);
    return canvas;
  }
};

// A pixel area (right and bottom excluded) in one colour.
struct Paint {
  RECT area;
  COLORREF color;
};
// Covers exactly one pixel, so Pixel(3, 3) is the area {3, 3, 4, 4}.
Paint Pixel(int x, int y, COLORREF color = kBlack) { return {{x, y, x + 1, y + 1}, color}; }

using DrawFn = std::function<void(HDC, POINT origin)>;

// Coordinates are relative to the cell origin. The closure puts back the previous pen and deletes
// its own, so the shared DC is unchanged when the next case draws.
DrawFn Line(int x0, int y0, int x1, int y1, COLORREF color = kBlack, int style = PS_SOLID) {
  return [=](HDC dc, POINT o) {
    HPEN pen = CreatePen(style, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, o.x + x0, o.y + y0, nullptr);
    LineTo(dc, o.x + x1, o.y + y1);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
}

// Draws with either the white stock brush or the hollow one, and restores both the pen and the
// brush so the next case starts from the DC's defaults.
DrawFn Box(int left, int top, int right, int bottom, bool hollow = false, COLORREF color = kBlack,
           int style = PS_SOLID) {
  return [=](HDC dc, POINT o) {
    HPEN pen = CreatePen(style, 1, color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(hollow ? HOLLOW_BRUSH : WHITE_BRUSH));
    Rectangle(dc, o.x + left, o.y + top, o.x + right, o.y + bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  };
}

// Four one-pixel strips on the inner edge, so Outline(2, 3, 12, 9) paints columns 2 and 11 and
// rows 3 and 8. The corners are covered twice in the same colour.
std::vector<Paint> Outline(int left, int top, int right, int bottom, COLORREF color = kBlack) {
  return {{{left, top, right, top + 1}, color},
          {{left, bottom - 1, right, bottom}, color},
          {{left, top, left + 1, bottom}, color},
          {{right - 1, top, right, bottom}, color}};
}

std::vector<Paint> FilledBox(int left, int top, int right, int bottom, COLORREF color = kBlack) {
  // The white interior goes in first so the outline is painted over it. For (2, 3, 12, 9) it
  // covers x 3..10 and y 4..7.
  std::vector<Paint> paints{{{left + 1, top + 1, right - 1, bottom - 1}, kWhite}};
  for (const Paint& p : Outline(left, top, right, bottom, color)) paints.push_back(p);
  return paints;
}

struct DrawCase {
  const char* name;
  DrawFn draw;
  std::vector<Paint> expected;  // painted in order over the face colour
};

TEST_F(X11DrawingTest, GdiCallsPaintTheSamePixelsAsWindows) {
  // A right-to-left or upward line keeps its start point and drops its end, so Line(9, 5, 2, 5)
  // paints x 3..9.
  const std::vector<DrawCase> cases = {
      {"horizontal line stops before its end", Line(2, 5, 9, 5), {{{2, 5, 9, 6}, kBlack}}},
      {"right-to-left line stops before its end", Line(9, 5, 2, 5), {{{3, 5, 10, 6}, kBlack}}},
      {"vertical line stops before its end", Line(5, 2, 5, 9), {{{5, 2, 6, 9}, kBlack}}},
      {"upward line stops before its end", Line(5, 9, 5, 2), {{{5, 3, 6, 10}, kBlack}}},
      {"diagonal line stops before its end",
       Line(2, 2, 8, 8),
       {Pixel(2, 2), Pixel(3, 3), Pixel(4, 4), Pixel(5, 5), Pixel(6, 6), Pixel(7, 7)}},
      {"rising diagonal stops before its end",
       Line(8, 2, 2, 8),
       {Pixel(8, 2), Pixel(7, 3), Pixel(6, 4), Pixel(5, 5), Pixel(4, 6), Pixel(3, 7)}},
      {"line to its own start paints nothing", Line(4, 4, 4, 4), {}},
      {"null pen draws no line", Line(2, 5, 9, 5, kBlack, PS_NULL), {}},
      {"line in pen colour 200,150,100", Line(2, 5, 9, 5, RGB(200, 150, 100)), {{{2, 5, 9, 6}, RGB(200, 150, 100)}}},
      {"rectangle outlines left..right-1 and top..bottom-1, filled white", Box(2, 3, 12, 9), FilledBox(2, 3, 12, 9)},
      {"rectangle with swapped edges is normalised", Box(12, 9, 2, 3), FilledBox(2, 3, 12, 9)},
      {"hollow brush leaves the inside alone", Box(2, 3, 12, 9, true), Outline(2, 3, 12, 9)},
      {"rectangle in pen colour 100,0,200",
       Box(2, 3, 12, 9, false, RGB(100, 0, 200)),
       FilledBox(2, 3, 12, 9, RGB(100, 0, 200))},
      {"zero-width rectangle paints nothing", Box(5, 2, 5, 12), {}},
      {"zero-height rectangle paints nothing", Box(2, 5, 12, 5), {}},
      {"one-pixel-wide rectangle is a line", Box(5, 2, 6, 12), {{{5, 2, 6, 12}, kBlack}}},
      {"null pen rectangle fills one pixel less each way",
       Box(2, 3, 12, 9, false, kBlack, PS_NULL),
       {{{2, 3, 11, 8}, kWhite}}},
  };
  // 17 cases at 12 per row use two rows of 24-pixel cells, 288 x 48 pixels in all, which fits
  // inside the canvas.
  constexpr int kCell = 24;
  constexpr int kColumns = 12;
  HWND canvas = MakeCanvas();
  // Maps a case index to its cell, so case 13 starts at (24, 24).
  auto origin = [&](std::size_t i) {
    return POINT{static_cast<LONG>(i % kColumns * kCell), static_cast<LONG>(i / kColumns * kCell)};
  };

  // One DC is enough for every case because each DrawFn restores what it selected.
  HDC dc = GetDC(canvas);
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].draw(dc, origin(i));
  ReleaseDC(canvas, dc);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    POINT o = origin(i);
    // Expected areas are cell-relative and must lie within 0..23, or they would index outside the
    // expected vector.
    Image cell = peer_->Grab(X(canvas), o.x, o.y, kCell, kCell);
    // Any pixel that no Paint covers must still show the face colour from the canvas's first
    // paint.
    std::vector<COLORREF> expected(kCell * kCell, kFaceColor);
    for (const Paint& p : cases[i].expected)
      for (int y = p.area.top; y < p.area.bottom; ++y)
        for (int x = p.area.left; x < p.area.right; ++x) expected[y * kCell + x] = p.color;
    int wrong = 0;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        if (cell.At(x, y) == expected[y * kCell + x]) continue;
        // Only the first five wrong pixels of a case are printed. The count still catches all of
        // them.
        if (++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << "," << y << ") is 0x" << std::hex << cell.At(x, y) << ", expected 0x"
                        << expected[y * kCell + x];
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A colour is grey when all three channels are equal.
bool IsGrey(COLORREF c) { return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c); }

TEST_F(X11DrawingTest, TextOutPutsTheTextBelowAndRightOfThePointOnAWhiteBox) {
  HWND canvas = MakeCanvas();
  HDC dc = GetDC(canvas);
  // Uses whatever font and background the DC has by default.
  TextOutA(dc, 40, 30, "Hg", 2);
  ReleaseDC(canvas, dc);

  // The grab starts at (20, 10), so adding 20 and 10 turns grab positions back into client
  // coordinates.
  Image area = peer_->Grab(X(canvas), 20, 10, 80, 60);
  // These start values are beyond any real edge, so the first non-face pixel sets them. If no text
  // shows up, left stays at 1000 and the checks fail.
  int left = 1000, top = 1000, right = -1, bottom = -1, dark = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      COLORREF c = area.At(x, y);
      if (c == kFaceColor) continue;
      // Black text antialiased over white: only greys inside the box.
      EXPECT_TRUE(IsGrey(c)) << "colour 0x" << std::hex << c << " at " << std::dec << x + 20 << "," << y + 10;
      // Because the pixel is grey, its red channel alone tells how dark it is.
      if (GetRValue(c) < 100) ++dark;
      left = std::min(left, x + 20), top = std::min(top, y + 10);
      right = std::max(right, x + 20), bottom = std::max(bottom, y + 10);
    }
  }
  EXPECT_EQ(left, 40);
  EXPECT_EQ(top, 30);
  EXPECT_GT(right - left, 8);                  // two letters wide
  EXPECT_GE(bottom - top + 1, 13);             // at least the font's pixel size tall
  EXPECT_LE(bottom - top + 1, 20);
  EXPECT_GT(dark, 10);                         // there is text in the box
  EXPECT_EQ(area.At(40 - 20, 30 - 10), kWhite);  // the box's corner is background, not text
}

TEST_F(X11DrawingTest, DrawIconDrawsThirtyTwoPixelsSquareAtThePoint) {
  struct IconCase {
    const char* name;
    IconHandle::Image image;
    POINT at;
    // Inside the 32 x 32 square: the colour at a point, or the face colour
    // where the image is transparent.
    std::vector<Paint> expected;
  };
  // Opaque red in columns 0..15 and alpha 0 in columns 16..31.
  IconHandle::Image halfRed{32, 32, std::vector<std::uint32_t>(32 * 32)};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) halfRed.argb[y * 32 + x] = x < 16 ? 0xFFFF0000u : 0x00000000u;
  // A 16 x 16 opaque blue image, which must fill the whole 32 x 32 square.
  IconHandle::Image smallBlue{16, 16, std::vector<std::uint32_t>(16 * 16, 0xFF0000FFu)};
  const std::vector<IconCase> cases = {
      {"left half opaque, right half transparent",
       halfRed,
       {100, 50},
       {{{100, 50, 116, 82}, RGB(255, 0, 0)}, {{116, 50, 132, 82}, kFaceColor}}},
      {"a 16-pixel image is scaled up", smallBlue, {200, 50}, {{{200, 50, 232, 82}, RGB(0, 0, 255)}}},
  };
  HWND canvas = MakeCanvas();
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh icon with only its own image.
    IconHandle icon;
    icon.images.push_back(c.image);
    HDC dc = GetDC(canvas);
    DrawIcon(dc, c.at.x, c.at.y, &icon);
    ReleaseDC(canvas, dc);
    // Grabs a one-pixel border around the square, so square point (x, y) maps to (x - at.x + 1, y
    // - at.y + 1). For example, (100, 50) maps to (1, 1).
    Image area = peer_->Grab(X(canvas), c.at.x - 1, c.at.y - 1, 34, 34);
    for (const Paint& p : c.expected)
      for (int y = p.area.top; y < p.area.bottom; ++y)
        for (int x = p.area.left; x < p.area.right; ++x)
          ASSERT_EQ(area.At(x - c.at.x + 1, y - c.at.y + 1), p.color) << "at " << x << "," << y;
    for (int i = 0; i < 34; ++i) {  // nothing outside the square
      EXPECT_EQ(area.At(i, 0), kFaceColor);
      EXPECT_EQ(area.At(0, i), kFaceColor);
      EXPECT_EQ(area.At(i, 33), kFaceColor);
      EXPECT_EQ(area.At(33, i), kFaceColor);
    }
  }
}

TEST_F(X11DrawingTest, EraseBackgroundFillsTheClientAreaWithTheFaceColour) {
  HWND canvas = MakeCanvas();
  HDC dc = GetDC(canvas);
  // The DC's default pen and brush cover the whole client area, which turns (100, 100) white
  // before the erase.
  Rectangle(dc, 0, 0, canvas->width, canvas->height);
  ReleaseDC(canvas, dc);
  ASSERT_EQ(peer_->PixelAt(X(canvas), 100, 100), kWhite);

  dc = GetDC(canvas);
  SendMessage(canvas, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);  // DefWindowProc erases
  ReleaseDC(canvas, dc);
  Image all = peer_->Grab(X(canvas), 0, 0, canvas->width, canvas->height);
  // The erase must reach every pixel of the client area.
  for (COLORREF c : all.pixels) ASSERT_EQ(c, kFaceColor);
}

TEST_F(X11DrawingTest, ExposeRepaintsOnlyWhatWmPaintPaints) {
  struct ExposeCase {
    const char* name;
    XRectangle exposed;  // width 0 = the whole window
    int lineKeptFrom;    // the DC-drawn line along y = 40 survives from this x on
  };
  const std::vector<ExposeCase> cases = {
      {"whole window", {0, 0, 0, 0}, 390},
      // WM_PAINT's white rectangle crosses the line on both sides of the
      // exposed area's edge: it repaints only inside it.
      {"part of the window", {0, 0, 40, 110}, 40},
  };
  // What WM_PAINT paints along y = 40: Rectangle(20, 20, 60, 60).
  auto painted = [](int x) { return x == 20 || x == 59 ? kBlack : x > 20 && x < 59 ? kWhite : kFaceColor; };
  // Each case makes its own canvas, so the first case's repaint leaves no trace in the second.
  for (const ExposeCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND canvas = MakeDialog("canvas", {}, 267, 185);
    // The paint callback is set before showing, so the first WM_PAINT already draws the box.
    LogOf(canvas).paint = [](HDC dc) { Rectangle(dc, 20, 20, 60, 60); };
    ShowAndWaitForPaint(canvas);
    HDC dc = GetDC(canvas);
    // This line is drawn outside WM_PAINT; its last pixel is x = 389, and it crosses the box's
    // white interior at x = 30.
    MoveToEx(dc, 10, 40, nullptr);
    LineTo(dc, 390, 40);
    ReleaseDC(canvas, dc);
    ASSERT_EQ(peer_->PixelAt(X(canvas), 30, 40), kBlack);

    // The wait below ends only on a paint that comes after the expose.
    int paints = LogOf(canvas).paints;
    // With exposures set to True, the server sends Expose for the cleared area. Width and height 0
    // stretch that area to the window's edges.
    XClearArea(peer_->display(), X(canvas), c.exposed.x, c.exposed.y, c.exposed.width, c.exposed.height, True);
    // Makes sure the clear and its Expose have reached the server before the loop starts waiting.
    peer_->Sync();
    LoopDriver driver;
    driver.WaitFor("the repaint", [&] { return LogOf(canvas).paints > paints; });
    driver.Run();

    Image line = peer_->Grab(X(canvas), 0, 40, 400, 1);
    // For the partial case, x = 30 must read white again because the box was repainted there,
    // while x = 50 is outside the exposed area and still black.
    for (int x = 10; x < 390; ++x)
      ASSERT_EQ(line.At(x, 0), x < c.lineKeptFrom ? painted(x) : kBlack) << "line pixel at x = " << x;
    Image box = peer_->Grab(X(canvas), 20, 20, 40, 40);
    // The top and left edges of the box must survive in both cases.
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(box.At(i, 0), kBlack);
      EXPECT_EQ(box.At(0, i), kBlack);
    }
    EXPECT_EQ(box.At(10, 10), kWhite);
    DestroyWindow(canvas);
  }
}

}  // namespace
}  // namespace x11test
