// The application object on the headless window system, with a data
// folder of its own for every test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/DlgProxy.h"
#include "app/Tabrelo.h"
#include "dialog/TabreloDlg.h"
#include "platform/win/headless/headless.h"
#include "resources/resources.h"
#include "tests/ole/temp_data_home.h"

namespace testing_support {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { resources::RegisterAll(); }
  void TearDown() override {
    COleObjectFactory::RevokeAll();
    theApp.m_pMainWnd = nullptr;
  }
  // Runs InitInstance with the given command line; `whileRunning` runs as
  // the dialog's loop first waits, and must end the dialog.
  BOOL RunInitInstance(const char* commandLine, std::function<void()> whileRunning) {
    theApp.m_lpCmdLine = commandLine;
    if (whileRunning) backend.script.push_back(std::move(whileRunning));
    BOOL answer = theApp.InitInstance();
    EXPECT_EQ(theApp.m_pMainWnd, nullptr) << "InitInstance leaves no pointer to its ended dialog";
    return answer;
  }
  CTabreloDlg* MainDialog() { return static_cast<CTabreloDlg*>(theApp.m_pMainWnd); }

  win::headless::HeadlessBackend& backend = win::headless::Install();
  ole_test::TempDataHome dataHomeFolder;
  const std::string dataHome = dataHomeFolder.Path();
};

}  // namespace testing_support
