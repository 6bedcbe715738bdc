#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "ScopedLanguage.h"
#include "WindowBehaviour.h"
#include "common/Version.h"
#include "gui/MainWindow.h"
#include "window/WindowStartup.h"

namespace tavrin {
namespace {

using testing::EndsWith;
using testing::StartsWith;

// Answers the open dialog with a prepared choice and keeps every box's text.
class FakeDialogs : public Dialogs {
 public:
  std::optional<QString> choice;
  int asked = 0;
  QStringList messages;
  QStringList errors;

  std::optional<QString> AskSettingsFile() override {
    ++asked;
    return choice;
  }
  void Message(const QString& text) override { messages << text; }
  void Error(const QString& text) override { errors << text; }
};

// Box texts back in the core's form (the window shows CRLF as a line break).
std::vector<std::string> CoreTexts(const QStringList& shown) {
  std::vector<std::string> texts;
  for (QString text : shown) texts.push_back(text.replace("\n", "\r\n").toStdString());
  return texts;
}

// The Qt window on the offscreen platform, driven as the behaviour tests ask.
class QtDriver {
  using Phase = WindowPresenter::Phase;

 public:
  std::optional<std::string> choice;

  void HoldRun() { gate_.Hold(); }
  void Start(const std::string& argument) {
    if (choice) dialogs_.choice = QFile::decodeName(QByteArray::fromStdString(*choice));
    form_ = std::make_unique<MainWindow>(dialogs_, argument, std::nullopt, &gate_);
  }
  void ShowAndRunToEnd() {
    form_->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form_->Phase() != Phase::Ready && form_->Phase() != Phase::Running; }, 60000));
  }
  void ShowWhileTheRunIsHeld() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_.Arrived(); }, 60000));
  }
  void Close() { form_->close(); }

  Phase CurrentPhase() const { return form_->Phase(); }
  int Asked() const { return dialogs_.asked; }
  std::vector<std::string> Messages() const { return CoreTexts(dialogs_.messages); }
  std::vector<std::string> Errors() const { return CoreTexts(dialogs_.errors); }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (int i = 0; i < form_->LogLst->count(); ++i) lines.push_back(form_->LogLst->item(i)->text().toStdString());
    return lines;
  }
  std::string Caption() const { return form_->windowTitle().toStdString(); }
  const Raster* Preview() const { return form_->PrevImg->HasPicture() ? &form_->PrevImg->Picture() : nullptr; }
  bool Ended() const { return form_->Phase() == Phase::Ended && !form_->isVisible(); }

 private:
  FakeDialogs dialogs_;
  test::RunGate gate_;
  std::unique_ptr<MainWindow> form_;  // last: gone, with its run, before the dialogs and the gate
};

INSTANTIATE_TYPED_TEST_SUITE_P(QtWindow, WindowBehaviour, QtDriver);

// A 256-pixel-wide frame whose rows are the given greys, top row first.
Raster GreyRows(std::initializer_list<std::uint8_t> greys) {
  Raster raster(256, static_cast<int>(greys.size()));
  int y = 0;
  for (std::uint8_t grey : greys) std::ranges::fill(raster.ScanLine(y++), grey);
  return raster;
}

// The grey of a row of the preview as shown on screen, or -1 when the row is
// not one grey from end to end.
int RowGrey(const QImage& image, int y) {
  const QRgb first = image.pixel(0, y);
  for (int x = 0; x < image.width(); ++x) {
    const QRgb p = image.pixel(x, y);
    if (p != first || qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return -1;
  }
  return qRed(first);
}

// An exception out of the presenter's work on a queued call never reaches
// Qt's event loop, which would end the program: the error box shows it and
// the window stays open.
TEST(MainWindow, AnExceptionOnAQueuedCallShowsTheErrorBoxAndTheWindowStays) {
  class FailingWindow : public MainWindow {
   public:
    using MainWindow::MainWindow;
    void ShowCaption(const std::string&) override { throw std::runtime_error("Cannot draw"); }
  };
  test::RunFolder folder;
  folder.WriteFrame("frame0.bmp", test::Pattern(256, 2));
  folder.WriteSettings();
  FakeDialogs dialogs;
  FailingWindow form(dialogs, folder.SettingsPath());
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Phase() == WindowPresenter::Phase::Idle; }, 60000));
  EXPECT_EQ(dialogs.errors, QStringList{"Cannot draw."});
  EXPECT_TRUE(form.isVisible());
}

TEST(MainWindow, WindowIsLaidOutAsDesigned) {
  FakeDialogs dialogs;
  MainWindow form(dialogs, "");
  EXPECT_EQ(form.windowTitle(), "Fixed Tavrin");
  EXPECT_EQ(form.size(), QSize(257, 480));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.LogLst->geometry(), QRect(0, 0, 257, 97));
  EXPECT_EQ(form.PrevImg->geometry(), QRect(0, 96, 256, 384));
  EXPECT_EQ(form.font().pixelSize(), 12);
}

// The one-shot timer that tells the window it is on screen is armed by a
// good start-up only.
TEST(MainWindow, GoodStartUpArmsTheOneShotTimer) {
  test::RunFolder folder;
  folder.WriteFrame("frame0.bmp", test::Pattern(256, 2));
  folder.WriteSettings();
  FakeDialogs dialogs;
  MainWindow ready(dialogs, folder.SettingsPath());
  EXPECT_TRUE(ready.ShownTimer->isActive());
  EXPECT_TRUE(ready.ShownTimer->isSingleShot());
  EXPECT_EQ(ready.ShownTimer->interval(), 16);
  MainWindow ended(dialogs, "");
  EXPECT_FALSE(ended.ShownTimer->isActive());
}

