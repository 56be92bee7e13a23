// Painting: the GDI calls an application makes, the controls, and the
// repaint after an expose. Everything goes straight onto the window; nothing
// drawn through a device context is kept.
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "platform/win/icon.h"
#include "platform/win/loop.h"
#include "platform/win/x11/x11_backend.h"
#include "platform/win/x11/x11_backend_impl.h"
#include "platform/win/x11/x11_text.h"

namespace win::x11 {
namespace {

// The default DC's white: DrawRectangle fills with it unless the brush is hollow, and DrawTextOut
// paints it behind text.
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Group-box titles sit this far in from the frame's corner unless centred.
constexpr int kGroupTitleIndent = 9;
// The two style bits that choose a button's horizontal alignment; PaintGroupBox compares the
// masked value with BS_RIGHT and BS_CENTER, and any other value takes the left-indented default.
constexpr DWORD BS_HORIZONTAL_MASK = 0x300;
constexpr DWORD BS_RIGHT = 0x200;
constexpr DWORD BS_CENTER = 0x300;
// X coordinates are 16-bit; lines reaching further are cut to this range.
constexpr double kCoordinateLimit = 16384;

// Cuts the segment to the square of side 2 * kCoordinateLimit (Liang-Barsky);
// false when nothing of it is left.
bool ClipToCoordinateRange(double& x0, double& y0, double& x1, double& y1) {
  // t0 and t1 are parameters along the segment, 0 at (x0, y0) and 1 at (x1, y1), bounding the part
  // still kept; each of the four edges can only narrow them.
  double t0 = 0, t1 = 1;
  double dx = x1 - x0, dy = y1 - y0;
  // Each (p, q) pair is one edge (left, right, top, bottom): q is how far the start point lies
  // inside that edge, and p is how fast the segment moves outward across it.
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {x0 + kCoordinateLimit, kCoordinateLimit - x0, y0 + kCoordinateLimit, kCoordinateLimit - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge either lies wholly outside it (q < 0, rejected) or is not cut
    // by that edge.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    // Where p < 0 the segment enters across the edge, so the crossing raises t0; otherwise it
    // leaves, which lowers t1. Example: a horizontal segment from x0 = -20000 to 0 gives p =
    // -20000 and q = -3616 at the left edge, so t = 0.1808 and the clipped start is x = -16384.
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // The start point is saved first because x0 and y0 are overwritten before x1 and y1 are computed
  // from it.
  double sx = x0, sy = y0;
  x0 = sx + t0 * dx, y0 = sy + t0 * dy;
  x1 = sx + t1 * dx, y1 = sy + t1 * dy;
  return true;
}

}  // namespace

// Maps a COLORREF to a server pixel value and caches every result in pixels_, so each colour is
// computed or allocated only once.
unsigned long X11Backend::Pixel(COLORREF color) {
  auto found = pixels_.find(color);
  if (found != pixels_.end()) return found->second;
  unsigned long pixel;
  if (visual_->c_class == TrueColor) {
    // On a TrueColor visual each channel is scaled from 0..255 to the mask's width with rounding,
    // then shifted into place; e.g. mask 0xF800 gives shift 11 and max 31, so red 200 becomes
    // (200*31+127)/255 = 24, then 24 << 11.
    auto channel = [](unsigned long mask, int value) {
      int shift = std::countr_zero(mask);
      unsigned long max = mask >> shift;
      return (static_cast<unsigned long>(value) * max + 127) / 255 << shift;
    };
    pixel = channel(visual_->red_mask, GetRValue(color)) | channel(visual_->green_mask, GetGValue(color)) |
            channel(visual_->blue_mask, GetBValue(color));
  } else {
    // Other visuals need a colormap cell. Multiplying by 257 widens each 8-bit channel to 16 bits
    // (255 becomes 65535). A failed allocation falls back to black, and that fallback is cached
    // too.
    XColor exact{};
    exact.red = static_cast<unsigned short>(GetRValue(color) * 257);
    exact.green = static_cast<unsigned short>(GetGValue(color) * 257);
    exact.blue = static_cast<unsigned short>(GetBValue(color) * 257);
    pixel = XAllocColor(display_, colormap_, &exact) ? exact.pixel : BlackPixel(display_, screen_);
  }
  pixels_[color] = pixel;
  return pixel;
}

// Sets or clears the clip on the core GC and on the Xft draw together, so shapes and text drawn
// next obey the same rectangle; a null clip removes it from both.
void X11Backend::SetClip(NativeWindow& native, const XRectangle* clip) {
  if (clip) {
    XRectangle rect = *clip;
    XSetClipRectangles(display_, native.gc, 0, 0, &rect, 1, Unsorted);
    XftDrawSetClipRectangles(native.draw, 0, 0, &rect, 1);
  } else {
    XSetClipMask(display_, native.gc, None);
    XftDrawSetClip(native.draw, nullptr);
  }
}

// Fills width x height at (x, y) after trimming to 0..32767. The sums are taken as long so a large
// width cannot overflow int, and an empty or wholly off-range rectangle draws nothing.
void X11Backend::Fill(NativeWindow& native, int x, int y, int width, int height, COLORREF color) {
  // Only the part X coordinates can reach; nothing is visible beyond it anyway.
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min<long>(static_cast<long>(x) + width, 32767);
  int bottom = std::min<long>(static_cast<long>(y) + height, 32767);
  if (right <= left || bottom <= top) return;
  XSetForeground(display_, native.gc, Pixel(color));
  XFillRectangle(display_, native.window, native.gc, left, top, static_cast<unsigned>(right - left),
                 static_cast<unsigned>(bottom - top));
}

// Draws a one-pixel outline as four filled strips; e.g. left 10 and right 14 give 5-pixel top and
// bottom rows. Inverted edges draw nothing.
void X11Backend::Frame(NativeWindow& native, int left, int top, int right, int bottom, COLORREF color) {
  // Inclusive edges.
  if (right < left || bottom < top) return;
  Fill(native, left, top, right - left + 1, 1, color);
  Fill(native, left, bottom, right - left + 1, 1, color);
  Fill(native, left, top, 1, bottom - top + 1, color);
  Fill(native, right, top, 1, bottom - top + 1, color);
}

// Ascent plus descent of the Xft font; all line spacing, label centring and TextOut backgrounds
// use it.
int X11Backend::LineHeight() const { return font_->ascent + font_->descent; }

// Returns the pen advance (xOff) of the whole string rather than its ink extent, so trailing
// spaces count.
int X11Backend::TextWidth(const std::string& utf8) {
  if (utf8.empty()) return 0;
  XGlyphInfo extents{};
  XftTextExtentsUtf8(display_, font_, reinterpret_cast<const FcChar8*>(utf8.data()), static_cast<int>(utf8.size()),
                     &extents);
  return extents.xOff;
}

// Xft places text by its baseline, so top + ascent turns the top edge that callers pass into that
// baseline.
void X11Backend::DrawUtf8(NativeWindow& native, int x, int top, const std::string& utf8) {
  if (utf8.empty()) return;
  XftDrawStringUtf8(native.draw, &textColor_, font_, x, top + font_->ascent,
                    reinterpret_cast<const FcChar8*>(utf8.data()), static_cast<int>(utf8.size()));
}

// The underline sits one pixel below the baseline. It starts at the width of the text before the
// mnemonic and is as wide as the mnemonic's bytes, so a multi-byte character is underlined whole.
void X11Backend::DrawLabel(NativeWindow& native, int x, int top, const Label& label) {
  DrawUtf8(native, x, top, label.text);
  if (label.mnemonic == std::string::npos) return;
  int underlineX = x + TextWidth(label.text.substr(0, label.mnemonic));
  int underlineWidth = TextWidth(label.text.substr(label.mnemonic, label.mnemonicLength));
  Fill(native, underlineX, top + font_->ascent + 1, underlineWidth, 1, kTextColor);
}

// Paints in order: the face, a frame if this is the default button, then a pressed or raised
// bevel, the centred label, and the focus dots if it holds the focus. It takes an index so the
// control can be compared with hwnd->focus.
void X11Backend::PaintPushButton(HWND hwnd, int index) {
  NativeWindow& native = *NativeOf(hwnd);
  const Control& control = hwnd->controls[index];
  const RECT& rect = control.rect;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  Fill(native, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, kFaceColor);

  // Frames from the outside in, on inclusive edges.
  int left = rect.left, top = rect.top, right = rect.right - 1, bottom = rect.bottom - 1;
  if (DefaultButton(hwnd) == &control) {
    // The default button gets an extra outer frame; the post-increments move the edges in one
    // pixel so the bevel is drawn inside that frame.
    Frame(native, left++, top++, right--, bottom--, kFrameColor);
  }
  int shift = 0;
  // A pressed button shows only a flat shadow frame and moves its label one pixel down and right.
  if (control.pressed) {
    Frame(native, left, top, right, bottom, kShadowColor);
    shift = 1;
  } else {
    // Raised: lit from the top left, two pixels deep.
    const COLORREF lit[] = {kHighlightColor, kLightColor};
    const COLORREF shaded[] = {kDarkShadowColor, kShadowColor};
    // Each ring draws top and left one pixel short of the lower-right corner, which the shaded
    // right and bottom edges then own; after each ring every edge moves in by one.
    for (int ring = 0; ring < 2; ++ring, ++left, ++top, --right, --bottom) {
      Fill(native, left, top, right - left, 1, lit[ring]);
      Fill(native, left, top, 1, bottom - top, lit[ring]);
      Fill(native, left, bottom, right - left + 1, 1, shaded[ring]);
      Fill(native, right, top, 1, bottom - top + 1, shaded[ring]);
    }
  }

  Label label = ParseLabel(control.title);
  // Centred by advance width and line height, with odd leftovers rounding toward the top left;
  // e.g. 40-wide text on a 75-wide button starts at left + 17.
  int x = rect.left + (rect.right - rect.left - TextWidth(label.text)) / 2 + shift;
  int y = rect.top + (rect.bottom - rect.top - LineHeight()) / 2 + shift;
  DrawLabel(native, x, y, label);

  if (hwnd->focus == index) {
    // The dotted focus rectangle, every other pixel, inside the 3-D frame.
    int l = rect.left + 4, t = rect.top + 4, r = rect.right - 5, b = rect.bottom - 5;
    if (r <= l || b <= t) return;
    std::vector<XPoint> dots;
    auto dot = [&](int px, int py) {
      // Keeping only points where px + py is even ties the dot pattern to the window grid, so
      // corners and opposite edges stay in step.
      if ((px + py) % 2 == 0) dots.push_back({static_cast<short>(px), static_cast<short>(py)});
    };
    // The top and bottom rows include the corners; the side loops skip them so no point is added
    // twice.
    for (int px = l; px <= r; ++px) dot(px, t), dot(px, b);
    for (int py = t + 1; py < b; ++py) dot(l, py), dot(r, py);
    XSetForeground(display_, native.gc, Pixel(kTextColor));
    XDrawPoints(display_, native.window, native.gc, dots.data(), static_cast<int>(dots.size()), CoordModeOrigin);
  }
}

// Draws an etched frame: a highlight outline offset one pixel down and right, under a shadow
// outline. Its top line sits at half the line height so the title straddles it.
void X11Backend::PaintGroupBox(HWND hwnd, const Control& control) {
  NativeWindow& native = *NativeOf(hwnd);
  const RECT& rect = control.rect;
  // Boxes under 3 pixels in either direction are skipped, since the two offset frames need that
  // room.
  if (rect.right - rect.left < 3 || rect.bottom - rect.top < 3) return;
  // Only the frame and the title: the inside belongs to whatever is drawn there.
  int lineY = rect.top + LineHeight() / 2;
  Frame(native, rect.left + 1, lineY + 1, rect.right - 1, rect.bottom - 1, kHighlightColor);
  Frame(native, rect.left, lineY, rect.right - 2, rect.bottom - 2, kShadowColor);

  Label label = ParseLabel(control.title);
  if (label.text.empty()) return;
  int width = TextWidth(label.text);
  int x;
  switch (control.style & BS_HORIZONTAL_MASK) {
    case BS_CENTER:
      x = rect.left + (rect.right - rect.left - width) / 2;
      break;
    case BS_RIGHT:
      x = rect.right - kGroupTitleIndent - width;
      break;
    default:
      x = rect.left + kGroupTitleIndent;
      break;
  }
  // Backs the title with face colour two pixels wider on each side, which breaks the frame line
  // behind it.
  Fill(native, x - 2, rect.top, width + 4, LineHeight(), kFaceColor);
  DrawLabel(native, x, rect.top, label);
}

// Draws hwnd->text one line per LineHeight, starting at kMessageBoxMargin in both directions, the
// same measures LayoutMessageBox sized the box with.
void X11Backend::PaintMessageText(HWND hwnd) {
  NativeWindow& native = *NativeOf(hwnd);
  int y = kMessageBoxMargin;
  for (const std::string& line : SplitLines(ToUtf8(hwnd->text))) {
    DrawUtf8(native, kMessageBoxMargin, y, line);
    y += LineHeight();
  }
}

// Message text and group boxes are drawn first and push buttons last, so the buttons lie on top;
// with pushButtonsOnly set, as ControlsChanged passes, only the buttons are redrawn.
void X11Backend::PaintControls(HWND hwnd, bool pushButtonsOnly) {
  if (!NativeOf(hwnd)) return;
  if (!pushButtonsOnly) {
    if (hwnd->isMessageBox) PaintMessageText(hwnd);
    for (const Control& control : hwnd->controls)
      if ((control.style & BS_TYPEMASK) == BS_GROUPBOX) PaintGroupBox(hwnd, control);
  }
  for (int i = 0; i < static_cast<int>(hwnd->controls.size()); ++i)
    if (IsPushButton(hwnd->controls[i])) PaintPushButton(hwnd, i);
}

// Redraws only the push buttons with no clip, then flushes so the change shows without waiting for
// an expose.
void X11Backend::ControlsChanged(HWND hwnd) {
  NativeWindow* native = NativeOf(hwnd);
  if (!native) return;
  SetClip(*native, nullptr);
  PaintControls(hwnd, true);
  XFlush(display_);
}

// Handles one expose: takes the damaged area and clears the flag, fills the area with face colour,
// draws the controls, then lets the application paint, all clipped to that area.
void X11Backend::Repaint(HWND hwnd) {
  NativeWindow* native = NativeOf(hwnd);
  if (!native || !native->damaged) return;
  XRectangle area = native->damage;
  native->damaged = false;
  SetClip(*native, &area);
  Fill(*native, area.x, area.y, area.width, area.height, kFaceColor);
  PaintControls(hwnd, false);
  // The application's WM_PAINT draws through a DC clipped to the same area,
  // so what it drew elsewhere by other means stays as it is.
  std::optional<XRectangle> outer = native->paintClip;
  // The window's previous paintClip is saved and restored, so a nested paint of the same window
  // gets its own clip back afterwards.
  native->paintClip = area;
  SendMessage(hwnd, WM_PAINT, 0, 0);
  // WM_PAINT may destroy the window, so its native record is looked up again before it is touched.
  if ((native = NativeOf(hwnd))) native->paintClip = outer;
  XFlush(display_);
}

void X11Backend::RepaintDamaged() {
  // WM_PAINT may create or destroy windows: walk a copy.
  std::vector<HWND> damaged;
  for (const auto& [window, native] : windows_)
    if (native->damaged) damaged.push_back(native->hwnd);
  for (HWND hwnd : damaged) Repaint(hwnd);
}

// Carries out one recorded GDI call. DC calls only open or close an entry in dcClips_. Pens,
// object selection and MoveTo need nothing here, because each drawing call already carries its
// colour, width and end points.
void X11Backend::Draw(const DrawCall& call) {
  using Op = DrawCall::Op;
  switch (call.op) {
    case Op::GetDC:
      // A DC from GetDC draws anywhere in the window, so its entry holds no clip.
      dcClips_[call.dc] = std::nullopt;
      return;
    case Op::BeginPaint: {
      NativeWindow* native = NativeOf(call.hwnd);
      // A BeginPaint DC takes the clip Repaint set for the WM_PAINT in progress, or none when the
      // window has no native record.
      dcClips_[call.dc] = native ? native->paintClip : std::nullopt;
      return;
    }
    case Op::ReleaseDC:
    case Op::EndPaint:
      dcClips_.erase(call.dc);
      // Let the server catch up, so what was drawn is on the screen when the
      // application (or a test looking from another connection) goes on.
      XSync(display_, False);
      return;
    case Op::CreatePen:
    case Op::DeleteObject:
    case Op::SelectObject:
    case Op::MoveTo:
      return;
    default:
      break;
  }
  NativeWindow* native = NativeOf(call.hwnd);
  if (!native) return;
  auto open = dcClips_.find(call.dc);
  // A DC with no open entry, or an entry without a clip, draws unclipped.
  const XRectangle* clip = open != dcClips_.end() && open->second ? &*open->second : nullptr;
  SetClip(*native, clip);
  switch (call.op) {
    case Op::LineTo:
      DrawLine(*native, call);
      break;
    case Op::Rectangle:
      DrawRectangle(*native, call);
      break;
    case Op::TextOut:
      DrawTextOut(*native, call);
      break;
    case Op::DrawIcon:
      DrawIconImage(*native, call, clip);
      break;
    case Op::EraseBackground:
      // Erasing fills the whole window with face colour, trimmed by the clip just set.
      Fill(*native, 0, 0, call.hwnd->width, call.hwnd->height, kFaceColor);
      break;
    default:
      break;
  }
}

void X11Backend::DrawLine(NativeWindow& native, const DrawCall& call) {
  if (call.penStyle == PS_NULL) return;
  double fx = call.from.x, fy = call.from.y, tx = call.to.x, ty = call.to.y;
  // Lines are cut to the 16-bit range first and only then rounded to whole pixels.
  if (!ClipToCoordinateRange(fx, fy, tx, ty)) return;
  int x0 = static_cast<int>(std::lround(fx)), y0 = static_cast<int>(std::lround(fy));
  int x1 = static_cast<int>(std::lround(tx)), y1 = static_cast<int>(std::lround(ty));
  XSetForeground(display_, native.gc, Pixel(call.penColor));

  if (call.penWidth > 1) {
    // Wide pens go to the server with round caps and joins; the GC is then reset to thin defaults
    // because all drawing on the window shares it.
    XSetLineAttributes(display_, native.gc, static_cast<unsigned>(call.penWidth), LineSolid, CapRound, JoinRound);
    XDrawLine(display_, native.window, native.gc, x0, y0, x1, y1);
    XSetLineAttributes(display_, native.gc, 0, LineSolid, CapButt, JoinMiter);
    return;
  }
  // One-pixel lines are stepped here rather than by the server, whose thin
  // lines may be rasterised differently; the end point is not painted.
  std::vector<XPoint> points;
  // Bresenham's algorithm with a combined error term: dy is kept negative so one loop serves all
  // eight directions. E.g. (0,0) to (3,1) plots (0,0), (1,0) and (2,1), then stops at (3,1).
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (int x = x0, y = y0; x != x1 || y != y1;) {
    // Points outside 0..32767 are skipped one by one, since XPoint holds shorts.
    if (x >= 0 && y >= 0 && x < 32768 && y < 32768) points.push_back({static_cast<short>(x), static_cast<short>(y)});
    int twice = 2 * error;
    if (twice >= dy) error += dy, x += sx;
    if (twice <= dx) error += dx, y += sy;
  }
  if (!points.empty())
    XDrawPoints(display_, native.window, native.gc, points.data(), static_cast<int>(points.size()), CoordModeOrigin);
}

// Sorts the corners, then follows the default DC: a white fill unless the brush is hollow, and an
// outline in the pen colour. The right and bottom edges are exclusive, so (0,0)-(10,10) covers
// pixels 0..9.
void X11Backend::DrawRectangle(NativeWindow& native, const DrawCall& call) {
  int left = std::min(call.from.x, call.to.x), right = std::max(call.from.x, call.to.x);
  int top = std::min(call.from.y, call.to.y), bottom = std::max(call.from.y, call.to.y);
  int width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0) return;
  if (call.penStyle == PS_NULL) {
    // Without an outline the fill covers one pixel less each way.
    if (!call.hollowBrush) Fill(native, left, top, width - 1, height - 1, kWhite);
    return;
  }
  if (call.penWidth > 1) {
    if (!call.hollowBrush) Fill(native, left, top, width, height, kWhite);
    XSetForeground(display_, native.gc, Pixel(call.penColor));
    XSetLineAttributes(display_, native.gc, static_cast<unsigned>(call.penWidth), LineSolid, CapButt, JoinMiter);
    // A wide outline is drawn by the server along the same inclusive edges, width - 1 by height -
    // 1, with mitred corners.
    XDrawRectangle(display_, native.window, native.gc, left, top, static_cast<unsigned>(width - 1),
                   static_cast<unsigned>(height - 1));
    XSetLineAttributes(display_, native.gc, 0, LineSolid, CapButt, JoinMiter);
    return;
  }
  // With a one-pixel pen the fill stays one pixel inside on every side, and the frame then covers
  // the border.
  if (!call.hollowBrush) Fill(native, left + 1, top + 1, width - 2, height - 2, kWhite);
  Frame(native, left, top, right - 1, bottom - 1, call.penColor);
}

void X11Backend::DrawTextOut(NativeWindow& native, const DrawCall& call) {
  // Converted once, so the measured width and the drawn glyphs come from the same bytes; call.to
  // is the text's top-left corner.
  std::string text = ToUtf8(call.text);
  if (text.empty()) return;
  // The default DC: black text on an opaque white box the size of the text.
  Fill(native, call.to.x, call.to.y, TextWidth(text), LineHeight(), kWhite);
  DrawUtf8(native, call.to.x, call.to.y, text);
}

void X11Backend::DrawIconImage(NativeWindow& native, const DrawCall& call, const XRectangle* clip) {
  // Takes the image closest to 32 pixels; one whose pixel count does not match its size draws
  // nothing.
  const IconHandle::Image* image = call.icon ? call.icon->Closest(32) : nullptr;
  if (!image || image->width <= 0 || image->height <= 0 ||
      image->argb.size() != static_cast<std::size_t>(image->width) * image->height)
    return;
  // DrawIcon always draws at the system icon size: scale to 32 x 32 and
  // premultiply for the server's "over" compositing.
  constexpr int kSize = 32;
  std::vector<std::uint32_t> pixels(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Nearest-neighbour sampling: output (x, y) reads source column x*width/32 and row
      // y*height/32, so a 16x16 image repeats each pixel as a 2x2 block.
      std::uint32_t argb = image->argb[static_cast<std::size_t>(y * image->height / kSize) * image->width +
                                       x * image->width / kSize];
      std::uint32_t a = argb >> 24;
      auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // Premultiplying rounds: a channel of 255 at alpha 128 becomes (255*128+127)/255 = 128.
      pixels[y * kSize + x] = a << 24 | premultiply(argb >> 16 & 0xFF) << 16 | premultiply(argb >> 8 & 0xFF) << 8 |
                              premultiply(argb & 0xFF);
    }
  }

