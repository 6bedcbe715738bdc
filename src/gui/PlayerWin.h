#pragma once
// The player on Linux: `tavrin FILE.ani`. A thin Qt view over the core's
// PlayerPresenter, which owns the behaviour (see PlayerPresenter.h): this
// window draws the frame at a whole zoom factor, shows the status line and
// the Loop check box, runs the presenter's wake-ups on a precise timer and
// its looks at the file on a plain one, and forwards the keys.
#include <QImage>
#include <QString>
#include <QWidget>
#include <filesystem>

#include "window/PlayerPresenter.h"

class QCheckBox;
class QLabel;
class QTimer;

namespace tavrin {

class FrameView;

class PlayerWin : public QWidget, public PlayerView {
  Q_OBJECT

 public:
  // The clock is steady_clock unless a test gives one.
  explicit PlayerWin(PlayerPresenter::Clock clock = {}, QWidget* parent = nullptr);
  ~PlayerWin() override;

  // Reads the file; false (after the error box) when it cannot be played.
  // Playing starts once the window is shown.
  bool Open(const std::filesystem::path& path);

  // Brings the screen up to the clock's present; the timer calls it whenever
  // the next frame is due.
  void Refresh() { presenter_.Refresh(); }
  // Follows the file; the file timer calls it every so often.
  void CheckFile() { presenter_.CheckFile(); }

  // What the window shows, for tests: the frame whose picture is on screen
  // (-1 before the first arrives), that picture, the status line, the Loop
  // box, the frame area's size.
  int ShownFrame() const { return presenter_.ShownFrame(); }
  const QImage& ShownImage() const;
  QString StatusText() const;
  bool LoopChecked() const;
  QSize FrameAreaSize() const;
  int Zoom() const { return presenter_.Zoom(); }
  const Playback& State() const { return presenter_.State(); }

  // PlayerView.
  void ShowPicture(const PlayerPicture& picture) override;
  void ShowStatus(const std::string& text) override;
  void SetZoom(int zoom, int rows) override;
  void SetLoopBox(bool checked) override;
  void WakeIn(Playback::Time wait) override;
  void StopWaking() override;
  void CheckFileEvery(Playback::Time interval) override;
  void PostToUiThread(std::function<void()> task) override;
  void ShowError(const std::string& text) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  FrameView* const view_;
  QLabel* const status_;
  QCheckBox* const loop_;
  QTimer* const timer_;
  QTimer* const fileTimer_;
  PlayerPresenter presenter_;  // last: it stops its decoding before the widgets go
};

// Opens the player on a file for the program's main: the window, or an error
// box when the file cannot be played. Returns the exit status.
int RunPlayer(const std::filesystem::path& path);

}  // namespace tavrin