TEST(MainWindow, LogRowsAreTwelvePixelsAndTheLastLineIsSelected) {
  FakeDialogs dialogs;
  MainWindow form(dialogs, "");
  const std::vector<std::string> lines = {"Frame:0 f0.bmp VSync:0 CompressedSize:8byte DecompressedSize:512",
                                          "Frame:1 f\xC3\xA9.bmp VSync:2 CompressedSize:0byte DecompressedSize:2"};
  form.AddLogLines(lines);
  ASSERT_EQ(form.LogLst->count(), 2);
  EXPECT_EQ(form.LogLst->sizeHintForRow(0), 12);
  EXPECT_EQ(form.LogLst->currentRow(), 1);
  EXPECT_EQ(form.LogLst->item(1)->text(),
            QString::fromUtf8("Frame:1 fé.bmp VSync:2 CompressedSize:0byte DecompressedSize:2"));
}

TEST(MainWindow, PreviewShowsEachFrameAboveItsDitheredFormOverWhatEarlierFramesLeft) {
  FakeDialogs dialogs;
  MainWindow form(dialogs, "");
  form.ClearPreview();
  EXPECT_TRUE(form.PrevImg->testAttribute(Qt::WA_OpaquePaintEvent));
  form.ShowFrame(GreyRows({255, 255, 255, 255}), test::Dithered(GreyRows({255, 255, 255, 255})));
  form.ShowFrame(GreyRows({0, 255}), test::Dithered(GreyRows({0, 255})));

  // The last frame as loaded, its dithered copy right below it, then what is
  // left of the first frame's dithered copy, then black.
  const QImage shown = form.PrevImg->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(256, 384));
  const int expected[] = {0, 255, 0, 248, 248, 248, 248, 248, 0};
  for (int y = 0; y < 9; ++y) EXPECT_EQ(RowGrey(shown, y), expected[y]) << "row " << y;
  EXPECT_EQ(RowGrey(shown, 383), 0);
}

TEST(WindowVersionText, NamesTheWindowItsVersionAndTheQtInUse) {
  const std::string text = WindowInfoText(std::vector<std::string>{"--version"}, QtVersionLine()).value_or("");
  EXPECT_THAT(text, StartsWith(std::string("tavrin (Tavrin FixVersion) ") + kTavrinVersion + "\nzlib "));
  EXPECT_THAT(text, EndsWith(std::string("\nQt ") + qVersion() + "\n"));
}

TEST(ScreenText, DecodesFileSystemBytesAndShowsCrLfAsLineBreaks) {
  EXPECT_EQ(ScreenText("a.bmp Width is not 256pixels.\r\nSourceFPS is zero.\r\n"),
            "a.bmp Width is not 256pixels.\nSourceFPS is zero.\n");
  EXPECT_EQ(ScreenText("Frame:0 f\xC3\xA9.bmp"), QString::fromUtf8("Frame:0 fé.bmp"));
}

// The window's texts in Japanese (the suite runs with LANG=ja_JP.UTF-8 and
// LANGUAGE=en; these cases switch LANGUAGE): ours are Japanese, the exact
// texts stay as they are.
using QtWindowTexts = WindowBehaviour<QtDriver>;

TEST_F(QtWindowTexts, TheCounterIsJapaneseAndTheExactTextsStayInJapanese) {
  const test::ScopedLanguage japanese("ja");
  folder.WriteFrame("frame0.bmp", Pattern(256, 2));
  folder.WriteFrame("frame1.bmp", Pattern(256, 2, 50));
  folder.WriteSettings();
  QtDriver window;
  window.Start(folder.SettingsPath());
  window.ShowAndRunToEnd();

  EXPECT_EQ(window.Caption(), "Fixed Tavrin - フレーム 2/2");
  EXPECT_THAT(window.Messages(), testing::ElementsAre(folder.BaseDir() + "splash.ani\r\nCreated."));
  EXPECT_THAT(window.Log(), testing::ElementsAre(StartsWith("Frame:0 frame0.bmp VSync:0 CompressedSize:"),
                                                 StartsWith("Frame:1 frame1.bmp VSync:2 CompressedSize:0byte")));
}

// Both windows answer --help with the core's text.
TEST(WindowHelp, IsJapaneseUnderAJapaneseLanguageAndEnglishWithoutACatalogue) {
  const std::vector<std::string> help = {"--help"};
  const std::string english = [&] {
    const test::ScopedLanguage french("fr");
    return WindowInfoText(help, "").value_or("");
  }();
  EXPECT_THAT(english, StartsWith("Usage: tavrin [--encoding NAME] [SETTINGS]\n"));
  EXPECT_THAT(english, testing::HasSubstr("\nPlayer keys:\n"));
  const test::ScopedLanguage japanese("ja");
  const std::string text = WindowInfoText(help, "").value_or("");
  EXPECT_THAT(text, StartsWith("使い方: tavrin [--encoding NAME] [SETTINGS]\n"));
  EXPECT_THAT(text, testing::HasSubstr("\nプレーヤーのキー:\n"));
  EXPECT_THAT(text, EndsWith("  64  コマンドラインが正しくありません\n"));
}

}  // namespace
}  // namespace tavrin
