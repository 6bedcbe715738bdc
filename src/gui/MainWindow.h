#pragma once
// The main window on Linux, a thin Qt view over the window presenter:
// caption "Fixed Tavrin", the log list `LogLst` over the preview `PrevImg` as
// window/WindowLayout.h lays them out, button-face background. Creating the
// window runs the start-up (which also starts the run) and arms the shown
// timer; its event, once the message loop runs, tells the presenter the
// window is on screen. The run's news arrives as a
// queued call; the refresh timer shows news that came too soon after the last.
#include <QWidget>
#include <optional>
#include <string>

#include "common/Text.h"
#include "gui/Dialogs.h"
#include "gui/PreviewImage.h"
#include "window/WindowPresenter.h"

class QListWidget;
class QTimer;

namespace tavrin {

// The line `tavrin --version` adds to the versions tavrin-cli names: the Qt
// the window runs on.
std::string QtVersionLine();

class MainWindow : public QWidget, public WindowView {
  Q_OBJECT

 public:
  // settingsArgument is the first command-line argument as bytes (empty when
  // there is none); encoding and runObserver as WindowPresenter::Start takes
  // them.
  MainWindow(Dialogs& dialogs, const std::string& settingsArgument,
             const std::optional<Charset>& encoding = std::nullopt, RunObserver* runObserver = nullptr);
  ~MainWindow() override;

  // The start-up ended the program: no settings file, or problems reported.
  bool TerminationRequested() const { return presenter_.Ended(); }
  WindowPresenter::Phase Phase() const { return presenter_.CurrentPhase(); }

  // WindowView: the open dialog and the boxes.
  std::optional<std::string> AskSettingsFile() override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  // WindowView: what the window draws.
  void ShowCaption(const std::string& caption) override;
  void AddLogLines(std::span<const std::string> lines) override;
  void ClearPreview() override;
  void ShowFrame(const Raster& loaded, const Raster& dithered) override;
  // WindowView: the window's life.
  void PostNews() override;
  void ScheduleRefresh(int milliseconds) override;
  void End() override;

  QListWidget* const LogLst;
  PreviewImage* const PrevImg;
  QTimer* const ShownTimer;  // single-shot: its event means the window is on screen

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnShown();

  Dialogs& dialogs_;
  QTimer* const refresh_;      // shows news that came within a refresh of the last
  WindowPresenter presenter_;  // last: gone, with its run, before the rest
};

// Text from the core (UTF-8, CRLF line breaks) as a box or the list shows it.
QString ScreenText(const std::string& text);

}  // namespace tavrin
