// Tabrelo as an automation server: its registry entries, the program a
// client's creation starts, how that program closes while a client holds
// it and when the client lets go, and what its object answers.
#include <X11/keysym.h>
#include <signal.h>

#include <filesystem>

#include "platform/ole/guid.h"
#include "platform/ole/registry.h"
#include "tests/e2e/tabrelo_test.h"

namespace e2e {
namespace {

const CLSID kTabreloClsid = {0xB8FC76EC, 0x0261, 0x4AFE, {0x9C, 0x32, 0x07, 0x04, 0x14, 0x38, 0xAE, 0xF2}};
constexpr const char* kProgId = "Tabrelo.Application";

class AutomationServer : public TabreloTest {
 protected:
  // The user's first start writes the registry entries; then the user closes it.
  void RunOnceAsTheUser() {
    XWindow dialog = StartAndWaitForDialog();
    ASSERT_NE(dialog, 0u);
    screen_->CloseBox(dialog);
    ASSERT_TRUE(processes_.back()->WaitForExit()) << "the program did not end at its close box";
  }

  // Starts a client that creates the object; it says "holding" once it has it.
  Process& HoldingClient(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{kProgId};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return StartClient(arguments);
  }

  // The single program a client started; 0 if there is not exactly one.
  pid_t ServerProcess() {
    std::vector<pid_t> servers;
    WaitUntil([&] {
      servers = TabreloProcesses();
      return servers.size() == 1;
    });
    return servers.size() == 1 ? servers.front() : 0;
  }

  // A client that holds the object, and the program it started, its dialog shown.
  struct Held {
    Process* client = nullptr;
    pid_t server = 0;
    XWindow dialog = 0;
  };
  void HoldTheObject(Held* held) {
    held->client = &HoldingClient();
    ASSERT_EQ(held->client->ReadLine(), "holding");
    held->server = ServerProcess();
    ASSERT_NE(held->server, 0);
    held->dialog = WaitForDialog();
    ASSERT_NE(held->dialog, 0u);
  }

