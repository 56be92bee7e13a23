// Device contexts and GDI objects. Their state lives here; every call is
// handed to the backend with that state resolved (backend.h DrawCall).
#include <memory>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/loop.h"

// One pen or brush. serial names it in DrawCalls. Stock objects use 1000 plus their stock index
// and set stock, so DeleteObject refuses them.
struct GdiObjectHandle {
  enum class Kind { Pen, Brush } kind;
  int serial;
  int style;
  int width;
  COLORREF color;
  bool stock;
};

// A device context's state: the window it draws on, the selected pen and brush, and the current
// position that LineTo starts from. NewDc fills both object slots, so neither starts null.
struct DcHandle {
  int serial;
  HWND hwnd;
  HGDIOBJ pen;
  HGDIOBJ brush;
  POINT position;
};

namespace {

using win::DrawCall;

// Serials for new DCs and new pens count up from 1 and are never reused.
int g_nextDcSerial = 1;
int g_nextObjectSerial = 1;

GdiObjectHandle g_blackPen{GdiObjectHandle::Kind::Pen, 1000 + BLACK_PEN, PS_SOLID, 1, RGB(0, 0, 0), true};
GdiObjectHandle g_whiteBrush{GdiObjectHandle::Kind::Brush, 1000 + WHITE_BRUSH, 0, 0, RGB(255, 255, 255), true};
GdiObjectHandle g_nullBrush{GdiObjectHandle::Kind::Brush, 1000 + NULL_BRUSH, PS_NULL, 0, 0, true};

// Resolves the DC's state into the DrawCall, so the backend never reads a DcHandle. Only the pen's
// serial, colour, style and width are sent, plus whether the brush is hollow. With a null dc, as
// for object creation and deletion, only op is set.
DrawCall Call(DrawCall::Op op, HDC dc) {
  DrawCall call{};
  call.op = op;
  if (dc) {
    call.hwnd = dc->hwnd;
    call.dc = dc->serial;
    call.pen = dc->pen->serial;
    call.penColor = dc->pen->color;
    call.penStyle = dc->pen->style;
    call.penWidth = dc->pen->width;
    // Only the stock null brush counts as hollow; a brush's own style is not looked at.
    call.hollowBrush = dc->brush == &g_nullBrush;
  }
  return call;
}

HDC NewDc(HWND hwnd) {
  // The caller owns the new DC until ReleaseDC or EndPaint deletes it.
  return new DcHandle{g_nextDcSerial++, hwnd, &g_blackPen, &g_whiteBrush, {0, 0}};
}

}  // namespace

HDC GetDC(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  HDC dc = NewDc(hwnd);
  win::CurrentBackend().Draw(Call(DrawCall::Op::GetDC, dc));
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  win::CurrentBackend().Draw(Call(DrawCall::Op::ReleaseDC, dc));
  delete dc;
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!IsWindow(hwnd) || !paint) return nullptr;
  HDC dc = NewDc(hwnd);
  *paint = PAINTSTRUCT{dc, FALSE, RECT{0, 0, hwnd->width, hwnd->height}};
  win::CurrentBackend().Draw(Call(DrawCall::Op::BeginPaint, dc));
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  win::CurrentBackend().Draw(Call(DrawCall::Op::EndPaint, paint->hdc));
  // This deletes the DC that BeginPaint made, so paint->hdc must not be used after this call.
  delete paint->hdc;
  return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto* pen = new GdiObjectHandle{GdiObjectHandle::Kind::Pen, g_nextObjectSerial++, style, width, color, false};
  DrawCall call = Call(DrawCall::Op::CreatePen, nullptr);
  call.object = pen->serial;
  call.penColor = color;
  call.penStyle = style;
  call.penWidth = width;
  win::CurrentBackend().Draw(call);
  return pen;
}

HGDIOBJ GetStockObject(int index) {
  switch (index) {
    case BLACK_PEN:
      return &g_blackPen;
    case WHITE_BRUSH:
      return &g_whiteBrush;
    case NULL_BRUSH:
      return &g_nullBrush;
    default:
      return nullptr;
  }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  // The object's kind picks the slot, so selecting a pen leaves the brush alone. The previous
  // object is returned so the caller can select it back.
  HGDIOBJ& slot = object->kind == GdiObjectHandle::Kind::Pen ? dc->pen : dc->brush;
  HGDIOBJ previous = slot;
  slot = object;
  DrawCall call = Call(DrawCall::Op::SelectObject, dc);
  call.object = object->serial;
  call.previous = previous->serial;
  win::CurrentBackend().Draw(call);
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Stock objects stay alive and give FALSE.
  if (!object || object->stock) return FALSE;
  DrawCall call = Call(DrawCall::Op::DeleteObject, nullptr);
  call.object = object->serial;
  win::CurrentBackend().Draw(call);
  delete object;
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = dc->position;
  dc->position = {x, y};
  DrawCall call = Call(DrawCall::Op::MoveTo, dc);
  call.to = {x, y};
  win::CurrentBackend().Draw(call);
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return FALSE;
  DrawCall call = Call(DrawCall::Op::LineTo, dc);
  // The line runs from the current position, which then moves to the end point, so successive
  // LineTo calls draw a connected path.
  call.from = dc->position;
  call.to = {x, y};
  dc->position = {x, y};
  win::CurrentBackend().Draw(call);
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  if (!dc || !text || length < 0) return FALSE;
  DrawCall call = Call(DrawCall::Op::TextOut, dc);
  call.to = {x, y};
  // length is a byte count, so the text need not be NUL-terminated; zero gives an empty string.
  call.text.assign(text, static_cast<std::size_t>(length));
  win::CurrentBackend().Draw(call);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return FALSE;
  DrawCall call = Call(DrawCall::Op::Rectangle, dc);
  call.from = {left, top};
  call.to = {right, bottom};
  win::CurrentBackend().Draw(call);
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (!dc || !icon) return FALSE;
  DrawCall call = Call(DrawCall::Op::DrawIcon, dc);
  call.to = {x, y};
  call.icon = icon;
  win::CurrentBackend().Draw(call);
  return TRUE;
}

namespace win {
void EraseBackground(HWND hwnd, HDC dc) {
  // The target window comes from hwnd, not from the DC, and dc may be null, in which case no pen
  // state is sent.
  DrawCall call = Call(DrawCall::Op::EraseBackground, dc);
  call.hwnd = hwnd;
  CurrentBackend().Draw(call);
}
}  // namespace win
