/*
 * Checks loading a settings file from disk into a TSplash: the source mask, the frame rate, the
 * flag bits and the resize switch. The tests put an INI file into a temporary folder, or name a
 * path that cannot be read as one, and load it over a struct that already holds other values. A
 * field the loader leaves untouched therefore shows up as a wrong result.
 */
#include <gtest/gtest.h>

#include "ScopedCurrentPath.h"
#include "TempDir.h"
#include "settings/Settings.h"

namespace tavrin {
namespace {

// Fills the fields with values no test expects before loading, so a key that is absent must
// actively reset its field to an empty mask, 0 or no flags.
TSplash LoadFrom(const std::string& path) {
  TSplash splash;
  splash.SourceFileMask = "stale";
  splash.SourceFPS = 99;
  splash.Flags = 0xFF;
  LoadSettings(splash, path);
  return splash;
}

TEST(LoadSettings, ReadsACompleteFile) {
  test::TempDir dir;
  const auto path = dir.Write("splash.ini",
                              "[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\n"
                              "WaitForTerminate=1\r\nAlreadyAllDraw=0\r\nUseDither24to15bit=0\r\n");
  const TSplash splash = LoadFrom(path.string());
  EXPECT_EQ(splash.SourceFileMask, "frame*.bmp");
  EXPECT_EQ(splash.SourceFPS, 30);
  // Comparing the whole word also proves that the other bits of the stale 0xFF are gone.
  EXPECT_EQ(splash.Flags, kFlagWaitForTerminate);
}

TEST(LoadSettings, FrameRateAndFlags) {
  struct Case {
    const char* lines;
    std::int32_t fps;
    std::uint32_t flags;
  };
  // Text after the digits makes the number unreadable, so "30 ; frames per second" gives 0 and not
  // 30. Quotes and blanks around the value are dropped first. The 3 is both flags set together.
  const Case cases[] = {
      {"SourceFPS=0x1E", 30, 0},
      {"SourceFPS=$1E", 30, 0},
      {"SourceFPS=abc", 0, 0},
      {"SourceFPS=30 ; frames per second", 0, 0},
      {"SourceFPS = \"30\"", 30, 0},
      {"WaitForTerminate=2", 0, kFlagWaitForTerminate},
      {"WaitForTerminate=yes", 0, 0},
      {"AlreadyAllDraw=1", 0, kFlagAlreadyAllDraw},
      {"WaitForTerminate=1\nAlreadyAllDraw=-1", 0, 3},
      {"", 0, 0},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const auto path = dir.Write("splash.ini", std::string("[ConvertSetting]\n") + c.lines + "\n");
    const TSplash splash = LoadFrom(path.string());
    EXPECT_EQ(splash.SourceFPS, c.fps);
    EXPECT_EQ(splash.Flags, c.flags);
    EXPECT_EQ(splash.SourceFileMask, "");
  }
}

TEST(LoadSettings, ResizeIsAWholeNumberKeyInAnyLetterCase) {
  const std::pair<const char*, bool> cases[] = {
      {"Resize=1", true},  {"RESIZE=1", true},    {"resize=$1", true}, {"Resize=-3", true},
      {"Resize=0", false}, {"Resize=yes", false}, {"", false},
  };
  test::TempDir dir;
  for (const auto& [lines, resize] : cases) {
    SCOPED_TRACE(lines);
    const auto path = dir.Write("splash.ini", std::string("[ConvertSetting]\n") + lines + "\n");
    TSplash splash;
    splash.Resize = !resize;  // a stale value does not survive
    LoadSettings(splash, path.string());
    EXPECT_EQ(splash.Resize, resize);
  }
}

TEST(LoadSettings, MissingOrUnreadableFileGivesDefaults) {
  test::TempDir dir;
  // The second path is the folder itself: it exists but cannot be read as a file, and has to give
  // defaults just like an absent one, without an exception.
  for (const auto& path : {dir / "nosuch.ini", dir.Path()}) {
    SCOPED_TRACE(path.string());
    const TSplash splash = LoadFrom(path.string());
    EXPECT_EQ(splash.SourceFileMask, "");
    EXPECT_EQ(splash.SourceFPS, 0);
    EXPECT_EQ(splash.Flags, 0u);
  }
}

TEST(LoadSettings, BackslashSeparatesFolders) {
  test::TempDir dir;
  dir.Write("sub/splash.ini", "[ConvertSetting]\nSourceFPS=12\n");
  // The file was written with "/" and is opened with "\", which is an ordinary name character on
  // POSIX systems unless the loader converts it.
  EXPECT_EQ(LoadFrom(dir.Path().string() + "\\sub\\splash.ini").SourceFPS, 12);
}

TEST(LoadSettings, BareFileNameIsReadFromTheCurrentFolder) {
  test::TempDir dir;
  dir.Write("splash.ini", "[ConvertSetting]\nSourceFPS=24\n");
  // Declared after dir so that it is destroyed first: the previous current folder is back before
  // dir's destructor runs.
  const test::ScopedCurrentPath inDir(dir.Path());
  EXPECT_EQ(LoadFrom("splash.ini").SourceFPS, 24);
}

}  // namespace
}  // namespace tavrin
