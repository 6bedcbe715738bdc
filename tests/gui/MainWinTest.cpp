/*
 * Drives the main window, TForm1, through whole runs against real files in a temporary folder,
 * with FakeDialogs standing in for the user. The constructor finds the settings, checks the frames
 * and arms a one-shot timer; the conversion starts only once the event loop runs, so start-up
 * tests inspect the form straight after construction, while run tests go through ShowAndWait.
 * Results are read from the log list, the preview, the recorded boxes and the folder's contents.
 * Frames are a few grey rows high, which keeps sizes and shades easy to work out by hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <set>
#include <vector>

#include "TempDir.h"
#include "common/Version.h"
#include "gui/MainWin.h"
#include "raster/BmpWriter.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::StartsWith;

// Answers the open dialog with a prepared choice and keeps every box's text.
class FakeDialogs : public Dialogs {
 public:
  // Empty by default, which answers the dialog as a cancel.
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

// A 256-pixel-wide frame whose rows are the given greys, top row first.
Raster GreyRows(std::initializer_list<std::uint8_t> greys, int width = 256) {
  // The number of greys sets the height, so GreyRows({0, 255}) is a raster of two rows, black
  // above white.
  Raster raster(width, static_cast<int>(greys.size()));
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

// Holds the run's thread when frame 1 is finished until the run is cancelled.
class HoldAtFrameOne : public RunObserver {
 public:
  void FrameFinished(const FinishedFrame& frame) override {
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, which lets CancelRequested take it from another thread. The
    // predicate covers a cancel that arrives before frame 1 is finished, when the notification
    // would otherwise be missed and the wait would not end.
    if (frame.index == 1) cancelled_.wait(lock, [&] { return cancelRequested_; });
  }
  void CancelRequested() override {
    std::lock_guard lock(mutex_);
    cancelRequested_ = true;
    cancelled_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cancelled_;
  bool cancelRequested_ = false;
};

// Each test gets its own folder and dialogs. A form is a local of the test body, so it is
// destroyed before the folder and the dialogs it refers to.
class MainWinTest : public testing::Test {
 protected:
  test::TempDir dir;
  FakeDialogs dialogs;

  void WriteFrame(const std::string& name, const Raster& raster) const { SaveBmp24(raster, dir / name); }

  // The body follows the section line, so a test passes only the keys it wants. Leaving out
  // SourceFPS, for example, gives the zero rate that the start-up check reports.
  std::string WriteSettings(const std::string& body = "SourceFileMask=f*.bmp\r\nSourceFPS=30\r\n") const {
    return dir.Write("splash.ini", "[ConvertSetting]\r\n" + body).string();
  }

  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
    return names;
  }

  // Shows the window and lets the event loop run until the condition holds.
  static void ShowAndWait(TForm1& form, const std::function<bool()>& done) {
    form.show();
    // qWaitFor processes events while it waits, which is what lets the form's timer fire. On a
    // timeout after 20 seconds the assertion leaves only this helper, and the calling test goes
    // on.
    ASSERT_TRUE(QTest::qWaitFor(done, 20000));
  }
};

TEST_F(MainWinTest, EndsSilentlyWhenThereIsNoSettingsFile) {
  const std::string missing = (dir / "missing.ini").string();
  struct Case {
    const char* name;
    std::string argument;
    std::optional<QString> choice;
  } cases[] = {
      {"no argument, dialog cancelled", "", std::nullopt},
      {"missing argument, dialog cancelled", missing, std::nullopt},
      {"folder as argument, dialog cancelled", dir.Path().string(), std::nullopt},
      {"dialog names a missing file", "", QString::fromStdString(missing)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New dialogs for each case, so asked counts from zero. One question is the limit even when
    // the answer names a missing file.
    FakeDialogs answers;
    answers.choice = c.choice;
    TForm1 form(answers, c.argument);
    EXPECT_TRUE(form.TerminationRequested());
    EXPECT_EQ(answers.asked, 1);
    EXPECT_THAT(answers.messages, IsEmpty());
    EXPECT_THAT(answers.errors, IsEmpty());
    EXPECT_FALSE(form.Timer1->isActive());
  }
}

TEST_F(MainWinTest, GoodStartUpShowsBlackPreviewAndArmsTheTimer) {
  WriteFrame("f0.bmp", GreyRows({200, 200}));
  const std::string settings = WriteSettings();
  struct Case {
    const char* name;
    std::string argument;
    int asked;
  } cases[] = {{"settings as argument", settings, 0}, {"settings chosen in the dialog", "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialogs answers;
    // The choice is set in both cases, so asked staying 0 in the first one shows that a usable
    // argument keeps the dialog away.
    answers.choice = QString::fromStdString(settings);
    TForm1 form(answers, c.argument);
    EXPECT_FALSE(form.TerminationRequested());
    EXPECT_EQ(answers.asked, c.asked);
    EXPECT_THAT(answers.messages, IsEmpty());
    EXPECT_THAT(answers.errors, IsEmpty());
    // The only frame is grey 200, so a black preview proves that no frame has been drawn yet.
    EXPECT_EQ(form.PrevImg->Picture(), Raster(256, 384));
    EXPECT_TRUE(form.PrevImg->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(form.Timer1->isSingleShot());
    EXPECT_EQ(form.Timer1->interval(), 16);
    EXPECT_EQ(form.LogLst->count(), 0);
  }
}

TEST_F(MainWinTest, WindowIsLaidOutAsDesigned) {
  // With no argument and no choice the form asks for termination, yet its controls are already
  // built and can be measured.
  FakeDialogs answers;
  TForm1 form(answers, "");
  EXPECT_EQ(form.windowTitle(), "Fixed Tavrin");
  EXPECT_EQ(form.size(), QSize(257, 480));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.LogLst->geometry(), QRect(0, 0, 257, 97));
  EXPECT_EQ(form.PrevImg->geometry(), QRect(0, 96, 256, 384));
  EXPECT_EQ(form.font().pixelSize(), 12);
  // The row height can only be asked for once the list holds a row.
  form.AddLogLines({"Frame:0 f0.bmp VSync:0 CompressedSize:8byte DecompressedSize:512"});
  EXPECT_EQ(form.LogLst->sizeHintForRow(0), 12);
}

TEST_F(MainWinTest, StartUpProblemsAreShownInOneBoxThenTheProgramEnds) {
  WriteFrame("f0.bmp", GreyRows({0}, 320));
  WriteFrame("f1.bmp", Raster(300, 200));
  WriteFrame("f2.bmp", Raster(256, 193));
  TForm1 form(dialogs, WriteSettings("SourceFileMask=f*.bmp\r\n"));
  EXPECT_TRUE(form.TerminationRequested());
  // ElementsAre with one string requires a single box. It lists the frames in name order, width
  // before height, and the settings problem last; f1.bmp breaks both limits and gets two lines.
  EXPECT_THAT(dialogs.messages, ElementsAre("f0.bmp Width is not 256pixels.\n"
                                            "f1.bmp Width is not 256pixels.\n"
                                            "f1.bmp Height is over 192pixels.\n"
                                            "f2.bmp Height is over 192pixels.\n"
                                            "SourceFPS is zero.\n"));
  EXPECT_THAT(dialogs.errors, IsEmpty());
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_FALSE(form.PrevImg->HasPicture());
}

TEST_F(MainWinTest, FrameThatCannotBeLoadedAtStartUpLeavesTheWindowOpenAndIdle) {
  dir.Write("f0.bmp", "not a bitmap");
  TForm1 form(dialogs, WriteSettings());
  // Unlike the size problems, an unreadable frame goes to the error box and does not ask the
  // program to end.
  EXPECT_FALSE(form.TerminationRequested());
  EXPECT_THAT(dialogs.errors,
              ElementsAre(QString::fromStdString((dir / "f0.bmp").string()) + ": Bitmap image is not valid."));
  EXPECT_THAT(dialogs.messages, IsEmpty());
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_FALSE(form.PrevImg->HasPicture());
  EXPECT_EQ(form.LogLst->count(), 0);
}

TEST_F(MainWinTest, FullRunLogsEveryFrameShowsTheLastOneWritesTheFilesAndCloses) {
  WriteFrame("f0.bmp", GreyRows({255, 255, 255, 255}));
  WriteFrame("f1.bmp", GreyRows({0, 255}));
  TForm1 form(dialogs, WriteSettings());
  // A successful run closes the window itself, so the loss of visibility marks its end.
  ShowAndWait(form, [&] { return !form.isVisible(); });

  EXPECT_THAT(dialogs.errors, IsEmpty());
  ASSERT_EQ(form.LogLst->count(), 2);
  // Frame 0's compressed size depends on zlib, so only its form is checked. The decompressed size
  // is exact: 4 rows of 256 two-byte words make 2048.
  EXPECT_THAT(form.LogLst->item(0)->text().toStdString(),
              MatchesRegex("Frame:0 f0\\.bmp VSync:0 CompressedSize:[0-9]+byte DecompressedSize:2048"));
  // Row 0 differs from the reference everywhere (256 pixel words), row 1
  // matches it (one run word).
  EXPECT_EQ(form.LogLst->item(1)->text(), "Frame:1 f1.bmp VSync:2 CompressedSize:0byte DecompressedSize:514");
  EXPECT_EQ(form.LogLst->currentRow(), 1);

  // The last frame as loaded, its dithered copy right below it; the preview
  // shows the latest frame at the screen's pace, so whether frame 0's copy
  // is left below depends on the pace.
  const QImage shown = form.PrevImg->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(256, 384));
  // Rows 0 and 1 are the loaded frame, rows 2 and 3 its dithered copy. Offsets of at most 7 leave
  // black at 0, and white is limited to 255 and cleared to 248, so each row stays one even grey.
  const int expected[] = {0, 255, 0, 248};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(RowGrey(shown, y), expected[y]) << "row " << y;
  EXPECT_EQ(RowGrey(shown, 383), 0);
  EXPECT_EQ(form.windowTitle(), "Fixed Tavrin - Frame 2 of 2");

  EXPECT_THAT(dialogs.messages, ElementsAre(QString::fromStdString((dir / "splash.ani").string()) + "\nCreated."));
  EXPECT_TRUE(fs::is_regular_file(dir / "splash.ani"));
  EXPECT_EQ(test::ReadFileText(dir / "splash.log"),
            form.LogLst->item(0)->text().toStdString() + "\r\n" + form.LogLst->item(1)->text().toStdString() + "\r\n");
  EXPECT_FALSE(form.Running());
}

TEST_F(MainWinTest, FailingRunShowsTheErrorAndKeepsTheWindowOpenWithItsLog) {
  WriteFrame("f0.bmp", GreyRows({255}));
  // Two rows pass the start-up check of 192, so the failure comes only during the run, when row 1
  // is looked up in the one-row reference from frame 0.
  WriteFrame("f1.bmp", GreyRows({0, 0}));  // taller than the reference
  TForm1 form(dialogs, WriteSettings());
  ShowAndWait(form, [&] { return !dialogs.errors.isEmpty(); });
  QCoreApplication::processEvents();  // nothing more happens after the error

  EXPECT_THAT(dialogs.errors,
              ElementsAre(QString::fromStdString((dir / "f1.bmp").string()) + ": Scan line index out of range."));
  EXPECT_THAT(dialogs.messages, IsEmpty());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Running());
  ASSERT_EQ(form.LogLst->count(), 1);
  EXPECT_TRUE(form.LogLst->item(0)->text().startsWith("Frame:0 f0.bmp "));
  // Neither splash.ani nor splash.log may appear after a failed run, nor any temporary file.
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"f0.bmp", "f1.bmp", "splash.ini"}));
}

TEST_F(MainWinTest, ClosingTheWindowMidRunStopsItAndKeepsThePreviousAnimation) {
  const std::set<std::string> frames = {"f0.bmp", "f1.bmp", "f2.bmp", "f3.bmp", "f4.bmp", "f5.bmp"};
  std::uint8_t grey = 0;
  // The greys run from 40 to 240, so the byte does not overflow and every frame differs from the
  // one before.
  for (const std::string& name : frames) WriteFrame(name, GreyRows({grey += 40}));
  dir.Write("splash.ani", "previous animation");
  dir.Write("splash.log", "previous log\r\n");
  TForm1 form(dialogs, WriteSettings());
  // Declared after the form and so destroyed before it: the run that calls this observer must be
  // over when the test ends, which the Running check after close confirms.
  HoldAtFrameOne gate;
  form.SetRunOptions({.jobs = 2}, &gate);
  // Frame 0 can be logged while frame 1 is held, so the close below is certain to meet an
  // unfinished run.
  ShowAndWait(form, [&] { return form.LogLst->count() >= 1; });
  form.close();  // cancels the run held at frame 1
  QCoreApplication::processEvents();

  EXPECT_FALSE(form.Running());
  EXPECT_THAT(dialogs.messages, IsEmpty());
  EXPECT_THAT(dialogs.errors, IsEmpty());
  // Frame 1 may or may not reach the log once the cancel releases it, but no later frame may.
  EXPECT_LE(form.LogLst->count(), 2);
  EXPECT_EQ(test::ReadFileText(dir / "splash.ani"), "previous animation");
  EXPECT_EQ(test::ReadFileText(dir / "splash.log"), "previous log\r\n");
  std::set<std::string> expected = frames;
  expected.insert({"splash.ani", "splash.ini", "splash.log"});
  EXPECT_EQ(FolderNames(), expected);  // no temporary left behind
}

TEST(WindowVersionText, NamesTheWindowItsVersionAndTheQtInUse) {
  const std::string text = WindowVersionText();
  EXPECT_THAT(text, StartsWith(std::string("tavrin (Tavrin FixVersion) ") + kTavrinVersion + "\nzlib "));
  // qVersion gives the version of the Qt library loaded at run time, not the one compiled against.
  EXPECT_THAT(text, EndsWith(std::string("\nQt ") + qVersion() + "\n"));
}

TEST(ScreenText, DecodesFileSystemBytesAndShowsCrLfAsLineBreaks) {
  EXPECT_EQ(ScreenText("a.bmp Width is not 256pixels.\r\nSourceFPS is zero.\r\n"),
            "a.bmp Width is not 256pixels.\nSourceFPS is zero.\n");
  // The two escaped bytes are é in UTF-8. The second escape ends at the full stop; a hex digit
  // there would be read as part of it.
  EXPECT_EQ(ScreenText("Frame:0 f\xC3\xA9.bmp"), QString::fromUtf8("Frame:0 fé.bmp"));
}

}  // namespace
}  // namespace tavrin
