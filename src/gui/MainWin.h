#pragma once
// The main window `Form1` and its start-up. Creating the window runs
// `FormCreate`: it finds the settings file (first argument, else the open
// dialog), runs the start-up checks and either reports the problems and asks
// to end, or prepares a black preview and arms `Timer1`. The timer's event
// starts the conversion on a thread of its own (BackgroundRun); the window
// shows its progress at the screen's pace: the latest finished frame in the
// preview, the new log lines in one batch, "Frame n of N" in the caption.
// Closing the window mid-run cancels the run, which leaves the previous
// splash.ani and log as they were.
#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/BackgroundRun.h"
#include "app/ConversionRun.h"
#include "common/Text.h"
#include "gui/Dialogs.h"
#include "gui/PreviewImage.h"
#include "settings/RunState.h"

class QListWidget;
class QTimer;

namespace tavrin {

// Captions the task-bar button and every message and error box.
inline constexpr char kApplicationTitle[] = "Tavrin FixVersion";

// What `tavrin --version` prints: the version, zlib, libspng and the Qt the
// window runs on.
std::string WindowVersionText();

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // settingsArgument is the first command-line argument as bytes (empty when
  // there is none); encoding reads a settings file without a byte order mark
  // when the user chose one.
  TForm1(Dialogs& dialogs, std::string settingsArgument, std::optional<Charset> encoding = std::nullopt,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // The start-up ended the program: no settings file, or problems reported.
  bool TerminationRequested() const { return terminationRequested_; }
  bool Running() const { return run_ != nullptr; }

  // Before the timer fires: how the run is made (threads), and an observer
  // that also hears of every frame on the run's thread (tests hold it there).
  void SetRunOptions(RunOptions options, RunObserver* observer = nullptr) {
    runOptions_ = options;
    runObserver_ = observer;
  }

  // Appends lines to the log list, selects the last one and scrolls to it.
  void AddLogLines(const std::vector<std::string>& lines);

  QListWidget* const LogLst;
  PreviewImage* const PrevImg;
  QTimer* const Timer1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate(std::string settingsArgument);
  void Timer1Timer();
  void RunNews();
  void ShowProgress();
  void ShowError(const std::string& message);

  Dialogs& dialogs_;
  QTimer* const refresh_;  // paces the progress display to the screen
  QElapsedTimer lastShown_;
  std::string settingsPath_;
  std::optional<Charset> encoding_;
  TSplash splash_;
  RunOptions runOptions_;
  RunObserver* runObserver_ = nullptr;
  std::unique_ptr<BackgroundRun> run_;
  bool terminationRequested_ = false;
};

// The main window while it exists.
extern TForm1* Form1;

// Text from the core (UTF-8, CRLF line breaks) as a box or the list shows it.
QString ScreenText(const std::string& text);

}  // namespace tavrin
