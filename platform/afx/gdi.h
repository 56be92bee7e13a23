// The class library's drawing classes over the window system's device
// contexts and GDI objects.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/object.h"
#include "platform/win/win.h"

// Only a pointer is needed here; CPaintDC reads the window's handle in its constructor.
class CWnd;

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  // Computed from the edges without normalizing, so CRect(10, 0, 4, 0).Width() is -6.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // Lets a CRect go straight to calls that fill a RECT*, such as CWnd::GetClientRect.
  operator LPRECT() { return this; }  // NOLINT: passes where a RECT* is wanted
};

class CGdiObject : public CObject {
 public:
  // The handle this wrapper owns; null means nothing is owned, and the destructor deletes whatever
  // is left here through DeleteObject.
  HGDIOBJ m_hObject = nullptr;
  CGdiObject() = default;
  // Copying is deleted so two wrappers never delete the same handle.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  ~CGdiObject() override { DeleteObject(); }
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  BOOL CreatePen(int style, int width, COLORREF color);
  // The temporary wrapper for a pen handle that a selection answers.
  static CPen* FromHandle(HPEN pen);
};

class CDC : public CObject {
 public:
  // CDC itself never releases this handle; CWnd::ReleaseDC and CPaintDC's destructor do.
  HDC m_hDC = nullptr;
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() const { return m_hDC; }
  CPen* SelectObject(CPen* pen);
  virtual CGdiObject* SelectStockObject(int index);
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  BOOL TextOut(int x, int y, const CString& text);
  BOOL Rectangle(LPCRECT rect);
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL DrawIcon(int x, int y, HICON icon);
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled by BeginPaint in the constructor and handed back to EndPaint in the destructor.
  PAINTSTRUCT m_ps{};

 protected:
  // Kept because EndPaint needs the same window handle that BeginPaint was given.
  HWND m_hWnd;
};
