#include "gui/PlayerWin.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "gui/Dialogs.h"
#include "gui/FrameLoader.h"
#include "gui/MainWin.h"
#include "output/AniFormat.h"
#include "output/AniReader.h"
#include "output/AniTiming.h"

namespace tavrin {

// The frame, scaled by a whole factor with nearest-neighbour sampling: every
// device pixel is one b15 pixel's colour, also on high-DPI screens.
class FrameView : public QWidget {
 public:
  FrameView(int rows, QWidget* parent) : QWidget(parent), rows_(rows) { setAttribute(Qt::WA_OpaquePaintEvent); }

  void SetImage(const QImage& image) {
    image_ = image;
    update();
  }
  void SetZoom(int zoom) { setFixedSize(kScreenWidth * zoom, rows_ * zoom); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull()) return;
    const double scale = static_cast<double>(width()) / kScreenWidth;
    painter.drawImage(QRectF(0, 0, image_.width() * scale, image_.height() * scale), image_);
  }

 private:
  int rows_;
  QImage image_;
};

namespace {

// Frames decoded ahead of the one on screen.
constexpr int kFramesAhead = 8;
constexpr int kMaxZoom = 4;

Playback::Time SteadyNow() {
  return std::chrono::duration_cast<Playback::Time>(std::chrono::steady_clock::now().time_since_epoch());
}

// The schedule from the file's table; the tallest frame's rows into rows.
PlaybackSchedule ReadSchedule(const std::filesystem::path& path, int& rows) {
  AniTimeline timeline = ReadTimeline(AniReader(path));
  rows = timeline.Rows;
  return std::move(timeline.Schedule);
}

}  // namespace

PlayerWin::PlayerWin(const std::filesystem::path& path, Clock clock, QWidget* parent)
    : QWidget(parent),
      clock_(clock ? std::move(clock) : Clock(&SteadyNow)),
      playback_(ReadSchedule(path, rows_)),
      view_(new FrameView(rows_, this)),
      status_(new QLabel(this)),
      loop_(new QCheckBox(tr("Loop"), this)),
      timer_(new QTimer(this)),
      loader_(new FrameLoader(path)) {
  setWindowTitle(QString::fromLocal8Bit(path.filename().string()) + QStringLiteral(" - ") + kApplicationTitle);
  setFocusPolicy(Qt::StrongFocus);
  loop_->setFocusPolicy(Qt::NoFocus);  // Space belongs to play / pause
  loop_->setChecked(playback_.Looping());
  connect(loop_, &QCheckBox::toggled, this, [this](bool on) {
    playback_.SetLooping(on, clock_());
    Refresh();
  });

  auto* bar = new QHBoxLayout;
  bar->addWidget(status_, 1);
  bar->addWidget(loop_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 0, Qt::AlignCenter);
  layout->addLayout(bar);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetZoom(zoom_);

  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &PlayerWin::Refresh);

  loader_->moveToThread(&worker_);
  connect(&worker_, &QThread::finished, loader_, &QObject::deleteLater);
  connect(loader_, &FrameLoader::Loaded, this, &PlayerWin::OnLoaded);
  connect(loader_, &FrameLoader::Failed, this, &PlayerWin::OnFailed);
  worker_.start();

  playback_.Play(clock_());
  Refresh();
}

PlayerWin::~PlayerWin() {
  worker_.quit();
  worker_.wait();
}

void PlayerWin::Refresh() {
  const Playback::Time now = clock_();
  Playback::Position position = playback_.At(now);
  if (position.Ended) {
    playback_.Pause(now);
    position = playback_.At(now);
  }
  wantedFrame_ = static_cast<int>(position.Frame);
  tick_ = position.Tick;
  RequestAround(wantedFrame_);
  if (cache_.contains(wantedFrame_)) Show(wantedFrame_);
  status_->setText(StatusText());

  const std::optional<Playback::Time> wait = playback_.UntilNextChange(now);
  if (wait && failure_.isEmpty()) {
    // Whole milliseconds, rounded up: a timer that fires early would only
    // find the same frame still due and wait the rest.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
    timer_->start(static_cast<int>(std::max<std::int64_t>(ms, 1)));
  } else {
    timer_->stop();
  }
}

void PlayerWin::RequestAround(int frame) {
  const int count = static_cast<int>(playback_.Schedule().FrameCount());
  QSet<int> window;
  for (int i = 0; i <= kFramesAhead && i < count; ++i) {
    const int k = frame + i;
    if (k >= count && !playback_.Looping()) break;
    window.insert(k % count);
  }
  window.insert(frame > 0 ? frame - 1 : count - 1);  // a step back is shown at once
  for (auto it = cache_.begin(); it != cache_.end();) {
    it = window.contains(it.key()) ? std::next(it) : cache_.erase(it);
  }
  for (const int k : window) {
    if (cache_.contains(k) || pending_.contains(k)) continue;
    pending_.insert(k);
    QMetaObject::invokeMethod(
        loader_, [loader = loader_, k] { loader->Load(k); }, Qt::QueuedConnection);
  }
}

void PlayerWin::OnLoaded(int frame, const QImage& image) {
  pending_.remove(frame);
  cache_.insert(frame, image);
  if (frame == wantedFrame_) Show(frame);
}

void PlayerWin::OnFailed(const QString& message) {
  failure_ = message;
  playback_.Pause(clock_());
  timer_->stop();
  status_->setText(StatusText());
}

void PlayerWin::Show(int frame) {
  if (frame == shownFrame_) return;
  shownFrame_ = frame;
  shownImage_ = cache_.value(frame);
  view_->SetImage(shownImage_);
}

QString PlayerWin::StatusText() const {
  if (!failure_.isEmpty()) return failure_;
  const int last = static_cast<int>(playback_.Schedule().FrameCount()) - 1;
  return QStringLiteral("Frame %1 (0-%2)   tick %3   %4 s   %5   loop %6   %7x")
      .arg(wantedFrame_)
      .arg(last)
      .arg(tick_)
      .arg(TickToSeconds(tick_), 0, 'f', 3)
      .arg(playback_.Playing() ? QStringLiteral("playing") : QStringLiteral("paused"))
      .arg(playback_.Looping() ? QStringLiteral("on") : QStringLiteral("off"))
      .arg(zoom_);
}

void PlayerWin::SetZoom(int zoom) {
  zoom_ = std::clamp(zoom, 1, kMaxZoom);
  view_->SetZoom(zoom_);
  status_->setText(StatusText());
}

void PlayerWin::keyPressEvent(QKeyEvent* event) {
  const Playback::Time now = clock_();
  switch (event->key()) {
    case Qt::Key_Space:
      playback_.TogglePlay(now);
      break;
    case Qt::Key_Left:
      playback_.Step(-1, now);
      break;
    case Qt::Key_Right:
      playback_.Step(+1, now);
      break;
    case Qt::Key_L:
      loop_->toggle();  // its handler refreshes
      return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      SetZoom(zoom_ + 1);
      return;
    case Qt::Key_Minus:
      SetZoom(zoom_ - 1);
      return;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
      SetZoom(event->key() - Qt::Key_0);
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  Refresh();
}

int RunPlayer(const std::filesystem::path& path) {
  try {
    PlayerWin player(path);
    player.show();
    return QApplication::exec();
  } catch (...) {
    QtDialogs dialogs;
    dialogs.Error(ScreenText(CurrentErrorBoxText()));
    return 1;
  }
}

}  // namespace tavrin
