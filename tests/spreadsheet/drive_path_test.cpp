// Windows-style paths mapped onto the data folder's drive_c.
#include "spreadsheet/server/drive_path.h"

#include <gtest/gtest.h>

#include "test_env.h"

namespace spreadsheet {
namespace {

using spreadsheet_test::ScopedEnv;

// XDG_DATA_HOME is used when set; set to empty it falls back to HOME plus /.local/share, both
// ending in tabrelo/drive_c.
TEST(DrivePath, DriveCIsUnderTheDataFolder) {
  ScopedEnv data("XDG_DATA_HOME", "/data/home");
  EXPECT_EQ(DriveCFolder(), "/data/home/tabrelo/drive_c");
  ScopedEnv noData("XDG_DATA_HOME", "");
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(DriveCFolder(), "/home/u/.local/share/tabrelo/drive_c");
}

// Drive letter in either case, both separators, doubled separators, "." and ".." are all folded;
// ".." cannot climb above drive_c, so C:\..\..\etc\passwd stays inside it, and a trailing
// separator is dropped.
TEST(DrivePath, MapsAbsolutePathsOnDriveC) {
  ScopedEnv data("XDG_DATA_HOME", "/data");
  struct Case {
    const char* windowsPath;
    const char* local;
  } cases[] = {
      {"C:\\GraphicsTest.xls", "/data/tabrelo/drive_c/GraphicsTest.xls"},
      {"c:\\dir\\x.xls", "/data/tabrelo/drive_c/dir/x.xls"},
      {"C:/dir/x.xls", "/data/tabrelo/drive_c/dir/x.xls"},
      {"C:\\dir/sub\\x.xls", "/data/tabrelo/drive_c/dir/sub/x.xls"},
      {"C:\\dir\\\\x.xls", "/data/tabrelo/drive_c/dir/x.xls"},
      {"C:\\.\\dir\\.\\x.xls", "/data/tabrelo/drive_c/dir/x.xls"},
      {"C:\\dir\\..\\x.xls", "/data/tabrelo/drive_c/x.xls"},
      {"C:\\..\\..\\etc\\passwd", "/data/tabrelo/drive_c/etc/passwd"},
      {"C:\\dir\\", "/data/tabrelo/drive_c/dir"},
      {"C:\\", "/data/tabrelo/drive_c"},
      {"C:\\My Documents\\a b.xls", "/data/tabrelo/drive_c/My Documents/a b.xls"},
      {"C:\\Données\\x.xls", "/data/tabrelo/drive_c/Données/x.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsPath);
    MappedPath mapped = MapDrivePath(c.windowsPath);
    EXPECT_EQ(mapped.local, c.local);
    // A mapped path carries an empty problem; callers can test problem alone.
    EXPECT_EQ(mapped.problem, "");
  }
}

// A refused path comes back with an empty local and the reason in problem.
TEST(DrivePath, RefusesWhatIsNotOnDriveC) {
  ScopedEnv data("XDG_DATA_HOME", "/data");
  // "1:" is no drive letter, so "1:\x.xls" falls here as relative, like "\x.xls" and "/tmp/x.xls".
  const char* relative =
      "the path is relative and there is no current folder; give a full path such as C:\\folder\\workbook.xls";
  const char* driveRelative =
      "the path is relative to a current folder of drive C:, and there is none; give a full path such as "
      "C:\\folder\\workbook.xls";
  const char* network = "network paths are not available, only drive C: (the folder /data/tabrelo/drive_c)";
  struct Case {
    std::string windowsPath;
    const char* problem;
  } cases[] = {
      {"D:\\x.xls", "drive D: is not available, only drive C: (the folder /data/tabrelo/drive_c)"},
      {"z:/x.xls", "drive z: is not available, only drive C: (the folder /data/tabrelo/drive_c)"},
      {"x.xls", relative},
      {"dir\\x.xls", relative},
      {"\\x.xls", relative},
      {"/tmp/x.xls", relative},
      {"1:\\x.xls", relative},
      {"C:x.xls", driveRelative},
      {"C:", driveRelative},
      {"\\\\server\\share\\x.xls", network},
      {"//server/share/x.xls", network},
      {"", "no file name was given"},
      {std::string("C:\\x\0.xls", 9), "the path contains a zero character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsPath);
    MappedPath mapped = MapDrivePath(c.windowsPath);
    EXPECT_EQ(mapped.local, "");
    EXPECT_EQ(mapped.problem, c.problem);
  }
}

}  // namespace
}  // namespace spreadsheet
