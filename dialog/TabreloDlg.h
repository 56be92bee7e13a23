// The main dialog "Graphics": DRAW reads A1:E21 of the workbook through the
// spreadsheet application and paints one outlined rectangle per complete
// row; Configure Excel opens the workbook for editing. While an automation
// client holds the program's proxy, closing only hides the dialog.
#pragma once

#include "platform/afx/ole_variant.h"
#include "platform/afx/wnd.h"

class CTabreloDlgAutoProxy;

class CTabreloDlg : public CDialog {
  DECLARE_DYNAMIC(CTabreloDlg)
  friend class CTabreloDlgAutoProxy;

 public:
  explicit CTabreloDlg(CWnd* pParent = nullptr);
  ~CTabreloDlg() override;

  enum { IDD = 102 };

  // The fields that DRAW and the automation proxy share with the dialog.
  CTabreloDlgAutoProxy* m_pProxy;
  HICON m_hDlgIcon;
  int m_nCellCount;  // numbers accepted so far in the row under examination
  int m_nOriginX;    // the graph's origin, hundredths of a pixel
  int m_nOriginY;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL CanExit();

  // DRAW's stages: the scan of the value grid, and the drawing of one
  // complete row from its four numbers (columns B to E).
  void ScanRows(COleSafeArray& saGrid);
  void DrawRow(const int nValues[4]);

  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnClose();
  void OnDraw();
  void OnConfigureExcel();

  DECLARE_MESSAGE_MAP()
};
