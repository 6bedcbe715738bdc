#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>

#include "OutputTestSupport.h"
#include "PeakMemory.h"
#include "RunFixture.h"
#include "common/Error.h"
#include "convert/BackgroundRun.h"
#include "convert/ConversionRun.h"
#include "convert/Startup.h"
#include "encode/B15.h"
#include "output/AniReader.h"

namespace tavrin {
namespace {

using test::Dithered;
using test::Pattern;
using test::ReadFileText;
using test::RecordingObserver;
using test::RunFolder;
using testing::ElementsAre;

std::vector<std::uint16_t> B15Of(const Raster& raster) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(raster.Width() * raster.Height()));
  BitmapToB15(raster, words);
  return words;
}

// Writes the frames (named frame0.bmp, frame1.bmp, ...) and settings at 30 fps
// and runs the start-up, which must find nothing to fix.
TSplash Prepared(const RunFolder& folder, const std::vector<Raster>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) folder.WriteFrame("frame" + std::to_string(i) + ".bmp", frames[i]);
  folder.WriteSettings("frame*.bmp", 30);
  TSplash splash;
  const auto problems = PrepareRun(splash, folder.SettingsPath());
  EXPECT_THAT(problems, testing::IsEmpty());
  return splash;
}

TEST(ConversionRun, OneFrameGivesOneEntryTheLogAndTheCompletionMessage) {
  RunFolder folder;
  const Raster frame = Pattern(256, 192);
  TSplash splash = Prepared(folder, {frame});
  RecordingObserver view;
  ConversionRun run(splash, folder.SettingsPath(), {.previews = true});
  run.Run(&view);

  const std::int32_t compSize = splash.Screens[0].CompSize;
  EXPECT_GT(compSize, 0);
  EXPECT_EQ(compSize % 4, 0);
  const std::string line =
      "Frame:0 frame0.bmp VSync:0 CompressedSize:" + std::to_string(compSize) + "byte DecompressedSize:98304";
  EXPECT_THAT(view.log, ElementsAre(line));
  EXPECT_EQ(ReadFileText(folder / "splash.log"), line + "\r\n");
  EXPECT_EQ(run.CompletionMessage(), folder.BaseDir() + "splash.ani\r\nCreated.");

  ASSERT_EQ(view.previews.size(), 1u);
  EXPECT_EQ(view.previews[0].loaded, frame);
  EXPECT_EQ(view.previews[0].dithered, Dithered(frame));

  EXPECT_EQ(std::filesystem::file_size(folder / "splash.ani"), 24u + static_cast<std::uintmax_t>(compSize));
  const AniFile ani = LoadAni(folder / "splash.ani");
  ASSERT_EQ(ani.Entries.size(), 1u);
  EXPECT_EQ(ani.Entries[0].VSync, 0);
  EXPECT_EQ(ani.Entries[0].Offset, 24);
  EXPECT_EQ(ani.Entries[0].PixelCount, 256 * 192);
  EXPECT_EQ(ani.Entries[0].Size, compSize);
  EXPECT_EQ(ani.Frames[0], B15Of(Dithered(frame)));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "splash.ani", "splash.ini", "splash.log"}));
}

TEST(ConversionRun, LaterFramesAreDeltaStreamsAgainstFrameZero) {
  RunFolder folder;
  const std::vector<Raster> frames = {Pattern(256, 192), Pattern(256, 192), Pattern(256, 192, 128)};
  TSplash splash = Prepared(folder, frames);
  RecordingObserver view;
  ConversionRun run(splash, folder.SettingsPath());
  EXPECT_EQ(run.FrameCount(), 3);
  run.Run(&view);
  EXPECT_THROW(run.Run(), Error);  // a run runs once

  const std::string compSize = std::to_string(splash.Screens[0].CompSize);
  EXPECT_THAT(view.log,
              ElementsAre("Frame:0 frame0.bmp VSync:0 CompressedSize:" + compSize + "byte DecompressedSize:98304",
                          "Frame:1 frame1.bmp VSync:2 CompressedSize:0byte DecompressedSize:4",
                          "Frame:2 frame2.bmp VSync:4 CompressedSize:0byte DecompressedSize:98304"));
  EXPECT_EQ(ReadFileText(folder / "splash.log"), view.log[0] + "\r\n" + view.log[1] + "\r\n" + view.log[2] + "\r\n");

  const AniFile ani = LoadAni(folder / "splash.ani");
  ASSERT_EQ(ani.Entries.size(), 3u);
  EXPECT_EQ(ani.Entries[0].Size, splash.Screens[0].CompSize);
  EXPECT_EQ(ani.Entries[1].Size, 2);
  EXPECT_EQ(ani.Entries[2].Size, 256 * 192);
  EXPECT_EQ(ani.Entries[2].VSync, 4);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ani.Frames[i], B15Of(Dithered(frames[i])));
  }
  // Each frame's data went to the file, not into the run state.
  EXPECT_TRUE(splash.Data.empty());
}

