// A private XDG_DATA_HOME for a test, so the registry and the data folder
// are the test's own; removed afterwards.
#pragma once

#include <string>

#include "tests/support/files.h"
#include "tests/support/scoped_env.h"

namespace ole_test {

class TempDataHome {
 public:
  const std::string& Path() const { return folder_.path(); }

 private:
  testing_support::TempFolder folder_{"tabrelo-ole"};
  testing_support::ScopedEnv variable_{"XDG_DATA_HOME", folder_.path()};
};

}  // namespace ole_test
