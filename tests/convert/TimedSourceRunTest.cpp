// Videos and animated images as sources: their frames' ticks without
// SourceFPS, frames left out on shared ticks, Resize, and a clip that fails
// midway. The clips are made with the ffmpeg program (skipped without it):
// 32 x 24 FFV1 in Matroska, which stores times in milliseconds, so the ticks
// show that the clips' declared rates are used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "OutputTestSupport.h"
#include "RunFixture.h"
#include "common/Error.h"
#include "convert/BackgroundRun.h"
#include "convert/ConversionRun.h"
#include "convert/Startup.h"
#include "output/AniReader.h"
#include "output/AniTiming.h"
#include "raster/BmpWriter.h"
#include "sources/TimedSource.h"

namespace tavrin {
namespace {

using test::Pattern;
using test::ReadFileText;
using test::RecordingObserver;
using test::RunFolder;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

bool HasFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

#define SKIP_WITHOUT_FFMPEG() \
  if (!HasFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed"

// A clip of `frames` frames at `rate` (ffmpeg's notation: 30, 30000/1001).
void MakeClip(const RunFolder& folder, const std::string& name, const std::string& rate, int frames) {
  const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=32x24:rate=" + rate +
                              " -frames:v " + std::to_string(frames) + " -c:v ffv1 '" + (folder / name).string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// splash.ini with the mask, SourceFPS only when given, and Resize=1.
void WriteSettings(const RunFolder& folder, const std::string& mask, std::optional<int> fps = std::nullopt) {
  std::string text = "[ConvertSetting]\r\nSourceFileMask=" + mask + "\r\nResize=1\r\n";
  if (fps) text += "SourceFPS=" + std::to_string(*fps) + "\r\n";
  folder.WriteText("splash.ini", text);
}

struct Frame {
  std::string name;
  std::int32_t vsync;
  friend bool operator==(const Frame&, const Frame&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Frame& f) { return out << f.name << "@" << f.vsync; }
};

std::vector<Frame> FramesOf(const TSplash& splash) {
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < splash.Screens.size(); ++i)
    frames.push_back({splash.ScreenName(i), splash.Screens[i].VSync});
  return frames;
}

// floor(60 * frame * den / num): the tick of a frame at a constant rate num/den.
std::vector<Frame> AtRate(const std::string& name, int frames, std::int64_t num, std::int64_t den) {
  std::vector<Frame> result;
  for (int i = 0; i < frames; ++i) {
    result.push_back({name + ":" + std::to_string(i), static_cast<std::int32_t>(60 * i * den / num)});
  }
  return result;
}

TEST(TimedSourceStartup, TicksComeFromTheClipsOwnTimesWithoutSourceFps) {
  SKIP_WITHOUT_FFMPEG();
  struct Clip {
    const char* name;
    const char* rate;
    int frames;
  };
  struct Case {
    const char* title;
    std::vector<Clip> clips;
    std::vector<Frame> frames;
    std::int32_t dropped;
  };
  const Case cases[] = {
      // As SourceFPS=30 gives them; the container's 33 ms would make frame 1 tick 1.
      {"30 frames/s", {{"a.mkv", "30", 600}}, AtRate("a.mkv", 600, 30, 1), 0},
      // Frame 500 at tick 1001, where 30 frames/s would give 1000.
      {"30000/1001 frames/s", {{"a.mkv", "30000/1001", 600}}, AtRate("a.mkv", 600, 30000, 1001), 0},
      // b.mkv starts where a.mkv's four frames end, 4/30 s in.
      {"two clips run on",
       {{"a.mkv", "30", 4}, {"b.mkv", "30000/1001", 3}},
       {{"a.mkv:0", 0},
        {"a.mkv:1", 2},
        {"a.mkv:2", 4},
        {"a.mkv:3", 6},
        {"b.mkv:0", 8},
        {"b.mkv:1", 10},
        {"b.mkv:2", 12}},
       0},
      // Two frames a tick: the later of each pair is what the screen shows.
      {"120 frames/s", {{"a.mkv", "120", 8}}, {{"a.mkv:1", 0}, {"a.mkv:3", 1}, {"a.mkv:5", 2}, {"a.mkv:7", 3}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RunFolder folder;
    for (const Clip& clip : c.clips) MakeClip(folder, clip.name, clip.rate, clip.frames);
    WriteSettings(folder, "*.mkv");
    TSplash splash;
    EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), IsEmpty());
    EXPECT_EQ(FramesOf(splash), c.frames);
    EXPECT_EQ(splash.DroppedFrames, c.dropped);
    EXPECT_EQ(splash.FrameCount, static_cast<std::int32_t>(c.frames.size()));
  }
}

TEST(TimedSourceStartup, SourceFpsTimesEveryFrameAndAStillNeedsIt) {
  SKIP_WITHOUT_FFMPEG();
  RunFolder folder;
  MakeClip(folder, "a.mkv", "120", 4);
  folder.WriteFrame("b.bmp", Pattern(256, 192));
  TSplash splash;

  WriteSettings(folder, "a.mkv", 24);  // the existing formula, nothing left out
  EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), IsEmpty());
  EXPECT_THAT(FramesOf(splash),
              ElementsAre(Frame{"a.mkv:0", 0}, Frame{"a.mkv:1", 2}, Frame{"a.mkv:2", 5}, Frame{"a.mkv:3", 7}));
  EXPECT_EQ(splash.DroppedFrames, 0);

