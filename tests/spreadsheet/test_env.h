// Temporary folders, files and environment variables for the spreadsheet
// tests; each test gets its own and leaves nothing behind.
#pragma once

#include "tests/support/files.h"
#include "tests/support/scoped_env.h"

namespace spreadsheet_test {

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;
using testing_support::ScopedEnv;

}  // namespace spreadsheet_test
