// A CTabreloDlg on the headless window system, with its protected members
// reachable from tests.
#pragma once

#include <gtest/gtest.h>

#include "dialog/TabreloDlg.h"
#include "platform/afx/app.h"
#include "platform/afx/exceptions.h"
#include "platform/win/headless/headless.h"
#include "platform/win/loop.h"
#include "resources/resources.h"
#include "tests/support/headless_dialog.h"

namespace testing_support {

class TestableDlg : public CTabreloDlg {
 public:
  using CTabreloDlg::CanExit;
  using CTabreloDlg::DrawRow;
  using CTabreloDlg::OnCancel;
  using CTabreloDlg::OnClose;
  using CTabreloDlg::OnConfigureExcel;
  using CTabreloDlg::OnDraw;
  using CTabreloDlg::OnInitDialog;
  using CTabreloDlg::OnOK;
  using CTabreloDlg::OnPaint;
  using CTabreloDlg::OnQueryDragIcon;
  using CTabreloDlg::ScanRows;

  // Gives the dialog a window of the template's client size, without
  // running it modally.
  void AttachTestWindow() { AttachHeadlessWindow(*this); }
};

// Every test gets a fresh headless backend and the program's resources;
// the program's application object (linked in) loads the dialog's icon.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { resources::RegisterAll(); }
  win::headless::HeadlessBackend& backend = win::headless::Install();
};

// A dialog with a window and DRAW's origin, ready to scan value grids.
class ScanTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlg.AttachTestWindow();
    dlg.m_nOriginX = 10000;
    dlg.m_nOriginY = 10000;
  }
  void Scan(const VARIANT& grid) {
    COleSafeArray sa(grid);
    dlg.ScanRows(sa);
  }
  TestableDlg dlg;
};

}  // namespace testing_support
