#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "FaultyFileSystem.h"
#include "PlayerBehaviour.h"
#include "window/PlayerPresenter.h"

namespace tavrin {
namespace {

// A window that records everything it is told. The test's thread plays the
// window's thread: what the decoder posts waits in a queue until RunUntil
// runs it.
class RecordingPlayer : public PlayerView {
 public:
  std::optional<PlayerPicture> picture;
  std::string status;
  std::pair<int, int> frameArea;
  bool loopBox = false;
  std::optional<Playback::Time> wake;
  std::optional<Playback::Time> fileChecks;
  std::vector<std::string> errors;

  void ShowPicture(const PlayerPicture& shown) override { picture = shown; }
  void ShowStatus(const std::string& text) override { status = text; }
  void SetZoom(int zoom, int rows) override { frameArea = {256 * zoom, rows * zoom}; }
  void SetLoopBox(bool checked) override { loopBox = checked; }
  void WakeIn(Playback::Time wait) override { wake = wait; }
  void StopWaking() override { wake.reset(); }
  void CheckFileEvery(Playback::Time interval) override { fileChecks = interval; }
  void ShowError(const std::string& text) override { errors.push_back(text); }

  void PostToUiThread(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }

  // Runs the posted tasks until done, waiting for more while there are none
  // (a bound only a hung decoder reaches).
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// The presenter with the recording window, driven as the behaviour tests ask.
class FakeDriver {
 public:
  bool Open(const std::filesystem::path& path, PlayerPresenter::Clock clock) {
    presenter_ = std::make_unique<PlayerPresenter>(view_, std::move(clock));
    if (!presenter_->Open(path)) return false;
    presenter_->WindowShown();
    return true;
  }
  void Refresh() { presenter_->Refresh(); }
  void CheckFile() { presenter_->CheckFile(); }
  void Press(std::string_view key) {
    if (key == "Left") {
      presenter_->Press(PlayerKey::PreviousFrame);
    } else if (key == "Right") {
      presenter_->Press(PlayerKey::NextFrame);
    } else {
      presenter_->Press(PlayerKeyForCharacter(key == "Space" ? U' ' : static_cast<char32_t>(key[0])).value());
    }
  }
  void ClickLoopBox() {
    view_.loopBox = !view_.loopBox;
    presenter_->LoopBoxClicked(view_.loopBox);
  }
  bool RunUntil(const std::function<bool()>& done) { return view_.RunUntil(done); }

  int ShownFrame() const { return presenter_->ShownFrame(); }
  std::array<std::uint8_t, 3> ShownPixel(int x, int y) const {
    const auto at = view_.picture->rgb.begin() + 3 * (y * 256 + x);
    return {at[0], at[1], at[2]};
  }
  std::string Status() const { return view_.status; }
  bool LoopChecked() const { return view_.loopBox; }
  std::pair<int, int> FrameAreaSize() const { return view_.frameArea; }
  std::optional<Playback::Time> Wake() const { return view_.wake; }
  std::optional<Playback::Time> FileChecks() const { return view_.fileChecks; }
  std::vector<std::string> Errors() const { return view_.errors; }
  const Playback& State() const { return presenter_->State(); }
  int Zoom() const { return presenter_->Zoom(); }

