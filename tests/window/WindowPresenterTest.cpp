#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "WindowBehaviour.h"
#include "window/WindowPresenter.h"

namespace tavrin {
namespace {

// A window that answers the open dialog with a prepared choice and records
// everything it is told. The test's thread plays the window's thread: news
// from the run becomes a News call there, a scheduled refresh a Refresh call.
class FakeWindow : public WindowView {
 public:
  std::optional<std::string> choice;
  int asked = 0;
  std::optional<Raster> preview;
  std::vector<std::string> log;
  std::string caption = kWindowCaption;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  bool ended = false;

  std::optional<std::string> AskSettingsFile() override {
    ++asked;
    return choice;
  }
  void ClearPreview() override { preview.emplace(kPreviewWidth, kPreviewHeight); }
  void ShowFrame(const Raster& loaded, const Raster& dithered) override {
    DrawFrameOnPreview(preview.value(), loaded, dithered);
  }
  void AddLogLines(std::span<const std::string> lines) override { log.insert(log.end(), lines.begin(), lines.end()); }
  void ShowCaption(const std::string& text) override { caption = text; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void End() override { ended = true; }

  void PostNews() override {
    std::lock_guard lock(mutex_);
    news_ = true;
    changed_.notify_all();
  }
  // The fake's clock runs at once: the refresh is due on the next turn.
  void ScheduleRefresh(int) override { refreshDue = true; }
  bool refreshDue = false;

  // Waits for news from the run (a bound only a hung run reaches).
  bool WaitForNews() {
    std::unique_lock lock(mutex_);
    const bool arrived = changed_.wait_for(lock, std::chrono::seconds(60), [this] { return news_; });
    news_ = false;
    return arrived;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool news_ = false;
};

// The presenter with the recording window, driven as the behaviour tests ask.
class FakeDriver {
  using Phase = WindowPresenter::Phase;

 public:
  std::optional<std::string> choice;

  void Start(const std::string& argument) {
    window_.choice = choice;
    presenter_.Start(argument, std::nullopt, &gate_);
  }
  void ShowAndRunToEnd() {
    presenter_.WindowShown();
    while (presenter_.CurrentPhase() == Phase::Running) {
      if (std::exchange(window_.refreshDue, false)) {
        presenter_.Refresh();
        continue;
      }
      ASSERT_TRUE(window_.WaitForNews()) << "the run stopped posting news";
      presenter_.News();
    }
  }
  void HoldRun() { gate_.Hold(); }
  // Hands the run's first news to the presenter before the window is shown.
  void DeliverNewsBeforeShown() {
    ASSERT_TRUE(window_.WaitForNews()) << "the run never posted news";
    presenter_.News();
  }
  void ShowWhileTheRunIsHeld() {
    presenter_.WindowShown();
    ASSERT_TRUE(gate_.WaitUntilArrived()) << "the run never finished a frame";
  }
  void Close() {
    presenter_.Close();
    window_.End();  // the window closes itself after telling the presenter
  }

  Phase CurrentPhase() const { return presenter_.CurrentPhase(); }
  int Asked() const { return window_.asked; }
  std::vector<std::string> Messages() const { return window_.messages; }
  std::vector<std::string> Errors() const { return window_.errors; }
  std::vector<std::string> Log() const { return window_.log; }
  std::string Caption() const { return window_.caption; }
  const Raster* Preview() const { return window_.preview ? &*window_.preview : nullptr; }
  bool Ended() const { return window_.ended; }

 private:
  test::RunGate gate_;
  FakeWindow window_;
  WindowPresenter presenter_{window_};  // last: its run goes before the gate
};

INSTANTIATE_TYPED_TEST_SUITE_P(Presenter, WindowBehaviour, FakeDriver);

// A clip whose frames 2 and 3 fall on one tick: the log ends with its exact
// line, the completion box with the hint tavrin-cli prints after it.
TEST(Presenter, CompletionBoxSaysWhatTheDroppedFramesMean) {
  test::RunFolder folder;
  std::filesystem::copy_file(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "video/timing/vfr.mkv", folder / "vfr.mkv");
  folder.WriteText("splash.ini", "[ConvertSetting]\nSourceFileMask=vfr.mkv\nResize=1\n");
  FakeDriver window;
  window.Start(folder.SettingsPath());
  window.ShowAndRunToEnd();
  EXPECT_THAT(window.Log(),
              testing::Contains("Dropped 1 frame: each fell on the same 1/60 s tick as the frame after it."));
  EXPECT_THAT(window.Messages(),
              testing::ElementsAre(folder.BaseDir() +
                                   "splash.ani\r\nCreated.\r\n\r\n"
                                   "hint: 1 frame was not stored: it fell on the same 1/60 s tick as the next one, and "
                                   "the screen shows one picture a tick. To store every frame, write SourceFPS=60 or "
                                   "less in [ConvertSetting] (the frames are then timed by their number, not by the "
                                   "clips' own times)\r\n"));
}

// The run starts with the window, so it converts while the window is put on
// screen; what it did, its end included, is shown once the window is there.
TEST(WindowPresenter, RunConvertsBeforeTheWindowIsShownButShowsNothingUntilThen) {
  RunFolder folder;
  folder.WriteFrame("frame0.bmp", Pattern(256, 2));
  folder.WriteSettings();
  FakeDriver window;
  window.Start(folder.SettingsPath());
  window.DeliverNewsBeforeShown();

  EXPECT_EQ(window.CurrentPhase(), WindowPresenter::Phase::Ready);
  EXPECT_THAT(window.Log(), testing::IsEmpty());
  EXPECT_THAT(window.Messages(), testing::IsEmpty());
  EXPECT_EQ(window.Caption(), "Fixed Tavrin");

  window.ShowAndRunToEnd();
  EXPECT_THAT(window.Log(), testing::SizeIs(1));
  EXPECT_EQ(window.Caption(), "Fixed Tavrin - Frame 1 of 1");
  EXPECT_THAT(window.Messages(), testing::ElementsAre(folder.BaseDir() + "splash.ani\r\nCreated."));
  EXPECT_TRUE(window.Ended());
}

// A window whose drawing fails once the run shows progress, with an
// exception of a standard type or of none.
class FailingWindow : public FakeWindow {
 public:
  std::function<void()> fail;
  void ShowCaption(const std::string&) override { fail(); }
};

// Whatever escapes the presenter's work on a call from the window (here the
// window's own drawing) stops the run and shows the error box; the window
// stays open and idle, as after any failed run.
TEST(WindowPresenter, AnExceptionOnAWindowCallShowsTheErrorBoxAndLeavesTheWindowIdle) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string box;
  } cases[] = {
      {"standard", [] { throw std::runtime_error("Cannot draw"); }, "Cannot draw."},
      {"of no standard type", [] { throw 42; }, "Unknown error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder;
    folder.WriteFrame("frame0.bmp", Pattern(256, 2));
    folder.WriteSettings();
    FailingWindow window;
    window.fail = c.fail;
    WindowPresenter presenter(window);
    presenter.Start(folder.SettingsPath());
    ASSERT_EQ(presenter.CurrentPhase(), WindowPresenter::Phase::Ready);

    presenter.WindowShown();
    EXPECT_EQ(presenter.CurrentPhase(), WindowPresenter::Phase::Idle);
    EXPECT_THAT(window.errors, testing::ElementsAre(c.box));
    EXPECT_FALSE(window.ended);
  }
}

}  // namespace
}  // namespace tavrin
