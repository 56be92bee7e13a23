// Handing the workbook to the desktop's editor: finding xdg-open on PATH,
// and what putting Visible = TRUE answers for each way xdg-open can go.
#include "spreadsheet/server/desktop_editor.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/ole/bstr.h"
#include "spreadsheet/server/application.h"
#include "spreadsheet/server/session.h"
#include "test_env.h"

namespace spreadsheet {
namespace {

using spreadsheet_test::ReadFile;
using spreadsheet_test::ScopedEnv;
using spreadsheet_test::TempFolder;
using spreadsheet_test::WriteFile;

TEST(DesktopEditor, FindsTheFirstExecutableOnPath) {
  TempFolder temp;
  const std::string plain = temp.path() + "/plain", runnable = temp.path() + "/runnable",
                    other = temp.path() + "/other", folder = temp.path() + "/folder";
  WriteFile(plain + "/xdg-open", "#!/bin/sh\n", 0644);
  WriteFile(runnable + "/xdg-open", "#!/bin/sh\n", 0755);
  WriteFile(other + "/xdg-open", "#!/bin/sh\n", 0755);
  std::filesystem::create_directories(folder + "/xdg-open");
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> found;
  } cases[] = {
      {"the only one", runnable, runnable + "/xdg-open"},
      {"the first of two", other + ":" + runnable, other + "/xdg-open"},
      {"not executable: skipped", plain + ":" + runnable, runnable + "/xdg-open"},
      {"a folder: skipped", folder + ":" + other, other + "/xdg-open"},
      {"missing folders and empty entries", temp.path() + "/none::" + runnable, runnable + "/xdg-open"},
      {"nowhere", plain + ":" + folder, std::nullopt},
      {"empty PATH", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv path("PATH", c.path);
    EXPECT_EQ(FindOnPath("xdg-open"), c.found);
  }
}

// What the put answered: its status and the exception's description.
struct PutAnswer {
  HRESULT status;
  std::string description;
};

// Opens C:\GraphicsTest.xls in a session of its own and puts its
// application's Visible = TRUE.
PutAnswer PutVisibleTrue() {
  Lifetime lifetime;
  auto session = std::make_shared<Session>(lifetime);
  session->Open("C:\\GraphicsTest.xls");
  auto* application = new Application(session);
  VARIANT value{};
  value.vt = VT_BOOL;
  value.boolVal = VARIANT_TRUE;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  EXCEPINFO info{};
  HRESULT status = application->Invoke(0x22E, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, &info, nullptr);
  application->Release();
  PutAnswer answer{status, info.bstrDescription ? info.bstrDescription : ""};
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  return answer;
}

// A process we may signal that is not a zombie.
bool Alive(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

TEST(DesktopEditor, PuttingVisibleReportsHowXdgOpenWent) {
  TempFolder temp;
  ScopedEnv dataHome("XDG_DATA_HOME", temp.path() + "/data");
  const std::string local = temp.path() + "/data/tabrelo/drive_c/GraphicsTest.xls";
  WriteFile(local, ReadFile(TABRELO_WORKBOOK_FIXTURES "/xlwt_values.xls"));
  const std::string bin = temp.path() + "/bin", empty = temp.path() + "/empty", pidFile = temp.path() + "/pid";
  std::filesystem::create_directories(empty);
  const std::string xdgOpen = bin + "/xdg-open";
  const std::string failedHeader = xdgOpen + " could not open " + local + " (exit status ";
  const std::string line(49, 'x');
  std::string first1000;  // what the chatty stand-in writes first, 50 bytes a line
  for (int i = 0; i < 20; ++i) first1000 += line + "\n";

  struct Case {
    const char* name;
    std::string path;
    std::string script;  // the stand-in xdg-open, when there is one
    std::string description;  // empty: the put succeeds
  } cases[] = {
      {"missing from PATH", empty, "",
       "xdg-open was not found on PATH; install xdg-utils (apt-get install xdg-utils) to edit the workbook"},
      {"exits 3 with a message", bin,
       "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
       failedHeader + "3):\nxdg-open: no method available for opening '" + local + "'"},
      {"exits 4 without a word", bin, "exit 4\n", failedHeader + "4)"},
      {"says too much: quoted in part", bin,
       "i=0\nwhile [ $i -lt 2000 ]; do echo " + line + "; i=$((i+1)); done\nexit 1\n",
       failedHeader + "1):\n" + first1000 + "..."},
      {"hands over and exits 0", bin, "echo opened\nexit 0\n", ""},
      {"still running after the grace period", bin, "echo $$ > '" + pidFile + "'\nexec /bin/sleep 60\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(bin);
    std::filesystem::remove(pidFile);
    if (!c.script.empty()) WriteFile(xdgOpen, "#!/bin/sh\n" + c.script, 0755);
    ScopedEnv path("PATH", c.path);

    PutAnswer answer = PutVisibleTrue();
    EXPECT_EQ(answer.status, c.description.empty() ? S_OK : DISP_E_EXCEPTION);
    EXPECT_EQ(answer.description, c.description);
    // Nothing is left for this process to reap, whatever xdg-open did.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    std::string started = ReadFile(pidFile);
    if (!started.empty()) {
      // The one still running runs on, in a session of its own.
      pid_t pid = std::stoi(started);
      EXPECT_TRUE(Alive(pid));
      EXPECT_EQ(::getsid(pid), pid);
      ::kill(pid, SIGKILL);
    }
  }
}

// A process may start with SIGCHLD ignored, handed on through exec by
// whatever started it; children then vanish unwaited-for, and how xdg-open
// ended must still be known.
TEST(DesktopEditor, AnIgnoredSigchldDoesNotHideHowXdgOpenEnded) {
  TempFolder temp;
  ScopedEnv dataHome("XDG_DATA_HOME", temp.path() + "/data");
  const std::string local = temp.path() + "/data/tabrelo/drive_c/GraphicsTest.xls";
  WriteFile(local, ReadFile(TABRELO_WORKBOOK_FIXTURES "/xlwt_values.xls"));
  const std::string xdgOpen = temp.path() + "/bin/xdg-open";
  WriteFile(xdgOpen, "#!/bin/sh\nexit 3\n", 0755);
  ScopedEnv path("PATH", temp.path() + "/bin");

  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  PutAnswer answer = PutVisibleTrue();
  ::sigaction(SIGCHLD, &previous, nullptr);

  EXPECT_EQ(answer.status, DISP_E_EXCEPTION);
  EXPECT_EQ(answer.description, xdgOpen + " could not open " + local + " (exit status 3)");
}

}  // namespace
}  // namespace spreadsheet
