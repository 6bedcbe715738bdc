#pragma once
// The main window `Form1` and its start-up. Creating the window runs
// `FormCreate`: it finds the settings file (first argument, else the open
// dialog), runs the start-up checks and either reports the problems and asks
// to end, or prepares a black preview and arms `Timer1`. The timer's event
// starts the conversion, which advances one frame per turn of the event loop
// so the window keeps repainting and can be closed mid-run.
#include <QWidget>
#include <memory>
#include <string>

#include "app/ConversionRun.h"
#include "app/RunView.h"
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

class TForm1 : public QWidget, public RunView {
  Q_OBJECT

 public:
  // settingsArgument is the first command-line argument as bytes (empty when
  // there is none).
  TForm1(Dialogs& dialogs, std::string settingsArgument, QWidget* parent = nullptr);
  ~TForm1() override;

  // The start-up ended the program: no settings file, or problems reported.
  bool TerminationRequested() const { return terminationRequested_; }
  bool Running() const { return run_ != nullptr; }

  // RunView
  void ShowPreview(const Raster& raster, int x, int y) override;
  void ClearLog() override;
  void AddLogLine(const std::string& line) override;
  void ShowMessage(const std::string& text) override;

  QListWidget* const LogLst;
  PreviewImage* const PrevImg;
  QTimer* const Timer1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate(std::string settingsArgument);
  void Timer1Timer();
  void AdvanceRun();
  void ShowError(const std::exception& error);

  Dialogs& dialogs_;
  QTimer* const frameStep_;
  std::string settingsPath_;
  TSplash splash_;
  std::unique_ptr<ConversionRun> run_;
  bool terminationRequested_ = false;
};

// The main window while it exists.
extern TForm1* Form1;

// Text from the core (bytes in the system's code page, CRLF line breaks) as a
// box or the list shows it.
QString ScreenText(const std::string& text);

}  // namespace tavrin
