// Only the user's own data is trusted: where the data folder is, and which
// folders and files are refused, with what message.
#include "platform/ole/trust.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "platform/ole/activation.h"
#include "platform/ole/guid.h"
#include "platform/ole/local_server.h"
#include "platform/ole/registry.h"
#include "platform/ole/runtime.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "temp_data_home.h"

namespace {

using testing_support::ScopedEnv;
using ole_test::TempDataHome;

// The uid the refusal messages call "nobody (uid 65534)".
constexpr uid_t kNobody = 65534;

// The effective user's home from the password database, or an empty string when there is no entry.
// It is the fallback when HOME is unusable.
std::string PasswordDatabaseHome() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? entry->pw_dir : "";
}

using testing_support::ReadFile;

struct PlaceCase {
  const char* name;
  const char* xdgDataHome;  // nullptr: unset
  const char* home;         // nullptr: unset
  // For example, with a password home of "/home/me", "~/.local/share/tabrelo" becomes
  // "/home/me/.local/share/tabrelo".
  std::string folder;       // "~" stands for the password database's home
};

TEST(DataFolder, FollowsTheBaseDirectoryRules) {
  const PlaceCase cases[] = {
      {"absolute XDG_DATA_HOME", "/data", "/home/u", "/data/tabrelo"},
      {"trailing slash", "/data/", "/home/u", "/data/tabrelo"},
      {"empty XDG_DATA_HOME", "", "/home/u", "/home/u/.local/share/tabrelo"},
      {"unset XDG_DATA_HOME", nullptr, "/home/u", "/home/u/.local/share/tabrelo"},
      {"relative XDG_DATA_HOME is ignored", "data", "/home/u", "/home/u/.local/share/tabrelo"},
      {"dot XDG_DATA_HOME is ignored", "./x", "/home/u/", "/home/u/.local/share/tabrelo"},
      {"unset HOME", nullptr, nullptr, "~/.local/share/tabrelo"},
      {"empty HOME", "", "", "~/.local/share/tabrelo"},
      {"relative HOME", nullptr, ".", "~/.local/share/tabrelo"},
      {"relative both", "data", "home", "~/.local/share/tabrelo"},
  };
  const std::string passwordHome = PasswordDatabaseHome();
  // The expected folders below need an absolute home, so the test stops if the password database
  // does not give one.
  ASSERT_EQ(passwordHome.front(), '/') << passwordHome;
  for (const PlaceCase& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv home("HOME", c.home);
    std::string expected = c.folder;
    // A password home of "/" is replaced with "", so the result is "/.local/share/tabrelo" rather
    // than "//.local/share/tabrelo".
    if (expected.front() == '~') expected.replace(0, 1, passwordHome == "/" ? "" : passwordHome);
    EXPECT_EQ(ole::DataFolder(), expected) << c.name;
  }
}

// A registry written by the runtime, then changed by the case.
struct Layout {
  std::string data;      // the data folder
  std::string registry;  // the registry folder
  std::string file;      // the registry file
};

struct TrustCase {
  const char* name;
  bool needsRoot;  // to give something to another user
  void (*change)(const Layout&);
  // Selects which `Layout` path the refusal message must name.
  std::string Layout::*refused;  // nullptr: everything is accepted
  const char* reason;            // the reason and the fix, after the path
};
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

void Chmod(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }
void GiveToNobody(const std::string& path) { ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path; }

class Ownership : public ::testing::TestWithParam<TrustCase> {
 protected:
  void SetUp() override {
    // Changing a file's owner needs root, so those cases are skipped for other users.
    if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    // A real registry is written first, so the data folder, registry folder and file all exist
    // before the case changes them.
    ASSERT_EQ(ole::registry::WriteClass({kClsid, "Good.Name", "/bin/good /Automation"}), S_OK);
    layout_ = {ole::DataFolder(), ole::DataFolder() + "/registry", ole::registry::FilePath()};
    GetParam().change(layout_);
    // Recorded after the change, so the test can prove that a refused registry's bytes are never
    // rewritten.
    before_ = ReadFile(layout_.file);
  }

  // The message names the path at fault, then says what is wrong with it
  // and how to fix it.
  void ExpectRefusal(const std::string& message) {
    const std::string path = layout_.*GetParam().refused;
    // The path is surrounded by spaces and followed directly by the reason, so a longer path that
    // merely contains it does not match.
    EXPECT_NE(message.find(" " + path + " " + GetParam().reason), std::string::npos) << message;
  }