TEST(ConversionRun, AShorterLaterFrameIsEncodedOverItsOwnRows) {
  RunFolder folder;
  const std::vector<Raster> frames = {Pattern(256, 8), Pattern(256, 3, 128)};
  TSplash splash = Prepared(folder, frames);
  RecordingObserver view;
  ConversionRun run(splash, folder.SettingsPath(), {.previews = true});
  run.Run(&view);

  ASSERT_EQ(view.previews.size(), 2u);
  EXPECT_EQ(view.previews[1].loaded, frames[1]);
  EXPECT_EQ(view.previews[1].dithered, Dithered(frames[1]));
  const AniFile ani = LoadAni(folder / "splash.ani");
  EXPECT_EQ(ani.Entries[1].PixelCount, 256 * 3);
  EXPECT_EQ(ani.Frames[1], B15Of(Dithered(frames[1])));
}

// The run copies a frame as loaded only for the frames its observer will
// show, whatever the number of workers.
TEST(ConversionRun, PreviewsComeOnlyWithTheFramesTheObserverWants) {
  RunFolder folder;
  const std::vector<Raster> frames = {Pattern(256, 4), Pattern(256, 4, 40), Pattern(256, 4, 80), Pattern(256, 4, 120)};
  class OddFramesOnly : public RecordingObserver {
    bool WantsPreview(int index) const override { return index % 2 == 1; }
  };
  for (int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    TSplash splash = Prepared(folder, frames);
    OddFramesOnly view;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs, .previews = true});
    run.Run(&view);
    ASSERT_EQ(view.log.size(), 4u);
    ASSERT_EQ(view.previews.size(), 2u);
    EXPECT_EQ(view.previews[0].index, 1);
    EXPECT_EQ(view.previews[1].index, 3);
    EXPECT_EQ(view.previews[1].loaded, frames[3]);
    EXPECT_EQ(view.previews[1].dithered, Dithered(frames[3]));
  }
}

TEST(ConversionRun, ATallerLaterFrameStopsTheRunNamingItAndReplacesNothing) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    TSplash splash = Prepared(folder, {Pattern(256, 4), Pattern(256, 4), Pattern(256, 5)});
    folder.WriteText("splash.ani", "previous animation");
    const auto entriesBefore = folder.Entries();
    RecordingObserver view;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    try {
      run.Run(&view);
      FAIL() << "no error";
    } catch (const ScanLineError& e) {
      EXPECT_EQ(e.what(), (folder / "frame2.bmp").string() + ": Scan line index out of range");
    }
    EXPECT_EQ(view.log.size(), 2u);  // the frames finished before it
    EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
    EXPECT_EQ(folder.Entries(), entriesBefore);
  }
}

// Each failure must leave the previous splash.ani and log byte for byte and no
// temporary file behind.
TEST(ConversionRun, AFailedRunLeavesThePreviousOutputAsItWas) {
  struct Case {
    const char* title;
    std::function<void(const RunFolder&)> breakIt;  // after a clean start-up
    const char* messagePart;
  };
  const Case cases[] = {
      {"frame vanished", [](const RunFolder& f) { std::filesystem::remove(f / "frame1.bmp"); }, "frame1.bmp"},
      {"frame corrupted", [](const RunFolder& f) { std::filesystem::resize_file(f / "frame1.bmp", 30); }, "frame1.bmp"},
      // The run encodes what it checks: a frame swapped since the start-up
      // for one of another size is refused, not written into splash.ani.
      {"frame swapped for a wider one", [](const RunFolder& f) { f.WriteFrame("frame1.bmp", Pattern(320, 4)); },
       "frame1.bmp: Width is not 256pixels."},
      {"frame swapped for a too tall one", [](const RunFolder& f) { f.WriteFrame("frame1.bmp", Pattern(256, 193)); },
       "frame1.bmp: Height is over 192pixels."},
      {"frame 0 swapped for one without rows", [](const RunFolder& f) { f.WriteFrame("frame0.bmp", Pattern(256, 0)); },
       "frame0.bmp: Height is 0pixel."},
      {"frame swapped for a folder",
       [](const RunFolder& f) {
         std::filesystem::remove(f / "frame1.bmp");
         std::filesystem::create_directory(f / "frame1.bmp");
       },
       "frame1.bmp: not a regular file"},
      {"log path is a folder",
       [](const RunFolder& f) {
         std::filesystem::remove(f / "splash.log");
         std::filesystem::create_directory(f / "splash.log");
       },
       "splash.log"},
  };
  for (const Case& c : cases) {
    for (const int jobs : {1, 2}) {
      SCOPED_TRACE(std::string(c.title) + ", jobs " + std::to_string(jobs));
      RunFolder folder;
      TSplash splash = Prepared(folder, {Pattern(256, 4), Pattern(256, 4, 128), Pattern(256, 4, 64)});
      folder.WriteText("splash.ani", "previous animation");
      folder.WriteText("splash.log", "previous log\r\n");
      c.breakIt(folder);
      const auto entriesBefore = folder.Entries();
      try {
        ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
        run.Run();
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(c.messagePart));
      }
      EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
      if (std::filesystem::is_regular_file(folder / "splash.log")) {
        EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log\r\n");
      }
      EXPECT_EQ(folder.Entries(), entriesBefore);
    }
  }
}

