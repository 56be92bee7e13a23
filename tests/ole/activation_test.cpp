// Activation of a real local server process (ole_test_server), registered
// in a private XDG_DATA_HOME.
#include "platform/ole/activation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "connection_pair.h"
#include "platform/ole/call_error.h"
#include "platform/ole/local_server.h"
#include "platform/ole/registry.h"
#include "platform/ole/runtime.h"
#include "platform/ole/server.h"
#include "platform/ole/waiting.h"
#include "platform/ole/wire/dump.h"
#include "temp_data_home.h"
#include "variants.h"
#include "watchdog.h"

namespace {

using namespace ole_test;

// This is the test server's path from the build. Every command line registered below starts it
// with a mode word.
const std::string kServer = OLE_TEST_SERVER_PATH;

std::size_t OpenFdCount() {
  std::size_t n = 0;
  // The iterator's own descriptor is counted too; it is the same in both counts, so the comparison
  // in TearDown still holds.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

bool HasChildren() {
  int status;
  // The answer is false only when there is no child at all. A child that has already exited
  // counts, and this call collects it.
  return !(::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
}

// Waits, within the watchdog's patience, for every started server to be
// collected.
void WaitForServersToBeReaped() {
  while (ole::ReapExitedServers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    // The count is taken after OleInitialize, so descriptors that it opens belong to the baseline.
    fds_ = OpenFdCount();
  }
  void TearDown() override {
    // Servers are collected first, so their connections and descriptors are gone before the counts
    // are checked; OleUninitialize comes last.
    WaitForServersToBeReaped();
    EXPECT_FALSE(HasChildren());
    EXPECT_EQ(ole::OpenConnectionCount(), 0u);
    EXPECT_EQ(OpenFdCount(), fds_);
    OleUninitialize();
  }

  void Register(const std::string& commandLine) {
    ASSERT_EQ(ole::registry::WriteClass({kTestClsid, kTestProgId, commandLine}), S_OK);
  }
  // For "normal" this gives "\"<server path>\" normal"; the quotes keep a path with spaces whole.
  std::string Quoted(const std::string& mode) { return "\"" + kServer + "\" " + mode; }

  // What CreateDispatch does.
  HRESULT CreateDispatch(IDispatch** dispatch) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(kTestProgId, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(dispatch));
  }

  Watchdog watchdog_{std::chrono::seconds(100)};
  TempDataHome home_;
  std::size_t fds_ = 0;
};

TEST_F(ActivationTest, CreateDispatchStartsTheServerAndCallsCross) {
  Register(Quoted("normal"));
  IDispatch* app = nullptr;
  ASSERT_EQ(CreateDispatch(&app), S_OK) << ole::LastActivationError();
  EXPECT_EQ(ole::LastActivationError(), "");
  EXPECT_EQ(ole::OpenConnectionCount(), 1u);

  // LPOLESTR takes a char array here, so the name is passed as plain char text.
  char echo[] = "Echo";
  LPOLESTR names[] = {echo};
  DISPID id = 0;
  ASSERT_EQ(app->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, kEcho);

  // The echo is compared through its dump text, so the types, the values and the array's shape
  // must all come back unchanged.
  VARIANT grid = Array({{2, 1}, {2, 1}}, {R8(1), Bstr("two"), Bool(true), Null()});
  std::string sent = ole::wire::DumpValue(grid);
  VARIANT result;
  ASSERT_EQ(Call(app, kEcho, {grid}, &result), S_OK);
  EXPECT_EQ(ole::wire::DumpValue(result), sent);
  VariantClear(&result);

  // kPid answers the server's pid. A pid that differs from ours and that kill(…, 0) accepts shows
  // that a separate, living process answered.
  ASSERT_EQ(Call(app, kPid, {}, &result), S_OK);
  pid_t server = result.lVal;
  EXPECT_NE(server, ::getpid());
  EXPECT_EQ(::kill(server, 0), 0);

  app->Release();
  // Releasing the last reference closes the connection at once, before any waiting.
  EXPECT_EQ(ole::OpenConnectionCount(), 0u);
  WaitForServersToBeReaped();
  EXPECT_NE(::kill(server, 0), 0);  // it exited and was collected
}

TEST_F(ActivationTest, UnknownFirstThenDispatch) {
  Register(Quoted("normal"));
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  VARIANT result;
  ASSERT_EQ(Call(dispatch, kEcho, {I4(11)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 11);
  dispatch->Release();
  unknown->Release();
}

TEST_F(ActivationTest, OtherInterfacesFailWithoutStartingAnything) {
  Register(Quoted("normal"));
  void* p = nullptr;
  // The interface is refused before anything is started, so no child exists afterwards.
  EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_FALSE(HasChildren());
}

TEST_F(ActivationTest, UnregisteredNamesAndClasses) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID("Nobody.Here", &clsid), CO_E_CLASSSTRING);
  EXPECT_NE(ole::LastActivationError().find("Nobody.Here"), std::string::npos);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_ALL, IID_IDispatch, &p), REGDB_E_CLASSNOTREG);
  EXPECT_NE(ole::LastActivationError().find(ole::registry::FilePath()), std::string::npos);
  // A later failure of another kind carries no reason of the earlier one.
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
  EXPECT_EQ(ole::LastActivationError(), "");
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_ALL, IID_IDispatch, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kOtherClsid, nullptr, CLSCTX_ALL, IID_IDispatch, nullptr), E_POINTER);
  EXPECT_EQ(ole::LastActivationError(), "");
}