  static constexpr CLSID kClsid = {0x7A057000, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  TempDataHome home_;
  Layout layout_;
  std::string before_;
};

TEST_P(Ownership, RefusesWhatIsNotTheUsersOwn) {
  const TrustCase& c = GetParam();
  const bool dataRefused = c.refused == &Layout::data;

  // Initialisation checks only the data folder, so it fails only in the cases that refuse the data
  // folder.
  HRESULT init = OleInitialize(nullptr);
  EXPECT_EQ(SUCCEEDED(init), !dataRefused);
  if (dataRefused) ExpectRefusal(ole::LastActivationError());
  if (SUCCEEDED(init)) OleUninitialize();

  CLSID clsid;
  ::testing::internal::CaptureStderr();
  HRESULT found = CLSIDFromProgID("Good.Name", &clsid);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  ole::registry::ClassEntry entry;
  if (!c.refused) {
    EXPECT_EQ(found, S_OK);
    EXPECT_EQ(ole::registry::FindClass(kClsid, &entry), S_OK);
    EXPECT_EQ(ole::registry::WriteClass({kClsid, "Good.Name", "/bin/other"}), S_OK);
    return;
  }
  EXPECT_EQ(found, REGDB_E_READREGDB);
  ExpectRefusal(ole::LastActivationError());
  ExpectRefusal(stderrText);
  // Where activation reads the local server's command line.
  void* object = nullptr;
  // Activation reads the server's command line from the registry, so it is refused with the same
  // code and message.
  EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_ALL, IID_IDispatch, &object), REGDB_E_READREGDB);
  ExpectRefusal(ole::LastActivationError());
  EXPECT_EQ(ole::registry::FindClass(kClsid, &entry), REGDB_E_READREGDB);
  // Any failing code is accepted for a write, but the message must still name the refused path.
  EXPECT_TRUE(FAILED(ole::registry::WriteClass({kClsid, "Good.Name", "/bin/other"})));
  ExpectRefusal(ole::LastActivationError());
  EXPECT_EQ(ReadFile(layout_.file), before_) << "a refused registry is left as it is";
}

const char* kGroupWritable = "is writable by group, so it is not used; run chmod go-w ";
const char* kOthersWritable = "is writable by others, so it is not used; run chmod go-w ";
const char* kBothWritable = "is writable by group and others, so it is not used; run chmod go-w ";
// The message continues with the user's own uid, which varies, so only this prefix is matched.
const char* kNobodys = "belongs to nobody (uid 65534), not to you (";

INSTANTIATE_TEST_SUITE_P(
    Table, Ownership,
    ::testing::Values(
        TrustCase{"PrivateFoldersAndFile", false, [](const Layout&) {}, nullptr, ""},
        TrustCase{"ReadableByOthers", false,
                  [](const Layout& l) {
                    // Read permission for group and others is accepted; only write permission is
                    // refused.
                    Chmod(l.data, 0755);
                    Chmod(l.registry, 0755);
                    Chmod(l.file, 0644);
                  },
                  nullptr, ""},
        TrustCase{"DataFolderWritableByGroup", false, [](const Layout& l) { Chmod(l.data, 0770); }, &Layout::data,
                  kGroupWritable},
        TrustCase{"DataFolderWritableByAllWithStickyBit", false, [](const Layout& l) { Chmod(l.data, 01777); },
                  &Layout::data, kBothWritable},
        TrustCase{"RegistryFolderWritableByOthers", false, [](const Layout& l) { Chmod(l.registry, 0702); },
                  &Layout::registry, kOthersWritable},
        TrustCase{"RegistryFileWritableByGroup", false, [](const Layout& l) { Chmod(l.file, 0660); },
                  &Layout::file, kGroupWritable},
        TrustCase{"DataFolderOfAnotherUser", true, [](const Layout& l) { GiveToNobody(l.data); }, &Layout::data,
                  kNobodys},
        TrustCase{"RegistryFolderOfAnotherUser", true, [](const Layout& l) { GiveToNobody(l.registry); },
                  &Layout::registry, kNobodys},
        TrustCase{"RegistryFileOfAnotherUser", true, [](const Layout& l) { GiveToNobody(l.file); }, &Layout::file,
                  kNobodys},
        TrustCase{"DataFolderLinkToAnotherUsersFolder", true,
                  [](const Layout& l) {
                    // The data folder becomes a link to a folder owned by nobody, so ownership is
                    // judged on the link's target, not on the link itself.
                    std::filesystem::rename(l.data, l.data + ".real");
                    std::filesystem::create_directory_symlink(l.data + ".real", l.data);
                    GiveToNobody(l.data + ".real");
                  },
                  &Layout::data, kNobodys}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ownership, AFixThatNeedsQuotingIsQuoted) {
  struct stat st {};
  st.st_uid = ::geteuid();
  st.st_mode = S_IFDIR | 0777;
  // A single quote in the path is written as '\'' inside single quotes, so the suggested chmod
  // command can be pasted into a shell as it is.
  EXPECT_EQ(ole::DistrustReason(st, "the data folder", "/tmp/it's here"),
            "the data folder /tmp/it's here is writable by group and others, so it is not used; run chmod go-w "
            "'/tmp/it'\\''s here'");
}

// Folders the runtime makes are private to the user, whatever the umask.
TEST(Ownership, MadeFoldersArePrivate) {
  TempDataHome home;
  const std::string base = home.Path() + "/made/here";
  ScopedEnv xdg("XDG_DATA_HOME", base.c_str());
  // With the umask cleared, folders would otherwise be created as writable by everyone, so the
  // expected modes show that the runtime sets them itself. The old umask is put back right after
  // the write.
  const mode_t umask = ::umask(0);
  HRESULT hr = ole::registry::WriteClass({CLSID{1, 2, 3, {4}}, "A.B", "/bin/a"});
  ::umask(umask);
  ASSERT_EQ(hr, S_OK);
  // Every level the write had to create is checked, including "made" above XDG_DATA_HOME, not only
  // the tabrelo folders.
  for (const std::string& folder : {home.Path() + "/made", base, base + "/tabrelo", base + "/tabrelo/registry"}) {
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  struct stat st;
  ASSERT_EQ(::stat(ole::registry::FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
