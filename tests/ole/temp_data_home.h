// A private XDG_DATA_HOME for a test, so the registry and the data folder
// are the test's own; removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/scoped_env.h"

namespace ole_test {

class TempDataHome {
 public:
  TempDataHome() : path_(MakeFolder()), variable_("XDG_DATA_HOME", path_.c_str()) {}
  ~TempDataHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDataHome(const TempDataHome&) = delete;
  TempDataHome& operator=(const TempDataHome&) = delete;

  const std::string& Path() const { return path_; }

 private:
  static std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tabrelo-ole-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
  }

  std::string path_;
  testing_support::ScopedEnv variable_;
};

}  // namespace ole_test
