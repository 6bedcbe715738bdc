/*
 * Checks the steps before a conversion: deriving paths from the settings path, wording the texts
 * of message boxes, and PrepareRun, which fills a TSplash. PrepareRun reports in two ways: broken
 * rules come back as a list of texts, while a frame that cannot be read is thrown as an Error. The
 * tests that need files write them into a RunFolder first, and each table case gets a new folder,
 * so frames of one case cannot match the mask of the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RunFixture.h"
#include "app/Startup.h"
#include "common/Error.h"

namespace tavrin {
namespace {

using test::Pattern;
using test::RunFolder;

TEST(StartupPaths, BaseDirAndLogPathFollowTheFileNamePart) {
  struct Case {
    const char* settings;
    const char* baseDir;
    const char* logPath;
  };
  // Both slash and backslash end the folder part, whichever comes last. Only the last extension of
  // the file name is replaced, so b.c.ini gives b.c.log, and a dot in a folder name does not
  // count: my.dir/settings gets .log appended.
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

// The last character decides: one with a code above that of the full stop gets a full stop added.
// "!" and ")" lie below it and "/" just above. The byte 0xE9 counts as above, so the comparison
// must not treat it as a negative char.
TEST(StartupTexts, ErrorBoxAddsAFullStopOnlyAfterCharactersAboveIt) {
  EXPECT_EQ(ErrorBoxText("Scan line index out of range"), "Scan line index out of range.");
  EXPECT_EQ(ErrorBoxText("ZLIB compress error!!"), "ZLIB compress error!!");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("(x)"), "(x)");
  EXPECT_EQ(ErrorBoxText("path/"), "path/.");
  EXPECT_EQ(ErrorBoxText("caf\xe9"), "caf\xe9.");
  EXPECT_EQ(ErrorBoxText(""), "");
  // Each line gets its own line end, the last one included.
  EXPECT_EQ(JoinLines({"a.bmp Width is not 256pixels.", "SourceFPS is zero."}),
            "a.bmp Width is not 256pixels.\r\nSourceFPS is zero.\r\n");
  EXPECT_EQ(JoinLines({}), "");
}

struct FrameSize {
  const char* name;
  int width, height;
};

struct ProblemCase {
  const char* title;
  std::vector<FrameSize> frames;
  const char* mask;
  // nullopt stands for settings without a frame rate, which is reported as a rate of zero.
  std::optional<int> fps;
  std::vector<std::string> problems;
};

TEST(PrepareRun, ReportsEveryProblemInTheOrderFound) {
  // Problems come frame by frame in name order, width before height within a frame, and the frame
  // rate last. One problem does not hide the later ones.
  const ProblemCase cases[] = {
      {"two of ten frames too wide",
       {{"frame00.bmp", 256, 8},
        {"frame01.bmp", 256, 8},
        {"frame02.bmp", 256, 8},
        {"frame03.bmp", 320, 8},
        {"frame04.bmp", 256, 8},
        {"frame05.bmp", 256, 8},
        {"frame06.bmp", 256, 8},
        {"frame07.bmp", 320, 8},
        {"frame08.bmp", 256, 8},
        {"frame09.bmp", 256, 8}},
       "frame*.bmp",
       30,
       {"frame03.bmp Width is not 256pixels.", "frame07.bmp Width is not 256pixels."}},
      {"width before height",
       {{"frame0.bmp", 300, 200}},
       "frame*.bmp",
       30,
       {"frame0.bmp Width is not 256pixels.", "frame0.bmp Height is over 192pixels."}},
      {"no frames and no frame rate",
       {{"frame0.bmp", 256, 4}},
       "nothing*.bmp",
       std::nullopt,
       {"Image file not found.", "SourceFPS is zero."}},
      {"empty mask", {}, "", 30, {"Image file not found."}},
      {"tallest and shortest heights pass", {{"a.bmp", 256, 192}, {"b.bmp", 256, 1}}, "*.bmp", 30, {}},
      {"one row too many", {{"a.bmp", 256, 193}}, "*.bmp", 30, {"a.bmp Height is over 192pixels."}},
      {"negative frame rate passes", {{"a.bmp", 256, 2}}, "*.bmp", -30, {}},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.title);
    RunFolder folder;
    for (const FrameSize& f : c.frames) folder.WriteFrame(f.name, Pattern(f.width, f.height));
    folder.WriteSettings(c.mask, c.fps);
    TSplash splash;
    EXPECT_EQ(PrepareRun(splash, folder.SettingsPath()), c.problems);
  }
}

TEST(PrepareRun, FillsTheRunStateWithTheSortedFrames) {
  RunFolder folder;
  // The files are created out of order, so the order of the screens must come from sorting the
  // names.
  for (const char* name : {"frame2.bmp", "frame0.bmp", "frame1.bmp"}) folder.WriteFrame(name, Pattern(256, 4));
  folder.WriteSettings("frame*.bmp", 24);
  TSplash splash;
  ASSERT_EQ(PrepareRun(splash, folder.SettingsPath()), std::vector<std::string>{});
  EXPECT_EQ(splash.BaseDir, folder.BaseDir());
  EXPECT_EQ(splash.SourceFPS, 24);
  ASSERT_EQ(splash.FrameCount, 3);
  ASSERT_EQ(splash.Screens.size(), 3u);
  EXPECT_EQ(splash.Screens[0].FileName, "frame0.bmp");
  EXPECT_EQ(splash.Screens[2].FileName, "frame2.bmp");
  // Start-up checks the frames' sizes but keeps no pixel data; that is filled in during the run.
  EXPECT_EQ(splash.Screens[1].PixelCount, 0);
  EXPECT_TRUE(splash.Screens[1].Words.empty());
}

TEST(PrepareRun, ACorruptFrameStopsStartUpWithTheReadersMessage) {
  RunFolder folder;
  folder.WriteFrame("frame0.bmp", Pattern(256, 4));
  std::filesystem::copy_file(folder / "frame0.bmp", folder / "frame1.bmp");
  // Cutting the copy to 20 bytes leaves a file that still matches the mask but is too short to
  // hold a bitmap.
  std::filesystem::resize_file(folder / "frame1.bmp", 20);
  folder.WriteSettings();
  TSplash splash;
  try {
    PrepareRun(splash, folder.SettingsPath());
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("frame1.bmp"));
  }
}

TEST(PrepareRun, RefusesASettingsFileTheRunWouldOverwrite) {
  for (const char* name : {"convert.log", "convert.LOG", "SPLASH.ANI"}) {
    SCOPED_TRACE(name);
    RunFolder folder;
    folder.WriteFrame("frame0.bmp", Pattern(256, 4));
    folder.WriteSettings();
    // The settings file is renamed to one of the names the run would write. The first two clash
    // with the log and the third with the animation, in spite of upper or lower case.
    const std::string settings = (folder / name).string();
    std::filesystem::rename(folder.SettingsPath(), settings);
    TSplash splash;
    const std::vector<std::string> problems = PrepareRun(splash, settings);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], testing::StartsWith(settings + " Settings file would be overwritten by"));
  }
  EXPECT_EQ(OutputOverwritesSettings("dir/splash.ini"), "");
  // An empty text means no clash. A file called just "log" has no extension, so its log is
  // log.log.
  EXPECT_EQ(OutputOverwritesSettings("log"), "");
}

TEST(SettingsFileExists, OnlyForAFile) {
  RunFolder folder;
  folder.WriteSettings();
  EXPECT_TRUE(SettingsFileExists(folder.SettingsPath()));
  EXPECT_FALSE(SettingsFileExists((folder / "missing.ini").string()));
  // A folder exists as a path but cannot be read as settings, so it counts as missing.
  EXPECT_FALSE(SettingsFileExists(folder.Path().string()));
  EXPECT_FALSE(SettingsFileExists(""));
}

}  // namespace
}  // namespace tavrin