TEST(ConversionRun, RefusesToStartWhenItsLogWouldReplaceTheSettingsFile) {
  RunFolder folder;
  TSplash splash = Prepared(folder, {Pattern(256, 4)});
  const std::string settings = (folder / "convert.Log").string();
  std::filesystem::rename(folder.SettingsPath(), settings);
  const std::string settingsText = ReadFileText(settings);
  try {
    ConversionRun run(splash, settings);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr(settings));
  }
  EXPECT_EQ(ReadFileText(settings), settingsText);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"convert.Log", "frame0.bmp"}));
}

// Frames that differ from frame 0 in random pixels (fixed seed), one equal to
// it, one shorter: runs longer than a run word holds, single changed pixels,
// long changed stretches.
std::vector<Raster> RandomChanges(int count) {
  std::mt19937 random(8);
  const Raster base = Pattern(256, 130);
  std::vector<Raster> frames = {base, base};
  for (int i = 2; i < count; ++i) {
    Raster frame(256, i == 5 ? 70 : 130);
    CopyRaster(base, frame, 0, 0);
    const int changes = std::uniform_int_distribution<int>(1, 20000)(random);
    for (int k = 0; k < changes; ++k) {
      auto row = frame.ScanLine(std::uniform_int_distribution<int>(0, frame.Height() - 1)(random));
      const int x = std::uniform_int_distribution<int>(0, 255)(random);
      row[static_cast<std::size_t>(x) * 3 + k % 3] = static_cast<std::uint8_t>(random());
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

TEST(ConversionRun, TheOutputIsTheSameByteForByteForEveryThreadCount) {
  RunFolder folder;
  const std::vector<Raster> frames = RandomChanges(10);  // frame0 .. frame9: list order is index order
  TSplash prepared = Prepared(folder, frames);
  std::string firstAni, firstLog;
  for (const int jobs : {1, 2, 3, 8}) {
    SCOPED_TRACE(jobs);
    TSplash splash = prepared;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    run.Run();
    const std::string ani = ReadFileText(folder / "splash.ani");
    const std::string log = ReadFileText(folder / "splash.log");
    if (jobs == 1) {
      firstAni = ani;
      firstLog = log;
      // The serial run against the reader: every frame decodes to its own
      // dithered pixels.
      const AniFile read = LoadAni(folder / "splash.ani");
      ASSERT_EQ(read.Frames.size(), frames.size());
      for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.Frames[i], B15Of(Dithered(frames[i])));
      }
    } else {
      EXPECT_TRUE(ani == firstAni);
      EXPECT_EQ(log, firstLog);
    }
  }
}

// The most heap a start-up and a serial run hold at once over `frames`
// copies of one small frame.
std::size_t PeakHeapOfRun(int frames) {
  RunFolder folder;
  folder.WriteFrame("frame0000.bmp", Pattern(256, 2));
  for (int i = 1; i < frames; ++i) {
    const std::string number = std::to_string(i);
    std::filesystem::copy_file(folder / "frame0000.bmp",
                               folder / ("frame" + std::string(4 - number.size(), '0') + number + ".bmp"));
  }
  folder.WriteSettings("frame*.bmp", 30);
  const test::PeakMemory memory;
  TSplash splash;
  EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), testing::IsEmpty());
  ConversionRun(splash, folder.SettingsPath(), {.jobs = 1}).Run();
  return memory.Bytes();
}

// A run holds a frame's table entry and its name to the end, and nothing
// else of it: a few dozen bytes per frame, where a string and two arrays in
// every record took more than a hundred.
TEST(ConversionRun, HoldsOnlyATableEntryAndANamePerFrame) {
  constexpr int kFew = 50, kMany = 4000;
  const std::size_t few = PeakHeapOfRun(kFew), many = PeakHeapOfRun(kMany);
  ASSERT_GT(many, few);
  EXPECT_LE((many - few) / (kMany - kFew), 64u)
      << few << " bytes at " << kFew << " frames, " << many << " at " << kMany;
}