struct FailureCase {
  const char* name;
  // The command line is built from the home folder at run time, because some cases need a path or
  // a file inside it.
  std::function<std::string(const std::string& home)> commandLine;
  HRESULT expected;
  std::string reason;  // part of LastActivationError()
};
// Test lists show the case by its name.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ActivationFailure : public ActivationTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ActivationFailure, FailsWithTheRightCodeAndSaysWhy) {
  const std::string commandLine = GetParam().commandLine(home_.Path());
  Register(commandLine);
  IDispatch* app = nullptr;
  ::testing::internal::CaptureStderr();
  HRESULT hr = CreateDispatch(&app);
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(hr, GetParam().expected) << ole::LastActivationError();
  EXPECT_EQ(app, nullptr);
  const std::string error = ole::LastActivationError();
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_NE(error.find(commandLine), std::string::npos) << error;
  // The same reason must also have been written to stderr.
  EXPECT_NE(stderrText.find(error), std::string::npos) << stderrText;
  // No process left behind, not even a zombie.
  EXPECT_FALSE(HasChildren());
}

std::string NotAProgram(const std::string& home) {
  std::string path = home + "/not-a-program";
  // The file is executable but has neither an interpreter line nor an executable format, so exec
  // fails with ENOEXEC, reported as "Exec format error".
  std::ofstream(path) << "neither a script nor an executable\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ActivationFailure,
    ::testing::Values(
        FailureCase{"ExitsAtOnce", [](const std::string&) { return "\"" + kServer + "\" exit"; },
                    CO_E_SERVER_EXEC_FAILURE, "exited with status 3"},
        FailureCase{"NeverPublishes", [](const std::string&) { return "\"" + kServer + "\" silent"; },
                    CO_E_SERVER_EXEC_FAILURE, "did not publish its classes"},
        FailureCase{"SendsGarbage", [](const std::string&) { return "\"" + kServer + "\" garbage"; },
                    CO_E_SERVER_EXEC_FAILURE, "bad message"},
        FailureCase{"PublishesAnotherClass", [](const std::string&) { return "\"" + kServer + "\" other-class"; },
                    CO_E_SERVER_EXEC_FAILURE, "did not publish class"},
        FailureCase{"RefusesToCreate", [](const std::string&) { return "\"" + kServer + "\" refuse"; }, E_OUTOFMEMORY,
                    "refused to create the object"},
        FailureCase{"ProgramMissing", [](const std::string& home) { return home + "/no/such/server normal"; },
                    CO_E_APPNOTFOUND, "No such file"},
        FailureCase{"NotAProgram", [](const std::string& home) { return NotAProgram(home); }, CO_E_SERVER_EXEC_FAILURE,
                    "Exec format error"},
        FailureCase{"RelativePath", [](const std::string&) { return std::string("ole_test_server normal"); },
                    CO_E_SERVER_EXEC_FAILURE, "absolute path"},
        FailureCase{"UnterminatedQuote", [](const std::string&) { return "\"" + kServer + " normal"; },
                    CO_E_SERVER_EXEC_FAILURE, "unterminated quote"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActivationTest, ServerKilledMidCallFailsTheCall) {
  Register(Quoted("normal"));
  IDispatch* app = nullptr;
  ASSERT_EQ(CreateDispatch(&app), S_OK) << ole::LastActivationError();
  VARIANT result;
  ASSERT_EQ(Call(app, kPid, {}, &result), S_OK);
  pid_t server = result.lVal;
  // The kill comes 300 ms into the kHang call, which is still waiting for its answer at that
  // point.
  std::thread killer([server] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(server, SIGKILL);
  });
  EXPECT_EQ(Call(app, kHang, {}, &result), RPC_E_DISCONNECTED);
  // The join makes sure the kill has happened before the next call is expected to find the
  // connection gone.
  killer.join();
  EXPECT_EQ(Call(app, kEcho, {I4(1)}, &result), RPC_E_DISCONNECTED);
  app->Release();
}

// Nobody waits on the call any more by the time the server is collected,
// so only stderr can say how it ended.
TEST_F(ActivationTest, ServerCrashingMidCallFailsTheCallAndStderrSaysHowItEnded) {
  Register(Quoted("normal"));
  IDispatch* app = nullptr;
  ASSERT_EQ(CreateDispatch(&app), S_OK) << ole::LastActivationError();
  VARIANT result;
  ASSERT_EQ(Call(app, kPid, {}, &result), S_OK);
  const pid_t server = result.lVal;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Call(app, kCrash, {}, &result), RPC_E_DISCONNECTED);
  app->Release();
  // stderr is captured until the server has been collected, because that collection is when its
  // end is reported.
  WaitForServersToBeReaped();
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(stderrText.find("the server \"" + std::string(kTestProgId) + "\" (pid " + std::to_string(server) +
                            ") was killed by signal 9"),
            std::string::npos)
      << stderrText;
}

