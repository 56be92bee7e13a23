// A runtime that cannot start: the user gets the box, and stderr says why,
// with the path and the system's reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/ole/activation.h"
#include "tests/app/app_test_support.h"

namespace {

using testing_support::AppTest;

TEST_F(AppTest, AFailedRuntimeStartSaysWhyOnStderr) {
  struct Case {
    const char* what;
    std::string dataHome;
    std::string reason;
  };
  const std::string shared = dataHome + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((shared + "/tabrelo").c_str(), 0700), 0);
  // chmod sets 0770 exactly, since mkdir's mode is narrowed by the umask; group write is what the
  // second case needs.
  ASSERT_EQ(::chmod((shared + "/tabrelo").c_str(), 0770), 0);
  // /dev/null is a file, so no folder can be made beneath it, and the failure is reported as "Not
  // a directory".
  const Case cases[] = {
      {"cannot be made", "/dev/null/cannot-be-a-folder",
       "tabrelo: cannot create the data folder /dev/null/cannot-be-a-folder/tabrelo: Not a directory\n"},
      {"not private", shared,
       "tabrelo: the data folder " + shared + "/tabrelo is writable by group, so it is not used; run chmod go-w " +
           shared + "/tabrelo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared each round so that each case sees only its own box.
    backend.boxes.clear();
    setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
    ::testing::internal::CaptureStderr();
    BOOL answer = RunInitInstance("", nullptr);
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, FALSE);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].text, "Could not initialize COM dll");
    EXPECT_EQ(stderrText, c.reason);
    // A failed start leaves no class registered as running.
    EXPECT_EQ(ole::RunningClassCount(), 0u);
  }
}

}  // namespace