TEST(ConversionRun, StopsWithTheErrorOfTheEarliestFailingFrame) {
  for (const int jobs : {1, 2, 3}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    std::vector<Raster> frames(10, Pattern(256, 4));
    TSplash splash = Prepared(folder, frames);
    folder.WriteFrame("frame7.bmp", Pattern(320, 4));
    std::filesystem::resize_file(folder / "frame4.bmp", 60);
    RecordingObserver view;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    try {
      run.Run(&view);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), (folder / "frame4.bmp").string() + ": pixel data is truncated");
    }
    EXPECT_EQ(view.log.size(), 4u);
    EXPECT_EQ(folder.Entries().size(), 11u);  // the frames and splash.ini: no temporary
  }
}

// Cancels the run when it hears of a given frame.
class CancelAt : public RunObserver {
 public:
  CancelAt(ConversionRun& run, int frame) : run_(run), frame_(frame) {}
  void FrameFinished(const FinishedFrame& frame) override {
    ++heard;
    if (frame.index == frame_) run_.Cancel();
  }
  int heard = 0;

 private:
  ConversionRun& run_;
  int frame_;
};

TEST(ConversionRun, ACancelledRunStopsWithinAFrameOrTwoAndReplacesNothing) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    TSplash splash = Prepared(folder, std::vector<Raster>(8, Pattern(256, 4)));
    folder.WriteText("splash.ani", "previous animation");
    folder.WriteText("splash.log", "previous log\r\n");
    const auto entriesBefore = folder.Entries();
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    CancelAt cancel(run, 1);
    EXPECT_THROW(run.Run(&cancel), RunCancelled);
    EXPECT_LE(cancel.heard, 3);
    EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
    EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log\r\n");
    EXPECT_EQ(folder.Entries(), entriesBefore);
  }
}

TEST(BackgroundRun, HandsOutEveryLogLineInOrderTheLastFrameAndTheEnd) {
  RunFolder folder;
  const std::vector<Raster> frames = RandomChanges(6);
  TSplash splash = Prepared(folder, frames);
  BackgroundRun run(splash, folder.SettingsPath(), {.jobs = 2});
  std::atomic<int> wakes = 0;
  run.Start([&] { ++wakes; });
  std::vector<std::string> lines;
  std::shared_ptr<const FramePreview> preview;
  RunSnapshot news;
  do {
    run.Wait();
    news = run.Poll();
    lines.insert(lines.end(), news.newLogLines.begin(), news.newLogLines.end());
    if (news.preview) preview = news.preview;
  } while (news.status == RunStatus::Running);

  EXPECT_EQ(news.status, RunStatus::Done);
  EXPECT_EQ(news.message, folder.BaseDir() + "splash.ani\r\nCreated.");
  EXPECT_EQ(news.framesDone, 6);
  EXPECT_EQ(news.frameCount, 6);
  EXPECT_GE(wakes, 1);
  std::string log;
  for (const std::string& line : lines) log += line + "\r\n";
  EXPECT_EQ(ReadFileText(folder / "splash.log"), log);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->index, 5);
  EXPECT_EQ(preview->loaded, frames[5]);
  EXPECT_EQ(preview->dithered, Dithered(frames[5]));

  const RunSnapshot again = run.Poll();
  EXPECT_EQ(again.status, RunStatus::Done);
  EXPECT_TRUE(again.newLogLines.empty());
  EXPECT_EQ(again.preview, nullptr);
}

// Holds the run's thread at frame 1 until the run is cancelled.
class Gate : public RunObserver {
 public:
  void FrameFinished(const FinishedFrame& frame) override {
    if (frame.index != 1) return;
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void CancelRequested() override {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitUntilReached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

TEST(BackgroundRun, CancelledMidRunItKeepsThePreviousFilesAndLeavesNoTemporary) {
  RunFolder folder;
  TSplash splash = Prepared(folder, std::vector<Raster>(6, Pattern(256, 4)));
  folder.WriteText("splash.ani", "previous animation");
  const auto entriesBefore = folder.Entries();
  BackgroundRun run(splash, folder.SettingsPath());
  Gate gate;
  run.Start({}, &gate);
  gate.WaitUntilReached();
  EXPECT_EQ(run.Poll().status, RunStatus::Running);
  run.Cancel();
  run.Wait();
  const RunSnapshot news = run.Poll();
  EXPECT_EQ(news.status, RunStatus::Cancelled);
  EXPECT_LE(news.framesDone, 3);
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
  EXPECT_EQ(folder.Entries(), entriesBefore);
}

}  // namespace
}  // namespace tavrin