// Collects `pid` (a child of ours) within a few seconds; answers how it
// ended, or -1 when it is still running (it is then killed).
int CollectWithin(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Polls every 10 ms. On timeout the process is killed and collected with a blocking wait, so
    // no zombie is left either way.
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// The server forks, the parent exits, and the grandchild holds the
// connection without publishing: the start-up timeout must end it too.
TEST_F(ActivationTest, AServerThatForksAndNeverPublishesLeavesNothingBehind) {
  // Without this, the orphaned grandchild would go to init and this process could not collect it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the orphan becomes ours, so we can see it go
  const std::string pidFile = home_.Path() + "/grandchild.pid";
  // The pid file's path is quoted, so a home path with spaces stays one argument.
  Register(Quoted("fork-silent \"" + pidFile + "\""));
  IDispatch* app = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CreateDispatch(&app), CO_E_SERVER_EXEC_FAILURE);
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(ole::LastActivationError().find("did not publish its classes"), std::string::npos)
      << ole::LastActivationError();
  std::ifstream file(pidFile);
  pid_t grandchild = 0;
  ASSERT_TRUE(file >> grandchild) << "the grandchild never started";
  // Three seconds are given for the grandchild to be gone. If it is still running, CollectWithin
  // kills it and answers -1, and that fails the check below.
  int status = CollectWithin(grandchild, std::chrono::seconds(3));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the grandchild outlived the start-up timeout";
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

// A server that stops answering (here: stopped with SIGSTOP) fails the call
// once the deadline passes, and is ended; meanwhile the window system's
// registration is served.
TEST_F(ActivationTest, AStoppedServerTimesOutIsEndedAndTheWindowIsServedMeanwhile) {
  ASSERT_EQ(::setenv("TABRELO_CALL_TIMEOUT_MS", "400", 1), 0);
  Register(Quoted("normal"));
  IDispatch* app = nullptr;
  ASSERT_EQ(CreateDispatch(&app), S_OK) << ole::LastActivationError();
  VARIANT result;
  ASSERT_EQ(Call(app, kPid, {}, &result), S_OK);
  const pid_t server = result.lVal;

  // The window system's connection, stood in for by a pipe that gets a
  // byte in the middle of the wait.
  int window[2];
  // The read end is non-blocking, so the drain loop stops when the pipe is empty instead of
  // blocking the wait.
  ASSERT_EQ(::pipe2(window, O_NONBLOCK | O_CLOEXEC), 0);
  int served = 0;
  ole::SetServedWhileWaiting({window[0], [&] {
                                char byte;
                                while (::read(window[0], &byte, 1) == 1) ++served;
                              }});
  // The byte arrives at 150 ms, inside the 400 ms wait, so the wait must serve it before timing
  // out.
  std::thread expose([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(::write(window[1], "x", 1), 1);
  });

  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Call(app, kEcho, {I4(1)}, &result), RPC_E_TIMEOUT);
  ::testing::internal::GetCapturedStderr();
  expose.join();
  // One byte was written, so the callback must have been run and must have read it exactly once.
  EXPECT_EQ(served, 1);
  EXPECT_EQ(ole::LastCallError(),
            "\"" + std::string(kTestProgId) + "\" did not answer DISPID 0x00000001 within 400 ms; its processes were ended");
  EXPECT_NE(::kill(server, 0), 0) << "the stopped server is still there";
  // Once the server has been ended, its connection is gone for every later call.
  EXPECT_EQ(Call(app, kEcho, {I4(1)}, &result), RPC_E_DISCONNECTED);
  app->Release();

  // The callback is cleared before the pipe is closed, so no later wait polls a closed descriptor.
  ole::SetServedWhileWaiting({});
  ::close(window[0]);
  ::close(window[1]);
  ::unsetenv("TABRELO_CALL_TIMEOUT_MS");
}

