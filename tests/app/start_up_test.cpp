// Start-up in its three modes, the failed start of the object runtime, and
// the dialog's own behaviour once it runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ole/activation.h"
#include "platform/ole/guid.h"
#include "platform/ole/registry.h"
#include "platform/win/loop.h"
#include "tests/app/app_test_support.h"

namespace {

using testing_support::AppTest;
using Op = win::DrawCall::Op;

// Closes whichever dialog InitInstance made the main window, which ends its modal loop.
void CloseMainWindow() { ::SendMessage(theApp.m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0); }

// True when the registry maps the ProgID to a CLSID.
bool RegistryNames(const char* progId, CLSID* clsid) { return SUCCEEDED(ole::registry::FindProgId(progId, clsid)); }

TEST_F(AppTest, AnOrdinaryStartRewritesTheRegistryAndRegistersNothing) {
  // Starts at 99 so that a callback that never ran cannot pass as 0.
  std::size_t runningWhileUp = 99;
  BOOL answer = RunInitInstance("", [&] {
    runningWhileUp = ole::RunningClassCount();
    CloseMainWindow();
  });
  // Even an ordinary run answers FALSE once the dialog has ended.
  EXPECT_EQ(answer, FALSE);
  EXPECT_EQ(runningWhileUp, 0u);
  CLSID clsid;
  ASSERT_TRUE(RegistryNames("Tabrelo.Application", &clsid));
  EXPECT_EQ(GuidToString(clsid), "{B8FC76EC-0261-4AFE-9C32-07041438AEF2}");
  ole::registry::ClassEntry entry;
  ASSERT_TRUE(SUCCEEDED(ole::registry::FindClass(clsid, &entry)));
  EXPECT_EQ(entry.progId, "Tabrelo.Application");
  // The local server entry is the program's absolute path followed by /Automation, so an
  // activation by a client starts it in server mode.
  EXPECT_NE(entry.localServer32.find(" /Automation"), std::string::npos) << entry.localServer32;
  EXPECT_EQ(entry.localServer32.front(), '/') << "an absolute path: " << entry.localServer32;
}

TEST_F(AppTest, AServerStartRegistersAsRunningAndWritesNothing) {
  // Both switch spellings are accepted, and /automation shows that the match ignores case.
  for (const char* commandLine : {"/Automation", "-Embedding", "/automation"}) {
    SCOPED_TRACE(commandLine);
    std::size_t runningWhileUp = 0;
    RunInitInstance(commandLine, [&] {
      runningWhileUp = ole::RunningClassCount();
      CloseMainWindow();
    });
    EXPECT_EQ(runningWhileUp, 1u);
    CLSID clsid;
    // A server start leaves the registry untouched, so the ProgID is not found.
    EXPECT_FALSE(RegistryNames("Tabrelo.Application", &clsid));
    // TearDown revokes only once per test, so each round revokes its own registration before the
    // next start.
    COleObjectFactory::RevokeAll();
  }
}

// The data folder is a link to a folder that is missing, so the runtime
// cannot start; while the box is up the folder appears, so a registry write
// from then on would land in it.
TEST_F(AppTest, AFailedRuntimeStartShowsOnlyTheBoxAndEnds) {
  const std::filesystem::path target = dataHome + "/linked-data";
  // The link points at a folder not yet created; the box handler creates it, so any write after
  // the failure would show up there.
  std::filesystem::create_directory_symlink(target, dataHome + "/tabrelo");
  backend.answerBox = [&](const win::headless::MessageBoxCall&) {
    std::filesystem::create_directory(target);
    return IDOK;
  };
  BOOL answer = RunInitInstance("", nullptr);
  EXPECT_EQ(answer, FALSE);
  ASSERT_EQ(backend.boxes.size(), 1u);
  EXPECT_EQ(backend.boxes[0].text, "Could not initialize COM dll");
  EXPECT_EQ(backend.boxes[0].type, MB_OK);
  EXPECT_TRUE(backend.calls.empty()) << "no dialog was painted or created";
  EXPECT_EQ(ole::RunningClassCount(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(target)) << "nothing was written to the registry";
}

TEST_F(AppTest, InitDialogSetsBothIconsAndTheCounter) {
  RunInitInstance("", [&] {
    HWND hwnd = theApp.m_pMainWnd->m_hWnd;
    EXPECT_NE(hwnd->bigIcon, nullptr);
    EXPECT_EQ(hwnd->bigIcon, hwnd->smallIcon);
    EXPECT_EQ(hwnd->bigIcon, MainDialog()->m_hDlgIcon);
    // Set to 3 so that the repeated WM_INITDIALOG is seen to reset the counter to 0.
    MainDialog()->m_nCellCount = 3;
    ::SendMessage(hwnd, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(MainDialog()->m_nCellCount, 0);
    EXPECT_EQ(hwnd->width, 630);
    EXPECT_EQ(hwnd->height, 505);
    EXPECT_EQ(hwnd->title, "Graphics");
    EXPECT_TRUE(hwnd->visible);
    // WM_QUERYDRAGICON answers with the dialog's icon handle as the LRESULT.
    EXPECT_EQ(::SendMessage(hwnd, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(MainDialog()->m_hDlgIcon));
    CloseMainWindow();
  });
}

TEST_F(AppTest, MinimisedPaintCentresTheIconAfterErasing) {
  struct Case {
    int width, height;
    int x, y;
  };
  RunInitInstance("", [&] {
    HWND hwnd = theApp.m_pMainWnd->m_hWnd;
    // The expected points fit (size - 32 + 1) / 2 with division truncating toward zero: 100 gives
    // 69 / 2 = 34, 32 gives 0, 0 gives -31 / 2 = -15, and 160 by 60 gives 64 and 14.
    for (Case c : {Case{100, 100, 34, 34}, Case{32, 32, 0, 0}, Case{0, 0, -15, -15}, Case{160, 60, 64, 14}}) {
      backend.calls.clear();
      hwnd->iconic = true;
      hwnd->width = c.width;
      hwnd->height = c.height;
      ::SendMessage(hwnd, WM_PAINT, 0, 0);
      std::vector<Op> ops;
      for (const auto& call : backend.calls) ops.push_back(call.op);
      // The erase must come after BeginPaint and before DrawIcon, and on the same DC as
      // BeginPaint.
      ASSERT_EQ(ops, (std::vector<Op>{Op::BeginPaint, Op::EraseBackground, Op::DrawIcon, Op::EndPaint}));
      EXPECT_EQ(backend.calls[2].to.x, c.x) << c.width << " x " << c.height;
      EXPECT_EQ(backend.calls[2].to.y, c.y) << c.width << " x " << c.height;
      EXPECT_EQ(backend.calls[1].dc, backend.calls[0].dc) << "erased on the paint DC";
    }
    hwnd->iconic = false;
    backend.calls.clear();
    ::SendMessage(hwnd, WM_PAINT, 0, 0);
    // Once the window is no longer iconic, no icon is drawn.
    EXPECT_TRUE(backend.CallsOf(Op::DrawIcon).empty()) << "restored: the default painting alone";
    CloseMainWindow();
  });
}

// The dialog leaves help to the application, whose one entry is the class
// library's help handler.
TEST_F(AppTest, AHelpCommandFromTheDialogReachesTheApplicationsHelp) {
  RunInitInstance("", [&] {
    CCmdTarget* dialog = theApp.m_pMainWnd;
    // ID_HELP is handled; the next id is not, so OnCmdMsg answers FALSE for it.
    EXPECT_TRUE(dialog->OnCmdMsg(ID_HELP, 0));
    EXPECT_FALSE(dialog->OnCmdMsg(ID_HELP + 1, 0)) << "a command nobody handles";
    CloseMainWindow();
  });
}

// Return presses DRAW (the default button), never OK; with no spreadsheet
// registered the class library reports the failure and the dialog stays.
TEST_F(AppTest, ReturnRunsDrawAndAFailedDrawLeavesTheDialogUp) {
  bool stillUp = false;
  RunInitInstance("", [&] {
    // Return runs DRAW; with no spreadsheet registered, the failure goes to a box and the dialog
    // keeps running.
    win::DialogKey(theApp.m_pMainWnd->m_hWnd, win::Key::Return);
    stillUp = !theApp.m_pMainWnd->m_hWnd->ended;
    CloseMainWindow();
  });
  EXPECT_TRUE(stillUp);
  ASSERT_EQ(backend.boxes.size(), 1u);
  // The box names the ProgID that could not be started.
  EXPECT_NE(backend.boxes[0].text.find("Excel.Application"), std::string::npos) << backend.boxes[0].text;
}

TEST_F(AppTest, CloseOkAndCancelEndTheDialogWithNoProxy) {
  struct Case {
    const char* what;
    std::function<void(HWND)> send;
    std::intptr_t result;
  };
  // The close box and Escape end with IDCANCEL and OK with IDOK; with no proxy, none of them hides
  // the dialog first.
  const Case cases[] = {
      {"close box", [](HWND h) { ::SendMessage(h, WM_CLOSE, 0, 0); }, IDCANCEL},
      {"Escape", [](HWND h) { win::DialogKey(h, win::Key::Escape); }, IDCANCEL},
      {"IDOK", [](HWND h) { ::SendMessage(h, WM_COMMAND, IDOK, 0); }, IDOK},
  };
  for (const auto& c : cases) {
    std::intptr_t result = 0;
    bool hidden = false;
    RunInitInstance("", [&] {
      HWND hwnd = theApp.m_pMainWnd->m_hWnd;
      c.send(hwnd);
      // Read inside the loop, while the window still holds this run's state.
      hidden = !hwnd->visible;
      result = hwnd->result;
      EXPECT_TRUE(hwnd->ended) << c.what;
    });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_FALSE(hidden) << c.what << ": ended, never hidden";
  }
}

}  // namespace
