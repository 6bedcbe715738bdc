#pragma once
// The player: `tavrin FILE.ani` shows the animation as the device will, each
// frame at its exact tick. What is on screen when comes from the core's
// Playback against a monotonic clock; frames are decoded ahead on a worker
// (FrameLoader); this window only draws and forwards keys:
//   Space  play / pause        Left, Right  previous / next frame (pauses)
//   L      loop on / off       1 .. 4, +, -  zoom (whole multiples, crisp)
#include <QHash>
#include <QImage>
#include <QSet>
#include <QThread>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "inspect/Playback.h"

class QCheckBox;
class QLabel;
class QTimer;

namespace tavrin {

class FrameLoader;
class FrameView;

class PlayerWin : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<Playback::Time()>;

  // Reads the file's frame table; throws tavrin::Error when the file cannot be
  // read or is malformed. The clock is steady_clock unless a test gives one.
  explicit PlayerWin(const std::filesystem::path& path, Clock clock = {}, QWidget* parent = nullptr);
  ~PlayerWin() override;

  // Brings the screen up to the clock's present; the timer calls it whenever
  // the next frame is due.
  void Refresh();

  // What the window shows, for tests: the frame whose picture is on screen
  // (-1 before the first arrives), that picture, the status line.
  int ShownFrame() const { return shownFrame_; }
  const QImage& ShownImage() const { return shownImage_; }
  QString StatusText() const;
  int Zoom() const { return zoom_; }
  const Playback& State() const { return playback_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetZoom(int zoom);
  void OnLoaded(int frame, const QImage& image);
  void OnFailed(const QString& message);
  void RequestAround(int frame);
  void Show(int frame);

  Clock clock_;
  int rows_ = 0;  // the tallest frame's, set while the schedule is read
  Playback playback_;
  FrameView* const view_;
  QLabel* const status_;
  QCheckBox* const loop_;
  QTimer* const timer_;
  QThread worker_;
  FrameLoader* loader_;  // lives on worker_
  QHash<int, QImage> cache_;
  QSet<int> pending_;
  int wantedFrame_ = 0;
  std::int64_t tick_ = 0;
  int shownFrame_ = -1;
  QImage shownImage_;
  int zoom_ = 2;
  QString failure_;
};

// Opens the player on a file for the program's main: the window, or an error
// box when the file cannot be played. Returns the exit status.
int RunPlayer(const std::filesystem::path& path);

}  // namespace tavrin
