/*
 * Checks the start-up run, which reads the settings, finds and checks the frames and fills in the
 * run state before a conversion. Problems with sizes or settings come back as a list of messages,
 * while a frame that cannot be loaded throws, unless the caller asks for such frames to be listed
 * too. The tests work on real files in a folder of their own, because the file names, sizes and
 * kinds are what is being checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "../sources/BmpBuilder.h"
#include "RunFixture.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "convert/Startup.h"

namespace tavrin {
namespace {

using test::Pattern;
using test::RunFolder;

struct FrameSize {
  const char* name;
  int width, height;
};

// One folder and the messages it must give; an empty list of problems means that the run may
// start.
struct ProblemCase {
  const char* title;
  std::vector<FrameSize> frames;
  const char* mask;
  std::optional<int> fps;
  std::vector<std::string> problems;
};

TEST(PrepareRun, ReportsEveryProblemInTheOrderFound) {
  // The expected lists fix the order as well: frames by name, width before height within a frame,
  // and the frame rate last. Heights from 1 to 192 pass. Only a rate of zero or none is a problem,
  // so -30 goes through.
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
    // The folder is new for each case, so that a mask such as *.bmp cannot pick up frames of the
    // case before.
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
  // Written out of order, so that the sorted names below cannot come from the order of creation.
  for (const char* name : {"frame2.bmp", "frame0.bmp", "frame1.bmp"}) folder.WriteFrame(name, Pattern(256, 4));
  folder.WriteSettings("frame*.bmp", 24);
  TSplash splash;
  ASSERT_EQ(PrepareRun(splash, folder.SettingsPath()), std::vector<std::string>{});
  EXPECT_EQ(splash.BaseDir, folder.BaseDir());
  EXPECT_EQ(splash.SourceFPS, 24);
  ASSERT_EQ(splash.FrameCount, 3);
  ASSERT_EQ(splash.Screens.size(), 3u);
  ASSERT_EQ(splash.FileNames.size(), 3u);
  EXPECT_EQ(splash.FileNames[0], "frame0.bmp");
  EXPECT_EQ(splash.FileNames[2], "frame2.bmp");
  // A 256 x 4 frame has 1024 pixels; zero shows that start-up makes room for the frame but does
  // not convert it.
  EXPECT_EQ(splash.Screens[1].PixelCount, 0);
  EXPECT_TRUE(splash.Data.empty());
}

TEST(PrepareRun, ACorruptFrameStopsStartUpWithTheReadersMessage) {
  RunFolder folder;
  folder.WriteFrame("frame0.bmp", Pattern(256, 4));
  std::filesystem::copy_file(folder / "frame0.bmp", folder / "frame1.bmp");
  // Twenty bytes keep the bitmap's signature but end inside its headers, so the file is still
  // taken for a bitmap and fails in the reader.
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
  // Letter case does not count, so convert.LOG and SPLASH.ANI are refused even where the file
  // system tells them apart from the output names.
  for (const char* name : {"convert.log", "convert.LOG", "SPLASH.ANI"}) {
    SCOPED_TRACE(name);
    RunFolder folder;
    folder.WriteFrame("frame0.bmp", Pattern(256, 4));
    folder.WriteSettings();
    const std::string settings = (folder / name).string();
    // Renaming keeps the settings text and the frame valid, which leaves the name as the one thing
    // to report.
    std::filesystem::rename(folder.SettingsPath(), settings);
    TSplash splash;
    const std::vector<std::string> problems = PrepareRun(splash, settings);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], testing::StartsWith(settings + " Settings file would be overwritten by"));
  }
  EXPECT_EQ(OutputOverwritesSettings("dir/splash.ini"), "");
  // A file called just "log" has no extension and is not taken for a log file. The empty result
  // means that no output would overwrite it.
  EXPECT_EQ(OutputOverwritesSettings("log"), "");
}

// A run-length (RLE8) frame whose stream moves outside the image.
std::vector<std::byte> RunLengthFrame(int width, int height) {
  // The stream draws two pixels of colour 1, moves 255 to the right and 255 rows on, then ends the
  // bitmap. In a 256 x 2 image that leads to column 257, outside both width and height.
  return test::BuildBmp({.width = width,
                         .height = height,
                         .bitCount = 8,
                         .compression = 1,
                         .palette = {0x000000, 0xFFFFFF},
                         .pixels = {2, 1, 0, 2, 255, 255, 0, 1}});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  // Binary mode keeps Windows from writing a byte 10 as two bytes. The stream is a temporary, so
  // the file is closed and complete when this statement ends.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(PrepareRun, DecodesARunLengthFrameOfTheRightSizeAndNoOtherAtStartUp) {
  RunFolder folder;
  folder.WriteSettings("*.bmp");
  // Its size is wrong: reported from the header, the stream is never read
  // (a few bytes claiming 4096 x 4096 take no memory).
  WriteBytes(folder / "a.bmp", RunLengthFrame(4096, 4096));
  TSplash splash;
  EXPECT_EQ(PrepareRun(splash, folder.SettingsPath()),
            (std::vector<std::string>{"a.bmp Width is not 256pixels.", "a.bmp Height is over 192pixels."}));
  // The right size: the stream is decoded now, and its fault stops the start-up.
  WriteBytes(folder / "b.bmp", RunLengthFrame(256, 2));
  // The wrongly sized a.bmp still matches the mask, but the exception takes the place of the whole
  // list, so its two problems are not returned here.
  try {
    PrepareRun(splash, folder.SettingsPath());
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), (folder / "b.bmp").string() + ": run-length data moves outside the image");
  }
}

// A file whose content is no kind of source read gets one line naming it and
// what the build reads, and asks for no frame rate; a file named as a bitmap
// is one that is not valid, a still image that needs SourceFPS.
TEST(PrepareRun, AFileOfNoKindReadIsOneProblemAndAsksForNoFrameRate) {
  const std::string notRead =
      ": the file is no image or video this build reads (it reads BMP, PNG, APNG, GIF, WebP, Matroska/WebM, MP4/MOV "
      "and AVI)";
  struct Case {
    const char* title;
    std::vector<std::pair<const char*, const char*>> files;  // name, content (null: a bitmap)
    const char* mask;
    std::optional<int> fps;
    std::vector<std::string> problems;  // "{dir}" stands for the folder
  };
  // A missing frame rate is reported only where a still image needs it: not for the empty clip
  // alone, but for a.bmp beside it and for the text file named frame0.bmp.
  const Case cases[] = {
      {"an empty clip", {{"clip.mkv", ""}}, "clip.*", std::nullopt, {"{dir}clip.mkv" + notRead}},
      {"text named as a clip", {{"clip.mp4", "not a video"}}, "clip.*", std::nullopt, {"{dir}clip.mp4" + notRead}},
      {"text named as a bitmap",
       {{"frame0.bmp", "not a bitmap"}},
       "frame*.*",
       std::nullopt,
       {"{dir}frame0.bmp: Bitmap image is not valid", "SourceFPS is zero."}},
      {"an empty clip beside a bitmap",
       {{"a.bmp", nullptr}, {"b.mkv", ""}},
       "?.*",
       std::nullopt,
       {"{dir}b.mkv" + notRead, "SourceFPS is zero."}},
      {"an empty clip with a frame rate", {{"clip.mkv", ""}}, "clip.*", 30, {"{dir}clip.mkv" + notRead}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RunFolder folder;
    for (const auto& [name, content] : c.files) {
      // Null and "" differ: null writes a good bitmap, "" an empty file.
      if (content == nullptr) {
        folder.WriteFrame(name, Pattern(256, 4));
      } else {
        folder.WriteText(name, content);
      }
    }
    folder.WriteSettings(c.mask, c.fps);
    std::vector<std::string> expected;
    for (std::string line : c.problems) {
      // The folder's path is known only once the case runs. The mark is 5 characters long, and
      // BaseDir ends in a separator, so the file name can follow directly.
      if (line.starts_with("{dir}")) line = folder.BaseDir() + line.substr(5);
      expected.push_back(line);
    }
    TSplash splash;
    EXPECT_EQ(PrepareRun(splash, folder.SettingsPath(), UnloadableFrames::List), expected);
    // Stopping at the first, the window's way, gives the same line.
    try {
      PrepareRun(splash, folder.SettingsPath());
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // In every case the line about the unreadable file comes first, so it is the one the
      // exception must carry.
      EXPECT_EQ(e.what(), expected.front());
    }
  }
}

#ifndef _WIN32
// Opening a FIFO for reading can wait forever for a writer, and /dev/zero never ends, so a
// start-up that just read them would hang. Both are POSIX features, hence the guard for Windows.
TEST(PrepareRun, FramesAndSettingsThatAreNotRegularFilesFailAtOnce) {
  struct Case {
    const char* title;
    const char* name;  // made into something else than a file
    std::function<void(const std::filesystem::path&)> make;
    const char* message;
  };
  // ASSERT_EQ returns from the lambda alone, and needs it to return void.
  const auto fifo = [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
  const auto endless = [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); };
  // The settings come first and are valid; the 1048576 semicolons after them push the file past
  // the limit, so size is the only reason to refuse it.
  const auto huge = [](const std::filesystem::path& p) {
    std::ofstream(p) << "[ConvertSetting]\r\nSourceFileMask=*.bmp\r\n" << std::string(1 << 20, ';');
  };
  const Case cases[] = {
      {"frame is a FIFO", "frame1.bmp", fifo, ": not a regular file"},
      {"frame is the endless device", "frame1.bmp", endless, ": not a regular file"},
      {"settings file is a FIFO", "splash.ini", fifo, ": not a regular file"},
      {"settings file is the endless device", "splash.ini", endless, ": not a regular file"},
      {"settings file past 1 MiB", "splash.ini", huge, ": file is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RunFolder folder;
    folder.WriteFrame("frame0.bmp", Pattern(256, 4));
    folder.WriteSettings();
    // A FIFO or link cannot be made under a name already in use. For frame1.bmp there is nothing
    // to remove, which is no error.
    std::filesystem::remove(folder / c.name);
    c.make(folder / c.name);
    TSplash splash;
    try {
      PrepareRun(splash, folder.SettingsPath());
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const InputFileError& e) {
      EXPECT_EQ(e.what(), (folder / c.name).string() + c.message);
    }
  }
}
#endif

TEST(SettingsFileExists, OnlyForAFile) {
  RunFolder folder;
  folder.WriteSettings();
  EXPECT_TRUE(SettingsFileExists(folder.SettingsPath()));
  EXPECT_FALSE(SettingsFileExists((folder / "missing.ini").string()));
  // The folder does exist, so a plain check for existence would wrongly accept it.
  EXPECT_FALSE(SettingsFileExists(folder.Path().string()));
  EXPECT_FALSE(SettingsFileExists(""));
}

}  // namespace
}  // namespace tavrin
