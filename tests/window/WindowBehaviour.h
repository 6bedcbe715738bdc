#pragma once
// The window's behaviour as tests, written once and run through every window:
// the presenter with a recording view (app_tests), and the Qt window with
// answered dialogs (gui_tests). A window driver plays the user and reads what
// the window shows:
//
//   struct Driver {
//     std::optional<std::string> choice;      // the open dialog's answer
//     void HoldRun();             // before Start: the run will wait at its
//                                 // first frame until it is cancelled
//     void Start(const std::string& argument);  // creates the window
//     void ShowAndRunToEnd();     // shows it; returns once no run is going
//     void ShowWhileTheRunIsHeld();  // shows it; returns once the run is
//                                    // held at its first frame
//     void Close();               // closes the window
//     WindowPresenter::Phase CurrentPhase() const;
//     int Asked() const;         // how often the open dialog was shown
//     std::vector<std::string> Messages() const, Errors() const, Log() const;
//     std::string Caption() const;
//     const Raster* Preview() const;  // null until the preview is prepared
//     bool Ended() const;        // the program ends (window closed)
//   };
//
// Box texts are compared in the core's form, with CRLF line breaks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "RunFixture.h"
#include "ScopedLanguage.h"
#include "convert/ConversionRun.h"
#include "encode/Delta.h"
#include "encode/Dither.h"
#include "window/WindowPresenter.h"

namespace tavrin::test {

// Holds the run's thread at its first finished frame until the run is
// cancelled, so a test can close the window in the middle of a run, whatever
// the pace of the machine. Given to the window as its run observer.
class RunGate : public RunObserver {
 public:
  void Hold() { hold_ = true; }

  void FrameFinished(const FinishedFrame&) override {
    std::unique_lock lock(mutex_);
    if (!hold_ || arrived_) return;
    arrived_ = true;
    changed_.notify_all();
    // A bound only a broken test reaches.
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return cancelled_; });
  }

  void CancelRequested() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

  bool Arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

  // For a test whose thread need not run an event loop meanwhile.
  bool WaitUntilArrived() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return arrived_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool arrived_ = false;
  bool cancelled_ = false;
};

}  // namespace tavrin::test

