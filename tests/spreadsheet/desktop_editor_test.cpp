// Finding xdg-open: the first executable file of that name on PATH.
#include "spreadsheet/server/desktop_editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_env.h"

namespace spreadsheet {
namespace {

using spreadsheet_test::ScopedEnv;
using spreadsheet_test::TempFolder;
using spreadsheet_test::WriteBytes;

TEST(DesktopEditor, FindsTheFirstExecutableOnPath) {
  TempFolder temp;
  const std::string plain = temp.path() + "/plain", runnable = temp.path() + "/runnable",
                    other = temp.path() + "/other", folder = temp.path() + "/folder";
  WriteBytes(plain + "/xdg-open", "#!/bin/sh\n", 0644);
  WriteBytes(runnable + "/xdg-open", "#!/bin/sh\n", 0755);
  WriteBytes(other + "/xdg-open", "#!/bin/sh\n", 0755);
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

}  // namespace
}  // namespace spreadsheet