// The client runs in a child process and goes away one way or another;
// the server must notice and exit. As a subreaper, this process inherits
// the orphaned server and can see it exit.
enum class ClientEnd { Killed, ExitsHoldingTheObject, ReleasesTheObject };

class ClientGoingAway : public ActivationTest, public ::testing::WithParamInterface<ClientEnd> {};

TEST_P(ClientGoingAway, MakesTheServerExit) {
  Register(Quoted("normal"));
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The child activates the server itself, so the server is the child's child, not ours.
  pid_t client = ::fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    ::close(report[0]);
    IDispatch* app = nullptr;
    if (FAILED(CreateDispatch(&app))) ::_exit(1);
    VARIANT result;
    if (FAILED(Call(app, kPid, {}, &result))) ::_exit(2);
    pid_t server = result.lVal;
    // The pid goes through the pipe because the parent cannot call into the child's object.
    if (::write(report[1], &server, sizeof server) != sizeof server) ::_exit(3);
    if (GetParam() == ClientEnd::Killed)
      for (;;) ::pause();
    if (GetParam() == ClientEnd::ReleasesTheObject) app->Release();
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t server = 0;
  ASSERT_EQ(::read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  ::close(report[0]);
  if (GetParam() == ClientEnd::Killed) ::kill(client, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(client, &status, 0), client);
  // The server is ours now (or already was collected by its client).
  if (::waitpid(server, &status, 0) == server) {
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    EXPECT_EQ(errno, ECHILD);
    EXPECT_NE(::kill(server, 0), 0);
  }
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClientGoingAway,
                         ::testing::Values(ClientEnd::Killed, ClientEnd::ExitsHoldingTheObject,
                                           ClientEnd::ReleasesTheObject),
                         [](const auto& info) {
                           switch (info.param) {
                             case ClientEnd::Killed:
                               return std::string("Killed");
                             case ClientEnd::ExitsHoldingTheObject:
                               return std::string("ExitsHoldingTheObject");
                             case ClientEnd::ReleasesTheObject:
                               return std::string("ReleasesTheObject");
                           }
                           return std::string();
                         });

TEST_F(ActivationTest, TwoHundredActivationsLeaveNothingBehind) {
  Register(Quoted("normal"));
  // Each pass activates, calls and releases. Any descriptor, connection or child left behind by a
  // pass adds up, and TearDown's checks catch it.
  for (int i = 0; i < 200; ++i) {
    IDispatch* app = nullptr;
    ASSERT_EQ(CreateDispatch(&app), S_OK) << i << ": " << ole::LastActivationError();
    VARIANT result;
    ASSERT_EQ(Call(app, kEcho, {I4(i)}, &result), S_OK);
    ASSERT_EQ(result.lVal, i);
    app->Release();
  }
  // TearDown checks: no child, no connection, no extra descriptor.
}

}  // namespace
