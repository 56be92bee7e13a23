// Drawing one complete row: the two labelled axes from the origin, and the
// row's rectangle. B is the width, C the height, D the top edge and E the
// centre's offset from the origin, all in hundredths of a pixel.
#include <cstdint>

#include "dialog/TabreloDlg.h"
#include "platform/crt/truncate.h"

namespace {
constexpr int kScale = 100;  // hundredths of a pixel per pixel
constexpr double kHalf = 0.5;
constexpr double kAxisFactor = 1.5;
constexpr double kSlantFactor = -0.8;
constexpr COLORREF kAxisColour = RGB(200, 150, 100);
constexpr COLORREF kRectangleColour = RGB(100, 0, 200);

// 32-bit sums wrap as the processor's do; the cells' values are not bounded.
int Add(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
}  // namespace

void CTabreloDlg::DrawRow(const int nValues[4]) {
  const int nWidth = nValues[0];
  const int nHeight = nValues[1];
  const int nTopEdge = nValues[2];
  const int nCentreOffset = nValues[3];

  // The sums come before any division, so each edge is truncated twice.
  int nTop = nTopEdge;
  int nBottom = Add(nTopEdge, nHeight);
  const double dCentre = static_cast<double>(Add(m_nOriginX, nCentreOffset));
  int nLeft = TruncateToInt(dCentre - static_cast<double>(nWidth) * kHalf);
  int nRight = TruncateToInt(dCentre + static_cast<double>(nWidth) * kHalf);

  CDC* pAxisDC = GetDC();
  if (pAxisDC == nullptr) return;
  CPen penAxis;
  penAxis.CreatePen(PS_SOLID, 1, kAxisColour);
  CPen* pOldAxisPen = pAxisDC->SelectObject(&penAxis);
  pAxisDC->SelectStockObject(NULL_BRUSH);

  CDC* pRectDC = GetDC();
  if (pRectDC == nullptr) {
    if (pOldAxisPen != nullptr) pAxisDC->SelectObject(pOldAxisPen);
    ReleaseDC(pAxisDC);
    return;
  }
  CPen penRect;
  penRect.CreatePen(PS_SOLID, 1, kRectangleColour);
  CPen* pOldRectPen = pRectDC->SelectObject(&penRect);
  pRectDC->SelectStockObject(NULL_BRUSH);

  const int x0 = m_nOriginX / kScale;
  const int y0 = m_nOriginY / kScale;
  nTop /= kScale;
  nBottom /= kScale;
  nLeft /= kScale;
  nRight /= kScale;

  const CPoint ptXEnd(TruncateToInt(static_cast<double>(x0) + static_cast<double>(x0) * kAxisFactor), y0);
  const CPoint ptZEnd(TruncateToInt(static_cast<double>(x0) + static_cast<double>(x0) * kSlantFactor),
                      TruncateToInt(static_cast<double>(y0) + static_cast<double>(y0) * kAxisFactor));

  pAxisDC->MoveTo(x0, y0);
  pAxisDC->LineTo(ptXEnd);
  pAxisDC->TextOut(ptXEnd.x, ptXEnd.y, CString("X Axes"));
  pAxisDC->MoveTo(x0, y0);
  pAxisDC->LineTo(ptZEnd);
  pAxisDC->TextOut(ptZEnd.x, ptZEnd.y, CString("Z Axes"));

  pRectDC->Rectangle(CRect(nLeft, nTop, nRight, nBottom));

  if (pOldAxisPen != nullptr) pAxisDC->SelectObject(pOldAxisPen);
  if (pOldRectPen != nullptr) pRectDC->SelectObject(pOldRectPen);
  ReleaseDC(pAxisDC);
  ReleaseDC(pRectDC);
  // The pens go as the row ends: the rectangle pen first, then the axis pen.
}
