#include "platform/afx/gdi.h"

#include <map>
#include <memory>

#include "platform/afx/wnd.h"

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL ok = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return ok;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  DeleteObject();
  m_hObject = ::CreatePen(style, width, color);
  return m_hObject ? TRUE : FALSE;
}

namespace {
// Temporary wrappers handed out for handles the caller does not own. They
// never delete their handle and live until the program ends, like the class
// library's temporary map between idle times.
template <typename T>
T* TemporaryFor(HGDIOBJ handle) {
  static std::map<HGDIOBJ, std::unique_ptr<T>> wrappers;
  auto& slot = wrappers[handle];
  if (!slot) {
    slot = std::make_unique<T>();
  }
  slot->m_hObject = handle;
  return slot.get();
}

// Detaches before destruction so a temporary never deletes what it wraps.
class TemporaryPen : public CPen {
 public:
  ~TemporaryPen() override { m_hObject = nullptr; }
};
class TemporaryObject : public CGdiObject {
 public:
  ~TemporaryObject() override { m_hObject = nullptr; }
};
}  // namespace

CPen* CPen::FromHandle(HPEN pen) { return pen ? TemporaryFor<TemporaryPen>(pen) : nullptr; }

CPen* CDC::SelectObject(CPen* pen) {
  HGDIOBJ previous = ::SelectObject(m_hDC, pen ? pen->GetSafeHandle() : nullptr);
  return CPen::FromHandle(previous);
}

CGdiObject* CDC::SelectStockObject(int index) {
  HGDIOBJ stock = ::GetStockObject(index);
  HGDIOBJ previous = ::SelectObject(m_hDC, stock);
  return previous ? TemporaryFor<TemporaryObject>(previous) : nullptr;
}

CPoint CDC::MoveTo(int x, int y) {
  POINT previous{0, 0};
  ::MoveToEx(m_hDC, x, y, &previous);
  return CPoint(previous.x, previous.y);
}

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }

BOOL CDC::TextOut(int x, int y, const CString& text) { return ::TextOutA(m_hDC, x, y, text, text.GetLength()); }

BOOL CDC::Rectangle(LPCRECT rect) { return ::Rectangle(m_hDC, rect->left, rect->top, rect->right, rect->bottom); }

BOOL CDC::Rectangle(int left, int top, int right, int bottom) { return ::Rectangle(m_hDC, left, top, right, bottom); }

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
