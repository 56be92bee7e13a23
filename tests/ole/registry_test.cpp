/*
 * Tests the on-disk class registry: writing and looking up classes by ProgID and CLSID, preserving
 * sections and keys it does not know, rejecting bad input, and refusing a damaged file. Each
 * `RegistryTest` owns a `TempDataHome`, so `FilePath()` starts absent in a fresh folder and
 * disappears afterwards. A damaged file fails every read and write with `REGDB_E_READREGDB`, and
 * the error names the path and the line. One test forks eight processes and checks that concurrent
 * `WriteClass` calls lose no update and leave only the file and its lock behind.
 */
#include "platform/ole/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "platform/ole/guid.h"
#include "platform/ole/local_server.h"
#include "platform/ole/registry_text.h"
#include "platform/ole/runtime.h"
#include "temp_data_home.h"
#include "tests/support/files.h"
#include "watchdog.h"

namespace {

using namespace ole::registry;
using ole_test::TempDataHome;

// Builds distinct test CLSIDs that differ only in their first field, so Clsid(1) and Clsid(2)
// never compare equal while the other fields stay fixed.
CLSID Clsid(std::uint32_t n) { return CLSID{0xC1A55000 + n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }

using testing_support::ReadFile;
using testing_support::WriteFile;

class RegistryTest : public ::testing::Test {
 protected:
  // Points XDG_DATA_HOME at a private temporary folder for the test's lifetime, so every test
  // starts with no registry file.
  TempDataHome home_;
};

TEST_F(RegistryTest, LivesInTheDataFolder) {
  // The registry file is "tabrelo/registry/classes" under XDG_DATA_HOME, which is the same path as
  // the data folder plus "/registry/classes".
  EXPECT_EQ(FilePath(), home_.Path() + "/tabrelo/registry/classes");
  EXPECT_EQ(FilePath(), ole::DataFolder() + "/registry/classes");
}

TEST_F(RegistryTest, WrittenClassIsFoundByProgIdAndByClsid) {
  ASSERT_EQ(WriteClass({Clsid(1), "Tabrelo.Application", "\"/opt/tabrelo/tabrelo\" /Automation"}), S_OK);
  CLSID found;
  ASSERT_EQ(FindProgId("Tabrelo.Application", &found), S_OK);
  EXPECT_EQ(found, Clsid(1));
  ClassEntry entry;
  ASSERT_EQ(FindClass(Clsid(1), &entry), S_OK);
  EXPECT_EQ(entry.clsid, Clsid(1));
  EXPECT_EQ(entry.progId, "Tabrelo.Application");
  EXPECT_EQ(entry.localServer32, "\"/opt/tabrelo/tabrelo\" /Automation");
}

TEST_F(RegistryTest, AbsentEntriesAndAbsentFile) {
  CLSID clsid;
  ClassEntry entry;
  // A ProgID that is not registered gives `CO_E_CLASSSTRING`, while an unknown CLSID gives
  // `REGDB_E_CLASSNOTREG`. Both hold before the file exists and after it holds other classes.
  EXPECT_EQ(FindProgId("Excel.Application", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(FindClass(Clsid(1), &entry), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(std::filesystem::exists(FilePath()));  // a read creates nothing
  ASSERT_EQ(WriteClass({Clsid(1), "A.B", "/bin/a"}), S_OK);
  EXPECT_EQ(FindProgId("Excel.Application", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(FindClass(Clsid(2), &entry), REGDB_E_CLASSNOTREG);
}

TEST_F(RegistryTest, RewritingAClassMovesItsProgId) {
  ASSERT_EQ(WriteClass({Clsid(1), "Old.Name", "/bin/a"}), S_OK);
  // Writing the same CLSID again replaces its entry, so the old ProgID must no longer resolve to
  // it.
  ASSERT_EQ(WriteClass({Clsid(1), "New.Name", "/bin/b"}), S_OK);
  CLSID clsid;
  EXPECT_EQ(FindProgId("Old.Name", &clsid), CO_E_CLASSSTRING);
  ASSERT_EQ(FindProgId("New.Name", &clsid), S_OK);
  EXPECT_EQ(clsid, Clsid(1));
  ClassEntry entry;
  ASSERT_EQ(FindClass(Clsid(1), &entry), S_OK);
  EXPECT_EQ(entry.localServer32, "/bin/b");
}

TEST_F(RegistryTest, MovingAProgIdToAnotherClassUnlinksTheFirst) {
  ASSERT_EQ(WriteClass({Clsid(1), "Shared.Name", "/bin/a"}), S_OK);
  // Two classes cannot share a ProgID. The later writer takes it, and the first class keeps its
  // server with an empty progId.
  ASSERT_EQ(WriteClass({Clsid(2), "Shared.Name", "/bin/b"}), S_OK);
  CLSID clsid;
  ASSERT_EQ(FindProgId("Shared.Name", &clsid), S_OK);
  EXPECT_EQ(clsid, Clsid(2));
  ClassEntry first;
  ASSERT_EQ(FindClass(Clsid(1), &first), S_OK);
  EXPECT_EQ(first.progId, "");
  EXPECT_EQ(first.localServer32, "/bin/a");
}

TEST_F(RegistryTest, KeysItDoesNotKnowSurviveAWrite) {
  // Seeds a known class section with an unknown key, plus a section the registry does not model,
  // to check that `WriteClass` rewrites the file without dropping either.
  WriteFile(FilePath(), "[CLSID\\" + GuidToString(Clsid(1)) + "]\nInprocHandler32=ole32\n\n[Other.Thing]\nCLSID=" +
                            GuidToString(Clsid(9)) + "\nVersion=2\n");
  ASSERT_EQ(WriteClass({Clsid(1), "A.B", "/bin/a"}), S_OK);
  std::string error;
  auto root = ParseClassesRoot(ReadFile(FilePath()), &error);
  ASSERT_TRUE(root) << error;
  ASSERT_NE(root->Find("CLSID\\" + GuidToString(Clsid(1))), nullptr);
  EXPECT_EQ(*root->Find("CLSID\\" + GuidToString(Clsid(1)))->Find("InprocHandler32"), "ole32");
  ASSERT_NE(root->Find("Other.Thing"), nullptr);
  EXPECT_EQ(*root->Find("Other.Thing")->Find("Version"), "2");
}

TEST_F(RegistryTest, CallersMistakesAreInvalidArg) {
  // Each entry breaks one rule: an empty ProgID, a space, a ']', an overlong ProgID, an empty
  // server, or a newline that would inject a section. None of them may create the file.
  for (const ClassEntry& bad :
       {ClassEntry{Clsid(1), "", "/bin/a"}, ClassEntry{Clsid(1), "has space", "/bin/a"},
        ClassEntry{Clsid(1), "A]B", "/bin/a"}, ClassEntry{Clsid(1), std::string(256, 'a'), "/a"},
        ClassEntry{Clsid(1), "A.B", ""}, ClassEntry{Clsid(1), "A.B", "/bin/a\n[X]"}})
    EXPECT_EQ(WriteClass(bad), E_INVALIDARG) << bad.progId << " " << bad.localServer32;
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

struct DamageCase {
  const char* name;
  std::string text;
  std::string where;  // what the report says about the damage
};
// Test lists show the case by its name.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedRegistry : public RegistryTest, public ::testing::WithParamInterface<DamageCase> {};

// Any damage makes reads and writes fail alike, reports to stderr and to `LastActivationError`,
// and never rewrites the file.
TEST_P(DamagedRegistry, IsReportedWithItsPathAndLeftUntouched) {
  WriteFile(FilePath(), GetParam().text);
  CLSID clsid;
  ClassEntry entry;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(FindProgId("Good.Name", &clsid), REGDB_E_READREGDB);
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(stderrText.find(FilePath()), std::string::npos) << stderrText;
  EXPECT_NE(ole::LastActivationError().find(FilePath()), std::string::npos) << ole::LastActivationError();
  EXPECT_NE(ole::LastActivationError().find(GetParam().where), std::string::npos) << ole::LastActivationError();

  EXPECT_EQ(FindClass(Clsid(1), &entry), REGDB_E_READREGDB);
  // A write to a damaged file must fail too, so the later check can confirm the bytes are
  // unchanged.
  EXPECT_EQ(WriteClass({Clsid(2), "New.Name", "/bin/b"}), REGDB_E_READREGDB);
  EXPECT_NE(ole::LastActivationError().find(FilePath()), std::string::npos);
  EXPECT_EQ(ReadFile(FilePath()), GetParam().text);
}

const std::string kGood = "[Good.Name]\nCLSID=" + GuidToString(Clsid(1)) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedRegistry,
    ::testing::Values(DamageCase{"NotKeyValue", kGood + "this is not a line\n", "line 3"},
                      DamageCase{"ValueOutsideASection", "CLSID=x\n" + kGood, "line 1"},
                      DamageCase{"DuplicateSection", kGood + kGood, "line 3"},
                      DamageCase{"DuplicateKey", kGood + "CLSID=" + GuidToString(Clsid(2)) + "\n", "line 3"},
                      DamageCase{"UnclosedSection", "[Good.Name\nCLSID=x\n", "line 1"},
                      DamageCase{"ZeroBytes", std::string("[Good.Name]\nCLSID=\0\0\0\n", 22), "line 2"},
                      DamageCase{"ProgIdWithoutValidClsid", "[Good.Name]\nCLSID={not a guid}\n", "line 1"},
                      DamageCase{"ClassSectionNotAClsid", kGood + "[CLSID\\{nope}]\nProgID=Good.Name\n", "line 3"},
                      DamageCase{"CarriageReturns", "[Good.Name]\r\nCLSID=" + GuidToString(Clsid(1)) + "\r\n",
                                 "line 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Formatting, parsing and formatting again must give identical text, so the formatted form is
// stable and quoted servers with spaces survive.
TEST(RegistryText, FormatThenParseGivesTheSameRoot) {
  ClassesRoot root;
  PutClass(root, {Clsid(1), "A.B", "/bin/a -x"});
  PutClass(root, {Clsid(2), "C.D", "\"/opt/with space/c\""});
  std::string text = FormatClassesRoot(root);
  std::string error;
  auto parsed = ParseClassesRoot(text, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(FormatClassesRoot(*parsed), text);
  EXPECT_EQ(LookupProgId(*parsed, "C.D"), Clsid(2));
  EXPECT_EQ(LookupClass(*parsed, Clsid(2))->localServer32, "\"/opt/with space/c\"");
}

// Eight child processes each rewrite their own class 25 times at once. Every class must end with
// its writer's last round, showing that no concurrent write overwrote another's update.
TEST_F(RegistryTest, EightProcessesWritingAtOnceLeaveItWhole) {
  ole_test::Watchdog watchdog;
  constexpr int kWriters = 8;
  constexpr int kRounds = 25;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char go;
      // `read` returns 0 only once every write end is closed. Each child closes its own copy, so
      // all children block until the parent closes its copy after forking them all.
      if (::read(start[0], &go, 1) != 0) ::_exit(3);  // all start when the pipe closes
      for (int r = 0; r < kRounds; ++r) {
        std::string server = "/bin/writer" + std::to_string(w) + " round" + std::to_string(r);
        // A nonzero exit status tells the parent which check failed, since a forked child cannot
        // report through gtest.
        if (WriteClass({Clsid(100 + w), "Writer" + std::to_string(w), server}) != S_OK) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int w = 0; w < kWriters; ++w) {
    ClassEntry entry;
    ASSERT_EQ(FindClass(Clsid(100 + w), &entry), S_OK) << w;
    EXPECT_EQ(entry.progId, "Writer" + std::to_string(w));
    // The last round is kRounds - 1, which is 24.
    EXPECT_EQ(entry.localServer32, "/bin/writer" + std::to_string(w) + " round" + std::to_string(kRounds - 1));
  }
  // No temporary file is left next to it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(FilePath()).parent_path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the registry file and its lock file may remain, so whatever a writer creates next to the
  // file must be gone once all writers exit.
  EXPECT_EQ(names, (std::vector<std::string>{"classes", "classes.lock"}));
}

}  // namespace