 private:
  RecordingPlayer view_;
  std::unique_ptr<PlayerPresenter> presenter_;  // after the view it talks to
};

INSTANTIATE_TYPED_TEST_SUITE_P(Presenter, PlayerBehaviour, FakeDriver);

using PlayerPresenterAlone = PlayerBehaviour<FakeDriver>;

TEST_F(PlayerPresenterAlone, PlayingStartsWhenTheWindowIsShown) {
  RecordingPlayer view;
  PlayerPresenter presenter(view, [this] { return now; });
  ASSERT_TRUE(presenter.Open(path));
  EXPECT_FALSE(presenter.State().Playing());
  EXPECT_EQ(view.wake, std::nullopt);
  EXPECT_EQ(view.frameArea, std::make_pair(512, 4));

  now += std::chrono::seconds(5);  // the window takes its time
  presenter.WindowShown();
  EXPECT_TRUE(presenter.State().Playing());
  EXPECT_EQ(view.wake, TickToTime(2));
  EXPECT_TRUE(view.RunUntil([&] { return presenter.ShownFrame() == 0; }));
  EXPECT_EQ(view.status, "Frame 0 (0-3)   tick 0   0.000 s   playing   loop on   2x");
}

// The threads files are opened for reading on.
class ReaderThreads : public test::FaultyFileSystem {
 public:
  int OpenForReading(const std::filesystem::path& file) override {
    {
      std::lock_guard lock(mutex_);
      threads_.insert(std::this_thread::get_id());
    }
    return FaultyFileSystem::OpenForReading(file);
  }
  std::set<std::thread::id> Threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

// A new file, however large, is read on the decoding thread: the window's
// thread only looks at the path, and the previous picture stays until the
// new file's frame is decoded.
TEST_F(PlayerPresenterAlone, AReloadReadsTheNewFileOffTheWindowsThread) {
  ASSERT_TRUE(Open());
  ExpectShown(0);
  RenameIntoPlace(kVSyncs);
  ReaderThreads files;
  const ScopedFileSystem scope(files);
  window.CheckFile();
  std::array<std::uint8_t, 3> previous;
  UnpackB15(kColours[0], previous.data());
  EXPECT_EQ(window.ShownPixel(0, 0), previous);
  ExpectShown(0, kNextColours[0]);
  EXPECT_EQ(files.Threads().size(), 1u);
  EXPECT_FALSE(files.Threads().contains(std::this_thread::get_id()));
}

TEST(PlayerKeys, EveryCharacterKeyAndNoOther) {
  const std::pair<char32_t, PlayerKey> keys[] = {{U' ', PlayerKey::PlayPause},  {U'L', PlayerKey::ToggleLoop},
                                                 {U'l', PlayerKey::ToggleLoop}, {U'+', PlayerKey::ZoomIn},
                                                 {U'=', PlayerKey::ZoomIn},     {U'-', PlayerKey::ZoomOut},
                                                 {U'1', PlayerKey::Zoom1},      {U'2', PlayerKey::Zoom2},
                                                 {U'3', PlayerKey::Zoom3},      {U'4', PlayerKey::Zoom4}};
  for (const auto& [character, key] : keys) EXPECT_EQ(PlayerKeyForCharacter(character), key);
  for (const char32_t other : {U'0', U'5', U'k', U'\r', U'\x1b', U'\u3000'}) {
    EXPECT_EQ(PlayerKeyForCharacter(other), std::nullopt);
  }
}

TEST(PlayerCaption, IsTheFileNameAndTheProgram) {
  EXPECT_EQ(PlayerCaption(std::filesystem::path("some") / "splash.ani"), "splash.ani - Tavrin FixVersion");
}

// The measurement hook: each frame handed to the window while playing, with
// the moment its tick began and the moment it was handed over.
class PlayerTrace : public PlayerBehaviour<FakeDriver> {
 protected:
  PlayerTrace() { setenv("TAVRIN_PLAYER_TRACE", trace.c_str(), 1); }
  ~PlayerTrace() override { unsetenv("TAVRIN_PLAYER_TRACE"); }

  const std::filesystem::path trace = dir / "trace.txt";
};

TEST_F(PlayerTrace, RecordsWhenEachFrameWasDueAndWhenItWasShown) {
  const Playback::Time start = now;
  ASSERT_TRUE(Open());
  ExpectShown(0);
  now = start + During(2);
  window.Refresh();
  ExpectShown(1);
  now = start + During(6);  // frame 2 came due at tick 5: a tick late
  window.Refresh();
  ExpectShown(2);
  window.Press("Right");  // stepped to, not due: not traced
  ExpectShown(3);

  std::ifstream lines(trace);
  std::vector<std::array<std::int64_t, 3>> records;
  for (std::array<std::int64_t, 3> r; lines >> r[0] >> r[1] >> r[2];) records.push_back(r);
  const auto ns = [](Playback::Time t) { return static_cast<std::int64_t>(t.count()); };
  EXPECT_EQ(records, (std::vector<std::array<std::int64_t, 3>>{
                         {0, ns(start), ns(start)},
                         {1, ns(start + TickToTime(2)), ns(start + During(2))},
                         {2, ns(start + TickToTime(5)), ns(start + During(6))},
                     }));
}

}  // namespace
}  // namespace tavrin