  static bool EndsWithin(pid_t pid, std::chrono::milliseconds limit = 15s) {
    return WaitUntil([&] { return !IsRunning(pid); }, limit);
  }
  // A program that should keep running: it must not end within a grace
  // period after the event that might have ended it.
  static bool KeepsRunning(pid_t pid) { return !EndsWithin(pid, 1500ms); }
};

TEST_F(AutomationServer, AnOrdinaryStartWritesTheRegistryEntries) {
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  CLSID clsid{};
  ASSERT_EQ(ole::registry::FindProgId(kProgId, &clsid), S_OK) << ReadFile(ole::registry::FilePath());
  EXPECT_EQ(GuidToString(clsid), GuidToString(kTabreloClsid));
  ole::registry::ClassEntry entry;
  ASSERT_EQ(ole::registry::FindClass(kTabreloClsid, &entry), S_OK);
  EXPECT_EQ(entry.progId, kProgId);
  EXPECT_EQ(entry.localServer32, std::filesystem::canonical(kTabreloProgram).string() + " /Automation");
}

TEST_F(AutomationServer, AnOrdinaryStartRewritesEntriesThatPointElsewhere) {
  ASSERT_EQ(ole::registry::WriteClass({kTabreloClsid, kProgId, "/nowhere/tabrelo /Automation"}), S_OK);
  XWindow dialog = StartAndWaitForDialog();
  ASSERT_NE(dialog, 0u);
  ole::registry::ClassEntry entry;
  ASSERT_EQ(ole::registry::FindClass(kTabreloClsid, &entry), S_OK);
  EXPECT_EQ(entry.localServer32, std::filesystem::canonical(kTabreloProgram).string() + " /Automation");
}

TEST_F(AutomationServer, AnOrdinaryStartServesNoClient) {
  // The user's program is running; a client's creation still starts a
  // program of its own.
  XWindow users = StartAndWaitForDialog();
  ASSERT_NE(users, 0u);
  Process& client = HoldingClient();
  ASSERT_EQ(client.ReadLine(), "holding");
  EXPECT_TRUE(WaitUntil([&] { return TabreloProcesses().size() == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Graphics").size() == 2; }));
}

TEST_F(AutomationServer, AClientStartsAProgramOfItsOwnThatShowsTheDialog) {
  RunOnceAsTheUser();
  Process& client = HoldingClient();
  ASSERT_EQ(client.ReadLine(), "holding");
  pid_t server = ServerProcess();
  ASSERT_NE(server, 0);
  std::string commandLine = ReadFile("/proc/" + std::to_string(server) + "/cmdline");
  EXPECT_NE(commandLine.find(std::string("/Automation")), std::string::npos) << commandLine;
  EXPECT_NE(WaitForDialog(), 0u) << "the started program shows no dialog";
}

TEST_F(AutomationServer, TwoClientsGetTwoPrograms) {
  RunOnceAsTheUser();
  Process& first = HoldingClient();
  ASSERT_EQ(first.ReadLine(), "holding");
  Process& second = HoldingClient();
  ASSERT_EQ(second.ReadLine(), "holding");
  EXPECT_TRUE(WaitUntil([&] { return TabreloProcesses().size() == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return screen_->ViewableWindowsTitled("Graphics").size() == 2; }));
}

// While a client holds the object, closing only hides the dialog; when
// the client lets go (releases the object, or dies), the hidden program
// ends by itself.
struct HiddenCase {
  const char* name;
  void (*close)(Screen&, XWindow);
  bool killClient;  // the client dies instead of releasing
};
void PrintTo(const HiddenCase& hidden, std::ostream* out) { *out << hidden.name; }

class WhileHeld : public AutomationServer, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(WhileHeld, ClosingHidesAndLettingGoEndsTheProgram) {
  RunOnceAsTheUser();
  Held held;
  ASSERT_NO_FATAL_FAILURE(HoldTheObject(&held));

  GetParam().close(*screen_, held.dialog);
  EXPECT_TRUE(WaitUntil([&] { return !screen_->Viewable(held.dialog); })) << "the dialog did not hide";
  EXPECT_TRUE(KeepsRunning(held.server)) << "the program ended while the client held it";
  EXPECT_TRUE(screen_->ViewableWindowsTitled("Graphics").empty());

  if (GetParam().killClient) {
    held.client->Kill(SIGKILL);
  } else {
    held.client->CloseStdin();
    EXPECT_EQ(held.client->ReadLine(), "released");
  }
  EXPECT_TRUE(held.client->WaitForExit());
  EXPECT_TRUE(EndsWithin(held.server)) << "the hidden program did not end when its client let go";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WhileHeld,
    ::testing::Values(HiddenCase{"CloseBoxThenRelease", [](Screen& s, XWindow w) { s.CloseBox(w); }, false},
                      HiddenCase{"EscapeThenRelease",
                                 [](Screen& s, XWindow w) {
                                   s.Focus(w);
                                   s.Key(XK_Escape);
                                 },
                                 false},
                      HiddenCase{"CloseBoxThenClientKilled", [](Screen& s, XWindow w) { s.CloseBox(w); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutomationServer, ReleasedWhileShownTheDialogStaysUntilTheUserClosesIt) {
  RunOnceAsTheUser();
  Held held;
  ASSERT_NO_FATAL_FAILURE(HoldTheObject(&held));

  held.client->CloseStdin();
  EXPECT_EQ(held.client->ReadLine(), "released");
  ASSERT_TRUE(held.client->WaitForExit());
  // The release has been handled once input sent after it has.
  EXPECT_TRUE(TabToConfigureExcel(held.dialog)) << "the dialog took no input after its client let go";
  EXPECT_TRUE(KeepsRunning(held.server));
  EXPECT_TRUE(screen_->Viewable(held.dialog));

  screen_->CloseBox(held.dialog);
  EXPECT_TRUE(EndsWithin(held.server)) << "the program did not end at its close box";
}

TEST_F(AutomationServer, DrawWorksInAProgramAClientStarted) {
  RunOnceAsTheUser();
  RegisterSpreadsheet();
  MakeWorkbook({"2000,3000,5000,4000"});
  Held held;
  ASSERT_NO_FATAL_FAILURE(HoldTheObject(&held));
  ExpectedPicture expected = PictureFrom(held.dialog);
  expected.DrawRow({130, 50, 150, 80});

  screen_->Focus(held.dialog);
  screen_->Key(XK_Return);
  EXPECT_TRUE(ShowsPicture(held.dialog, expected, "draw-in-automation-server"));
  EXPECT_TRUE(WaitUntilNoSpreadsheet());
  EXPECT_TRUE(IsRunning(held.server));
}

TEST_F(AutomationServer, TheObjectHasTheTabreloInterfaceAndNoMembers) {
  RunOnceAsTheUser();
  Process& client = HoldingClient({"--probe"});
  std::vector<std::string> answers;
  for (std::string line = client.ReadLine(); !line.empty() && line != "holding"; line = client.ReadLine())
    answers.push_back(line);
  const std::vector<std::string> expected = {
      "QueryInterface ITabrelo 0x00000000",
      "GetIDsOfNames Draw 0x80020006",
      "GetIDsOfNames Visible 0x80020006",
      "GetIDsOfNames Quit 0x80020006",
      "Invoke 0 0x80020003",
      "Invoke 1 0x80020003",
      "Invoke 2 0x80020003",
      "Invoke 1000 0x80020003",
  };
  EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace e2e
