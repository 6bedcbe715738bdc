#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <memory>

#include "PlayerBehaviour.h"
#include "gui/PlayerWin.h"

namespace tavrin {
namespace {

// The window with its error boxes recorded instead of shown, and its
// wake-ups noted as they are asked for.
class TestPlayerWin : public PlayerWin {
 public:
  using PlayerWin::PlayerWin;

  std::optional<Playback::Time> wake;
  std::optional<Playback::Time> fileChecks;
  std::vector<std::string> errors;

  void WakeIn(Playback::Time wait) override {
    wake = wait;
    PlayerWin::WakeIn(wait);
  }
  void StopWaking() override {
    wake.reset();
    PlayerWin::StopWaking();
  }
  void CheckFileEvery(Playback::Time interval) override {
    fileChecks = interval;
    PlayerWin::CheckFileEvery(interval);
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

// The Qt player on the offscreen platform, driven as the behaviour tests ask:
// keys and clicks go through Qt's events.
class QtDriver {
 public:
  bool Open(const std::filesystem::path& path, PlayerPresenter::Clock clock) {
    window_ = std::make_unique<TestPlayerWin>(std::move(clock));
    if (!window_->Open(path)) return false;
    window_->show();
    return true;
  }
  void Refresh() { window_->Refresh(); }
  void CheckFile() { window_->CheckFile(); }
  void Press(std::string_view key) {
    Qt::Key code;
    if (key == "Space") {
      code = Qt::Key_Space;
    } else if (key == "Left") {
      code = Qt::Key_Left;
    } else if (key == "Right") {
      code = Qt::Key_Right;
    } else {
      code = static_cast<Qt::Key>(QChar(key[0]).toUpper().unicode());  // Qt's codes for these are their ASCII ones
    }
    QTest::keyClick(window_.get(), code);
  }
  void ClickLoopBox() { QTest::mouseClick(window_->findChild<QCheckBox*>(), Qt::LeftButton); }
  bool RunUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

  int ShownFrame() const { return window_->ShownFrame(); }
  std::array<std::uint8_t, 3> ShownPixel(int x, int y) const {
    const QRgb pixel = window_->ShownImage().pixel(x, y);
    return {static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
            static_cast<std::uint8_t>(qBlue(pixel))};
  }
  std::string Status() const { return window_->StatusText().toStdString(); }
  bool LoopChecked() const { return window_->LoopChecked(); }
  std::pair<int, int> FrameAreaSize() const {
    const QSize size = window_->FrameAreaSize();
    return {size.width(), size.height()};
  }
  std::optional<Playback::Time> Wake() const { return window_->wake; }
  std::optional<Playback::Time> FileChecks() const { return window_->fileChecks; }
  std::vector<std::string> Errors() const { return window_->errors; }
  const Playback& State() const { return window_->State(); }
  int Zoom() const { return window_->Zoom(); }

  const TestPlayerWin& Window() const { return *window_; }

 private:
  std::unique_ptr<TestPlayerWin> window_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(QtPlayer, PlayerBehaviour, QtDriver);

using QtPlayerWindow = PlayerBehaviour<QtDriver>;

TEST_F(QtPlayerWindow, IsCaptionedWithTheFileName) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(window.Window().windowTitle(), "splash.ani - Tavrin FixVersion");
}

}  // namespace
}  // namespace tavrin
