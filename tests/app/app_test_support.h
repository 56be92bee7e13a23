// The application object on the headless window system, with a data
// folder of its own for every test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/DlgProxy.h"
#include "app/Tabrelo.h"
#include "dialog/TabreloDlg.h"
#include "platform/win/headless/headless.h"
#include "resources/resources.h"

namespace testing_support {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resources::RegisterAll();
    char pattern[] = "/tmp/tabrelo-app-test-XXXXXX";
    dataHome = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  }
  void TearDown() override {
    COleObjectFactory::RevokeAll();
    theApp.m_pMainWnd = nullptr;
    std::filesystem::remove_all(dataHome);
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
  std::string dataHome;
};

}  // namespace testing_support
