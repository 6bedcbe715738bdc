/*
 * Runs the shared player behaviour suite against the Qt window, then adds checks of its caption,
 * its two languages and the room its texts have. The driver turns the suite's plain calls into
 * work on a window subclass, which notes wake-ups, file checks and errors for the tests to read
 * back. Open has to come first: the driver's other calls on the window go through a pointer that
 * is null until then. A ScopedLanguage is set up before Open, so texts made while the window is
 * built are in the tested language too.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QRawFont>
#include <QTest>
#include <cstdio>
#include <memory>

#include "PlayerBehaviour.h"
#include "ScopedLanguage.h"
#include "gui/PlayerWin.h"
#include "window/PlayerTexts.h"

namespace tavrin {
namespace {

// The window with its error boxes recorded instead of shown, and its
// wake-ups noted as they are asked for.
class TestPlayerWin : public PlayerWin {
 public:
  using PlayerWin::PlayerWin;

  // Empty when no wake-up is wanted: StopWaking clears it, and a new WakeIn overwrites the last
  // wait.
  std::optional<Playback::Time> wake;
  // Keeps the last interval asked for; StopWaking leaves it alone.
  std::optional<Playback::Time> fileChecks;
  std::vector<std::string> errors;

  // The wait is noted and then passed on, so the window still wakes by itself while a test can
  // read what it asked for.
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
  // Not passed on to the base class, unlike the calls above: a test has nobody to answer a box.
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

// The Qt player on the offscreen platform, driven as the behaviour tests ask:
// keys and clicks go through Qt's events.
class QtDriver {
 public:
  // Each call builds a fresh window and drops the one before. When the file cannot be opened the
  // window is kept but not shown, so its errors can still be read after the false result.
  bool Open(const std::filesystem::path& path, PlayerPresenter::Clock clock) {
    window_ = std::make_unique<TestPlayerWin>(std::move(clock));
    if (!window_->Open(path)) return false;
    window_->show();
    return true;
  }
  void Refresh() { window_->Refresh(); }
  void CheckFile() { window_->CheckFile(); }
  // Takes a key's name or a single character; key must not be empty, because key[0] is read for
  // anything but the three names. Case does not matter: "l" becomes "L", 0x4C, which is Qt::Key_L,
  // and "3" stays 0x33, Qt::Key_3.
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
  // Found by type alone, so this relies on the window having just one check box.
  void ClickLoopBox() { QTest::mouseClick(window_->findChild<QCheckBox*>(), Qt::LeftButton); }
  // qWaitFor keeps handling events between its looks at done, which lets the window's timers fire;
  // it gives up with false after 60 seconds.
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
  TestPlayerWin& Window() { return *window_; }

 private:
  std::unique_ptr<TestPlayerWin> window_;
};

// Builds each test of the shared suite for this driver, so a call the suite makes that QtDriver
// lacks fails to compile.
INSTANTIATE_TYPED_TEST_SUITE_P(QtPlayer, PlayerBehaviour, QtDriver);

using QtPlayerWindow = PlayerBehaviour<QtDriver>;

TEST_F(QtPlayerWindow, IsCaptionedWithTheFileName) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(window.Window().windowTitle(), "splash.ani - Tavrin FixVersion");
}

// The player's texts in Japanese (the suite runs with LANG=ja_JP.UTF-8 and
// LANGUAGE=en; these cases switch LANGUAGE).
class QtPlayerTexts : public PlayerBehaviour<QtDriver> {
 protected:
  // Like LoopBox, usable only after Open, and dependent on the label being the first of its type
  // in the window.
  QLabel& StatusLabel() { return *window.Window().findChild<QLabel*>(); }
  QCheckBox& LoopBox() { return *window.Window().findChild<QCheckBox*>(); }
};

TEST_F(QtPlayerTexts, AreJapaneseUnderAJapaneseLanguage) {
  const test::ScopedLanguage japanese("ja");
  ASSERT_TRUE(Open());
  // Space pauses, L turns looping off and 3 sets the zoom, and the status line below has to show
  // all three.
  window.Press("Space");
  window.Press("L");
  window.Press("3");
  EXPECT_EQ(window.Status(), "フレーム 0 (0-3)   ティック 0   0.000 秒   一時停止中   ループ: オフ   3倍");
  EXPECT_EQ(LoopBox().text(), "ループ");
}

TEST_F(QtPlayerTexts, AreEnglishInALanguageWithoutACatalogue) {
  // French rather than English, so the English texts come from the fallback and not from a
  // language that was asked for. Only Space is pressed, so the line also shows the starting state:
  // loop on, zoom 2x.
  const test::ScopedLanguage french("fr");
  ASSERT_TRUE(Open());
  window.Press("Space");
  EXPECT_EQ(window.Status(), "Frame 0 (0-3)   tick 0   0.000 s   paused   loop on   2x");
  EXPECT_EQ(LoopBox().text(), "Loop");
}

// Each text measured in the font the control draws it with (Japanese glyphs
// from fonts-noto-cjk, found through fontconfig) against the room the
// control has, at every zoom.
TEST_F(QtPlayerTexts, FitTheirPlaceInJapanese) {
  const test::ScopedLanguage japanese("ja");
  ASSERT_TRUE(Open());
  QLabel& status = StatusLabel();
  QCheckBox& loop = LoopBox();
  const QRawFont japaneseFont = QRawFont::fromFont(status.font(), QFontDatabase::Japanese);
  // Without Japanese glyphs the widths below would be those of substitutes and prove nothing, so
  // the test stops here.
  ASSERT_TRUE(japaneseFont.isValid() && japaneseFont.supportsCharacter(U'フ'))
      << "no font with Japanese glyphs (scripts/setup-debian.sh installs fonts-noto-cjk)";

  for (const int zoom : {1, 2, 3, 4}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    // Zoom 3 becomes the key "3", so the size changes the way a user changes it.
    window.Press(std::string(1, static_cast<char>('0' + zoom)));
    for (const std::string& text : WidestPlayerStatusTexts(zoom)) {
      SCOPED_TRACE(text);
      window.Window().ShowStatus(text);
      // Lays the window out at once; otherwise the geometry read below could date from before the
      // new text or zoom.
      window.Window().layout()->activate();
      const int needed = status.fontMetrics().horizontalAdvance(status.text());
      const int room = status.contentsRect().width();
      // The font's pixelSize is -1 when its size was set in points; fontInfo then gives the size
      // really used.
      std::printf("status, %s %dpx, zoom %d: %d of %d px: %s\n", qPrintable(japaneseFont.familyName()),
                  status.font().pixelSize() > 0 ? status.font().pixelSize() : status.fontInfo().pixelSize(), zoom,
                  needed, room, text.c_str());
      EXPECT_LE(needed, room);
      // QRect's right() is left + width - 1: a label at 0 that is 100 wide ends at 99, and a box
      // starting at 100 passes.
      EXPECT_LE(status.geometry().right(), loop.geometry().left());
    }
    const int needed = loop.sizeHint().width();  // the box, the gap and the text, as the style draws them
    std::printf("loop box, zoom %d: %d of %d px\n", zoom, needed, loop.width());
    EXPECT_LE(needed, loop.width());
    EXPECT_LE(loop.geometry().right(), window.Window().rect().right());
  }
}

}  // namespace
}  // namespace tavrin