namespace tavrin {

using test::Dithered;
using test::Pattern;
using test::ReadFileText;
using test::RunFolder;

template <typename Driver>
class WindowBehaviour : public testing::Test {
 protected:
  RunFolder folder;
};

TYPED_TEST_SUITE_P(WindowBehaviour);

using Phase = WindowPresenter::Phase;

TYPED_TEST_P(WindowBehaviour, EndsSilentlyWhenThereIsNoSettingsFile) {
  const std::string missing = (this->folder / "missing.ini").string();
  struct Case {
    const char* name;
    std::string argument;
    std::optional<std::string> choice;
  } cases[] = {
      {"no argument, dialog cancelled", "", std::nullopt},
      {"missing argument, dialog cancelled", missing, std::nullopt},
      {"folder as argument, dialog cancelled", this->folder.Path().string(), std::nullopt},
      {"dialog names a missing file", "", missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeParam window;
    window.choice = c.choice;
    window.Start(c.argument);
    EXPECT_EQ(window.CurrentPhase(), Phase::Ended);
    EXPECT_TRUE(window.Ended());
    EXPECT_EQ(window.Asked(), 1);
    EXPECT_THAT(window.Messages(), testing::IsEmpty());
    EXPECT_THAT(window.Errors(), testing::IsEmpty());
  }
}

TYPED_TEST_P(WindowBehaviour, GoodStartUpPreparesABlackPreviewAndShowsNothingBeforeTheWindowIsOnScreen) {
  this->folder.WriteFrame("frame0.bmp", Pattern(256, 2));
  this->folder.WriteSettings();
  struct Case {
    const char* name;
    std::string argument;
    int asked;
  } cases[] = {{"settings as argument", this->folder.SettingsPath(), 0}, {"settings chosen in the dialog", "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeParam window;
    window.choice = this->folder.SettingsPath();
    window.Start(c.argument);
    EXPECT_EQ(window.CurrentPhase(), Phase::Ready);
    EXPECT_EQ(window.Asked(), c.asked);
    ASSERT_NE(window.Preview(), nullptr);
    EXPECT_EQ(*window.Preview(), Raster(256, 384));
    EXPECT_EQ(window.Caption(), "Fixed Tavrin");
    EXPECT_THAT(window.Messages(), testing::IsEmpty());
    EXPECT_THAT(window.Errors(), testing::IsEmpty());
    EXPECT_THAT(window.Log(), testing::IsEmpty());
    EXPECT_FALSE(window.Ended());
  }
}

TYPED_TEST_P(WindowBehaviour, StartUpProblemsAreShownInOneBoxThenTheProgramEnds) {
  this->folder.WriteFrame("f0.bmp", Raster(320, 1));
  this->folder.WriteFrame("f1.bmp", Raster(300, 200));
  this->folder.WriteFrame("f2.bmp", Raster(256, 193));
  this->folder.WriteSettings("f*.bmp", std::nullopt);
  TypeParam window;
  window.Start(this->folder.SettingsPath());

  // The exact lines, then the hints tavrin-cli prints below them.
  EXPECT_EQ(window.CurrentPhase(), Phase::Ended);
  EXPECT_THAT(
      window.Messages(),
      testing::ElementsAre("f0.bmp Width is not 256pixels.\r\n"
                           "f1.bmp Width is not 256pixels.\r\n"
                           "f1.bmp Height is over 192pixels.\r\n"
                           "f2.bmp Height is over 192pixels.\r\n"
                           "SourceFPS is zero.\r\n"
                           "\r\n"
                           "hint: f0.bmp is 320 x 1 pixels, and 2 more files are not of the screen's size "
                           "either (256 pixels wide and 1 to 192 high): write Resize=1 in [ConvertSetting] of " +
                           this->folder.SettingsPath() +
                           " to have the frames scaled to 256 pixels wide\r\n"
                           "hint: SourceFPS is missing from [ConvertSetting] in " +
                           this->folder.SettingsPath() + "\r\n"));
  EXPECT_THAT(window.Errors(), testing::IsEmpty());
  EXPECT_TRUE(window.Ended());
  EXPECT_EQ(window.Preview(), nullptr);
}

TYPED_TEST_P(WindowBehaviour, FrameThatCannotBeLoadedAtStartUpLeavesTheWindowOpenAndIdle) {
  this->folder.WriteText("frame0.bmp", "not a bitmap");
  this->folder.WriteSettings();
  TypeParam window;
  window.Start(this->folder.SettingsPath());
  window.ShowAndRunToEnd();

  EXPECT_EQ(window.CurrentPhase(), Phase::Idle);
  EXPECT_THAT(window.Errors(),
              testing::ElementsAre((this->folder / "frame0.bmp").string() + ": Bitmap image is not valid."));
  EXPECT_THAT(window.Messages(), testing::IsEmpty());
  EXPECT_FALSE(window.Ended());
  EXPECT_EQ(window.Preview(), nullptr);
  EXPECT_THAT(window.Log(), testing::IsEmpty());
}

// Under a Japanese language the exact lines stay English and the hints are
// Japanese, in the problem box as in the error box of a frame that cannot be
// read (a JPEG named as a bitmap).
TYPED_TEST_P(WindowBehaviour, BoxesGiveTheirHintsInTheUsersLanguage) {
  const test::ScopedLanguage japanese("ja");
  this->folder.WriteFrame("f0.bmp", Raster(320, 1));
  this->folder.WriteSettings("f*.bmp", std::nullopt);
  {
    TypeParam window;
    window.Start(this->folder.SettingsPath());
    EXPECT_THAT(
        window.Messages(),
        testing::ElementsAre("f0.bmp Width is not 256pixels.\r\nSourceFPS is zero.\r\n\r\n"
                             "ヒント: f0.bmp は 320 x 1 ピクセルですが、画面に表示できるフレームは幅 256 "
                             "ピクセル、高さ 1 ～ 192 ピクセルです。" +
                             this->folder.SettingsPath() +
                             " の [ConvertSetting] に Resize=1 と書くと、フレームを幅 256 ピクセルに拡大縮小"
                             "します\r\n"
                             "ヒント: " +
                             this->folder.SettingsPath() + " の [ConvertSetting] に SourceFPS がありません\r\n"));
  }
  this->folder.WriteText("f0.bmp", "\xFF\xD8\xFF\xE0\x00\x10JFIF");
  this->folder.WriteSettings("f*.bmp", 30);
  TypeParam window;
  window.Start(this->folder.SettingsPath());
  const std::string frame = (this->folder / "f0.bmp").string();
  EXPECT_EQ(window.CurrentPhase(), Phase::Idle);
  EXPECT_THAT(window.Errors(),
              testing::ElementsAre(frame + ": Bitmap image is not valid.\r\n\r\nヒント: " + frame +
                                   " は JPEG 画像のため読み込めません。フレームを BMP か PNG で保存してください\r\n"));
}

TYPED_TEST_P(WindowBehaviour, FullRunShowsProgressWritesTheFilesShowsCompletionAndEnds) {
  this->folder.WriteFrame("frame0.bmp", Pattern(256, 4));
  this->folder.WriteFrame("frame1.bmp", Pattern(256, 2, 50));
  const Raster last = Pattern(256, 3, 128);
  this->folder.WriteFrame("frame2.bmp", last);
  this->folder.WriteSettings();
  TypeParam window;
  window.Start(this->folder.SettingsPath());
  window.ShowAndRunToEnd();

  EXPECT_EQ(window.CurrentPhase(), Phase::Ended);
  EXPECT_THAT(window.Errors(), testing::IsEmpty());
  const std::vector<std::string> log = window.Log();  // every line, in order
  ASSERT_EQ(log.size(), 3u);
  EXPECT_THAT(log[0], testing::AllOf(testing::StartsWith("Frame:0 frame0.bmp VSync:0 CompressedSize:"),
                                     testing::EndsWith("byte DecompressedSize:2048")));
  EXPECT_THAT(log[1], testing::StartsWith("Frame:1 frame1.bmp VSync:2 CompressedSize:0byte DecompressedSize:"));
  EXPECT_THAT(log[2], testing::StartsWith("Frame:2 frame2.bmp VSync:4 CompressedSize:0byte DecompressedSize:"));
  EXPECT_EQ(ReadFileText(this->folder / "splash.log"), log[0] + "\r\n" + log[1] + "\r\n" + log[2] + "\r\n");

  // The preview ends on the last frame, its dithered form right below it;
  // the caption has counted to the end.
  ASSERT_NE(window.Preview(), nullptr);
  Raster expected(256, 384);
  DrawFrameOnPreview(expected, last, Dithered(last));
  const Raster& shown = *window.Preview();
  for (int y = 0; y < 6; ++y) {
    EXPECT_TRUE(std::ranges::equal(shown.ScanLine(y), expected.ScanLine(y))) << "row " << y;
  }
  EXPECT_EQ(window.Caption(), "Fixed Tavrin - Frame 3 of 3");

  EXPECT_THAT(window.Messages(), testing::ElementsAre(this->folder.BaseDir() + "splash.ani\r\nCreated."));
  EXPECT_TRUE(window.Ended());
  EXPECT_EQ(this->folder.Entries(), (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "frame2.bmp", "splash.ani",
                                                              "splash.ini", "splash.log"}));
}

// With a tolerance the lower preview is what the device will show: the key
// frame's pixels where they were kept; the completion box tells the cost
// after "Created.", the log does not.
TYPED_TEST_P(WindowBehaviour, ToleranceShowsTheDevicesViewAndTheCostAfterCreated) {
  const Raster key = Pattern(256, 4, 40);
  Raster last = key;
  std::size_t i = 0;
  for (auto& b : last.Pixels()) b = static_cast<std::uint8_t>(b + (i++ % 5 == 0 ? 8 : 0));
  last.ScanLine(1)[30] = 255;
  this->folder.WriteFrame("frame0.bmp", key);
  this->folder.WriteFrame("frame1.bmp", last);
  this->folder.WriteText("splash.ini",
                         "[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\nTolerance=1\r\n");
  TypeParam window;
  window.Start(this->folder.SettingsPath());
  window.ShowAndRunToEnd();

  Raster device = Dithered(last);
  KeepReferencePixels(device, Dithered(key), 1);
  ASSERT_NE(device, Dithered(last));
  ASSERT_NE(window.Preview(), nullptr);
  Raster expected(256, 384);
  DrawFrameOnPreview(expected, last, device);
  EXPECT_EQ(*window.Preview(), expected);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_THAT(window.Messages()[0],
              testing::StartsWith(this->folder.BaseDir() + "splash.ani\r\nCreated.\r\nTolerance 1: "));
  EXPECT_THAT(window.Messages()[0], testing::HasSubstr("\r\nWorst frame: 1, "));
  ASSERT_EQ(window.Log().size(), 2u);
  EXPECT_EQ(ReadFileText(this->folder / "splash.log"), window.Log()[0] + "\r\n" + window.Log()[1] + "\r\n");
}

TYPED_TEST_P(WindowBehaviour, FailingRunShowsTheErrorAndKeepsTheWindowOpenWithItsLog) {
  this->folder.WriteFrame("frame0.bmp", Pattern(256, 1));
  this->folder.WriteFrame("frame1.bmp", Pattern(256, 2));  // taller than the reference
  this->folder.WriteSettings();
  TypeParam window;
  window.Start(this->folder.SettingsPath());
  window.ShowAndRunToEnd();

  EXPECT_EQ(window.CurrentPhase(), Phase::Idle);
  ASSERT_EQ(window.Errors().size(), 1u);
  EXPECT_THAT(window.Errors()[0], testing::EndsWith("Scan line index out of range."));
  EXPECT_THAT(window.Messages(), testing::IsEmpty());
  EXPECT_FALSE(window.Ended());
  ASSERT_EQ(window.Log().size(), 1u);
  EXPECT_THAT(window.Log()[0], testing::StartsWith("Frame:0 frame0.bmp "));
  EXPECT_EQ(this->folder.Entries(), (std::vector<std::string>{"frame0.bmp", "frame1.bmp", "splash.ini"}));
}

TYPED_TEST_P(WindowBehaviour, ClosingTheWindowMidRunStopsItAndKeepsThePreviousFiles) {
  std::vector<std::string> expected = {"splash.ani", "splash.ini", "splash.log"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "frame" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bmp";
    this->folder.WriteFrame(name, Pattern(256, 192, i));
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  this->folder.WriteSettings();
  this->folder.WriteText("splash.ani", "previous animation");
  this->folder.WriteText("splash.log", "previous log");
  TypeParam window;
  window.HoldRun();
  window.Start(this->folder.SettingsPath());
  window.ShowWhileTheRunIsHeld();
  window.Close();

  EXPECT_EQ(window.CurrentPhase(), Phase::Ended);
  EXPECT_TRUE(window.Ended());
  EXPECT_THAT(window.Messages(), testing::IsEmpty());
  EXPECT_THAT(window.Errors(), testing::IsEmpty());
  EXPECT_EQ(ReadFileText(this->folder / "splash.ani"), "previous animation");
  EXPECT_EQ(ReadFileText(this->folder / "splash.log"), "previous log");
  EXPECT_EQ(this->folder.Entries(), expected);  // no temporary left behind
}

REGISTER_TYPED_TEST_SUITE_P(WindowBehaviour, EndsSilentlyWhenThereIsNoSettingsFile,
                            BoxesGiveTheirHintsInTheUsersLanguage,
                            GoodStartUpPreparesABlackPreviewAndShowsNothingBeforeTheWindowIsOnScreen,
                            StartUpProblemsAreShownInOneBoxThenTheProgramEnds,
                            FrameThatCannotBeLoadedAtStartUpLeavesTheWindowOpenAndIdle,
                            FullRunShowsProgressWritesTheFilesShowsCompletionAndEnds,
                            ToleranceShowsTheDevicesViewAndTheCostAfterCreated,
                            FailingRunShowsTheErrorAndKeepsTheWindowOpenWithItsLog,
                            ClosingTheWindowMidRunStopsItAndKeepsThePreviousFiles);

}  // namespace tavrin
