/*
 * Checks how the base folder and the log's path are derived from the text of a settings path
 * alone.
 */
#include <gtest/gtest.h>

#include "common/SettingsPaths.h"

namespace tavrin {
namespace {

TEST(SettingsPaths, BaseDirAndLogPathFollowTheFileNamePart) {
  struct Case {
    const char* settings;
    const char* baseDir;
    const char* logPath;
  };
  // Both slashes separate folders on every system. Only the last extension of the file name is
  // replaced, so b.c.ini gives b.c.log, and the dot in my.dir is not taken for one.
  const Case cases[] = {
      {"C:\\work\\splash.ini", "C:\\work\\", "C:\\work\\splash.log"},
      {"/home/me/splash.ini", "/home/me/", "/home/me/splash.log"},
      {"splash.ini", "", "splash.log"},
      {"C:\\work\\settings", "C:\\work\\", "C:\\work\\settings.log"},
      {"my.dir/settings", "my.dir/", "my.dir/settings.log"},
      {"a/b.c.ini", "a/", "a/b.c.log"},
      {"sub\\x/y.ini", "sub\\x/", "sub\\x/y.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(BaseDirOf(c.settings), c.baseDir);
    EXPECT_EQ(LogPathFor(c.settings), c.logPath);
  }
}

}  // namespace
}  // namespace tavrin