  // A depth-32 pixmap holds the ARGB pixels, matching the PictStandardARGB32 format of the source
  // picture below.
  Pixmap pixmap = XCreatePixmap(display_, native.window, kSize, kSize, 32);
  GC gc = XCreateGC(display_, pixmap, 0, nullptr);
  XImage* upload = XCreateImage(display_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), kSize,
                                kSize, 32, 0);
  // The pixels are native-endian 32-bit words, so the image's byte order is set to match the host.
  upload->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  XPutImage(display_, pixmap, gc, upload, 0, 0, 0, 0, kSize, kSize);
  upload->data = nullptr;  // the vector owns the pixels
  XDestroyImage(upload);

  Picture source = XRenderCreatePicture(display_, pixmap, XRenderFindStandardFormat(display_, PictStandardARGB32), 0,
                                        nullptr);
  Picture target = XRenderCreatePicture(display_, native.window, XRenderFindVisualFormat(display_, visual_), 0, nullptr);
  // Render pictures keep their own clip, so the DC's clip is set on the target as well.
  if (clip) {
    XRectangle area = *clip;
    XRenderSetPictureClipRectangles(display_, target, 0, 0, &area, 1);
  }
  XRenderComposite(display_, PictOpOver, source, None, target, 0, 0, 0, 0, call.to.x, call.to.y, kSize, kSize);
  // Every server object made here is freed before returning; none is kept between calls.
  XRenderFreePicture(display_, target);
  XRenderFreePicture(display_, source);
  XFreeGC(display_, gc);
  XFreePixmap(display_, pixmap);
}

}  // namespace win::x11