  WriteSettings(folder, "?.*");
  EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), ElementsAre("SourceFPS is zero."));

  // Without Resize a clip is checked as an image is, its size in the message.
  folder.WriteText("splash.ini", "[ConvertSetting]\nSourceFileMask=a.mkv\n");
  EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), ElementsAre("a.mkv Width is not 256pixels. (32 x 24)"));
}

TEST(TimedSourceRun, FramesOnSharedTicksAreLeftOutAndCountedAtTheLogsEnd) {
  SKIP_WITHOUT_FFMPEG();
  std::string firstAni;
  for (const int jobs : {1, 2, 3}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    MakeClip(folder, "clip.mkv", "120", 8);
    WriteSettings(folder, "clip.mkv");
    TSplash splash;
    ASSERT_THAT(PrepareRun(splash, folder.SettingsPath()), IsEmpty());
    RecordingObserver view;
    ConversionRun(splash, folder.SettingsPath(), {.jobs = jobs}).Run(&view);
    ASSERT_EQ(view.log.size(), 4u);
    EXPECT_THAT(view.log[3], testing::StartsWith("Frame:3 clip.mkv:7 VSync:3 "));
    const std::string log = ReadFileText(folder / "splash.log");
    EXPECT_THAT(log, testing::EndsWith(view.log[3] + "\r\nDropped 4 frames: each fell on the same 1/60 s tick as "
                                                     "the frame after it.\r\n"));
    AniReader ani(folder / "splash.ani");
    ASSERT_EQ(ani.FrameCount(), 4u);
    EXPECT_EQ(ani.Entry(3).vsync, 3);
    EXPECT_EQ(ani.Entry(0).pixelCount, 256 * 192);  // scaled from 32 x 24
    const std::string bytes = ReadFileText(folder / "splash.ani");
    if (firstAni.empty()) firstAni = bytes;
    EXPECT_EQ(bytes, firstAni);  // whatever the number of threads
  }
}

TEST(TimedSourceRun, TheWindowsLogEndsWithTheDroppedFramesToo) {
  SKIP_WITHOUT_FFMPEG();
  RunFolder folder;
  MakeClip(folder, "clip.mkv", "120", 4);
  WriteSettings(folder, "clip.mkv");
  TSplash splash;
  ASSERT_THAT(PrepareRun(splash, folder.SettingsPath()), IsEmpty());
  BackgroundRun run(splash, folder.SettingsPath());
  run.Start([] {});
  run.Wait();
  const RunSnapshot news = run.Poll();
  EXPECT_EQ(news.status, RunStatus::Done);
  ASSERT_EQ(news.newLogLines.size(), 3u);
  EXPECT_EQ(news.newLogLines[2], DroppedFramesLine(2));
}

// A still image with Resize is scaled as a timed source's frames are.
TEST(TimedSourceRun, ResizeScalesAStillImageToTheScreensWidth) {
  RunFolder large, scaled;
  const Raster picture = Pattern(512, 400);
  large.WriteFrame("frame0.bmp", picture);
  WriteSettings(large, "frame*.bmp", 30);
  Raster expected;
  ScaleToScreenWidth(picture, expected);
  ASSERT_EQ(expected.Width(), 256);
  ASSERT_EQ(expected.Height(), 192);  // the middle 192 of 200 rows
  scaled.WriteFrame("frame0.bmp", expected);
  scaled.WriteSettings("frame*.bmp", 30);
  for (const RunFolder* folder : {&large, &scaled}) {
    TSplash splash;
    ASSERT_THAT(PrepareRun(splash, folder->SettingsPath()), IsEmpty());
    ConversionRun(splash, folder->SettingsPath()).Run();
  }
  EXPECT_EQ(ReadFileText(large / "splash.ani"), ReadFileText(scaled / "splash.ani"));
}

TEST(TimedSourceRun, ADecoderErrorMidwayStopsTheRunNamingTheFrameAndReplacesNothing) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    std::filesystem::copy_file(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "video/bad/damaged-frame-2.mkv",
                               folder / "clip.mkv");
    WriteSettings(folder, "clip.mkv", 10);
    folder.WriteText("splash.ani", "previous animation");
    folder.WriteText("splash.log", "previous log");
    const auto entriesBefore = folder.Entries();
    TSplash splash;
    ASSERT_THAT(PrepareRun(splash, folder.SettingsPath()), IsEmpty());  // no frame is decoded at start-up
    RecordingObserver view;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    try {
      run.Run(&view);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr((folder / "clip.mkv").string() + ": frame 2"));
    }
    EXPECT_EQ(view.log.size(), 2u);  // the frames before it
    EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
    EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log");
    EXPECT_EQ(folder.Entries(), entriesBefore);
  }
}

}  // namespace
}  // namespace tavrin
