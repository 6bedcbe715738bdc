/*
 * Drives a conversion that runs on a thread of its own: Start, then Wait and Poll until the status
 * is no longer Running, with Cancel in between in the second test. The first test joins what
 * successive snapshots hand out and compares it with the log file and the source frames. The
 * second holds the run inside an observer call, so that the cancel surely comes before the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PreparedRun.h"
#include "RunFixture.h"
#include "convert/BackgroundRun.h"
#include "convert/ConversionRun.h"

namespace tavrin {
namespace {

using test::Dithered;
using test::Pattern;
using test::Prepared;
using test::RandomChanges;
using test::ReadFileText;
using test::RunFolder;

// And when the window hears of the end, the previous splash.ani the run
// replaced is gone: the window may stay open for long.
TEST(BackgroundRun, HandsOutEveryLogLineInOrderTheLastFrameAndTheEnd) {
  RunFolder folder;
  const std::vector<Raster> frames = RandomChanges(6);
  TSplash splash = Prepared(folder, frames);
  folder.WriteText("splash.ani", "previous animation");
  folder.WriteText("splash.log", "previous log");
  // Both outputs exist already, so the run must leave exactly these names; one more would be a
  // temporary or the replaced splash.ani.
  const std::vector<std::string> entries = folder.Entries();
  BackgroundRun run(splash, folder.SettingsPath(), {.jobs = 2});
  std::atomic<int> wakes = 0;
  run.Start([&] { ++wakes; });
  std::vector<std::string> lines;
  std::shared_ptr<const FramePreview> preview;
  RunSnapshot news;
  // A snapshot carries only the lines that are new since the last Poll, and perhaps no preview, so
  // lines are appended and the latest preview kept. The status is tested last, so that the final
  // snapshot is gathered too.
  do {
    run.Wait();
    news = run.Poll();
    lines.insert(lines.end(), news.newLogLines.begin(), news.newLogLines.end());
    if (news.preview) preview = news.preview;
  } while (news.status == RunStatus::Running);

  EXPECT_EQ(news.status, RunStatus::Done);
  EXPECT_EQ(folder.Entries(), entries);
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
    // Waiting releases the mutex, so the test's thread can see reached_ and CancelRequested can
    // set open_ while the frame is held.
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
  folder.WriteText("splash.log", "previous log");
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
  // The cancel comes while frame 1 is being reported; the bound leaves room for one frame after
  // it.
  EXPECT_LE(news.framesDone, 3);
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
  EXPECT_EQ(folder.Entries(), entriesBefore);
}

}  // namespace
}  // namespace tavrin
