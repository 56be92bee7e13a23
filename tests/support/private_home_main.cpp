// The main of every test program: the tests run with a HOME and an
// XDG_DATA_HOME of their own, fresh and private (0700), made before the
// first test and removed after the last, so no test reads or writes the
// user's data folder. CTest starts each test in a process of its own, so
// each test gets its own folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  std::perror(("cannot create " + path).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string root = (std::filesystem::temp_directory_path() / "tabrelo-test-XXXXXX").string();
  if (!::mkdtemp(root.data())) {
    std::perror("cannot create a private folder for the tests");
    return 1;
  }
  const std::string home = root + "/home";
  const std::string dataHome = root + "/data";
  if (!MakePrivateFolder(home) || !MakePrivateFolder(dataHome)) return 1;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  // Folders the tests make themselves must pass the runtime's ownership
  // check (not writable by group or others) whatever the caller's umask.
  ::umask(022);

  int result = RUN_ALL_TESTS();

  std::error_code error;
  std::filesystem::remove_all(root, error);
  if (error) std::fprintf(stderr, "cannot remove %s: %s\n", root.c_str(), error.message().c_str());
  return result;
}
