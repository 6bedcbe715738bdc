/*
 * Shows an animation's frames at a zoom factor above a status line and a Loop check box, and
 * leaves the playing itself to presenter_. Control runs in a circle: keys, clicks on the box, the
 * show event and two timers call the presenter, which answers through the PlayerView overrides
 * that set the picture, the texts and the next wake-up. RunPlayer opens the file before it shows
 * the window, so a file that fails never puts a window on screen. Tasks given to PostToUiThread
 * run later, from this window's event loop.
 */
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
#include <chrono>

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "output/AniFormat.h"
#include "window/PlayerTexts.h"

namespace tavrin {

// The frame, scaled by a whole factor with nearest-neighbour sampling: every
// device pixel is one b15 pixel's colour, also on high-DPI screens.
class FrameView : public QWidget {
 public:
  // The attribute tells Qt not to erase the area before painting, so paintEvent has to cover every
  // pixel itself.
  explicit FrameView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

  const QImage& Image() const { return image_; }
  void SetPicture(const PlayerPicture& picture) {
    // The QImage made here only borrows the picture's bytes, and copy() gives the view its own, so
    // a later repaint does not depend on the caller's buffer. The row length is passed because
    // QImage otherwise expects rows padded to four bytes.
    image_ = QImage(picture.Rgb.data(), kScreenWidth, picture.Rows, kScreenWidth * 3, QImage::Format_RGB888).copy();
    update();
  }
  void SetZoom(int zoom, int rows) { setFixedSize(kScreenWidth * zoom, rows * zoom); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull()) return;
    // The scale follows from the width SetZoom fixed: at zoom 2 the widget is 2 * kScreenWidth
    // wide and the scale is 2.0. A picture with fewer rows than SetZoom was given leaves the black
    // fill visible below it.
    const double scale = static_cast<double>(width()) / kScreenWidth;
    painter.drawImage(QRectF(0, 0, image_.width() * scale, image_.height() * scale), image_);
  }

 private:
  QImage image_;
};

namespace {

// A steady clock never runs backwards, so a change of the system time cannot make playback jump.
Playback::Time SteadyNow() {
  return std::chrono::duration_cast<Playback::Time>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

PlayerWin::PlayerWin(PlayerPresenter::Clock clock, QWidget* parent)
    : QWidget(parent),
      view_(new FrameView(this)),
      status_(new QLabel(this)),
      loop_(new QCheckBox(QString::fromStdString(LoopBoxText()), this)),
      timer_(new QTimer(this)),
      fileTimer_(new QTimer(this)),
      presenter_(*this, clock ? std::move(clock) : PlayerPresenter::Clock(&SteadyNow)) {
  setFocusPolicy(Qt::StrongFocus);
  loop_->setFocusPolicy(Qt::NoFocus);  // Space belongs to play / pause
  // Connected to clicked, which setChecked does not emit, so SetLoopBox can update the box without
  // the presenter hearing its own change as a user's click.
  connect(loop_, &QCheckBox::clicked, this, [this](bool checked) { presenter_.LoopBoxClicked(checked); });

  auto* bar = new QHBoxLayout;
  bar->addWidget(status_, 1);
  bar->addWidget(loop_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 0, Qt::AlignCenter);
  layout->addLayout(bar);
  // Keeps the window at the layout's size hint: it follows the view when the zoom changes, and the
  // user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Each WakeIn arms one wake-up, and Refresh runs again only if another is armed. fileTimer_ is
  // left repeating.
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &PlayerWin::Refresh);
  connect(fileTimer_, &QTimer::timeout, this, &PlayerWin::CheckFile);
}

// Closes the presenter while the whole window still exists, since it reaches the widgets through
// this object's overrides.
PlayerWin::~PlayerWin() { presenter_.Close(); }

bool PlayerWin::Open(const std::filesystem::path& path) {
  setWindowTitle(ScreenText(PlayerCaption(path)));
  return presenter_.Open(path);
}

const QImage& PlayerWin::ShownImage() const { return view_->Image(); }

QString PlayerWin::StatusText() const { return status_->text(); }

bool PlayerWin::LoopChecked() const { return loop_->isChecked(); }

QSize PlayerWin::FrameAreaSize() const { return view_->size(); }

void PlayerWin::ShowPicture(const PlayerPicture& picture) { view_->SetPicture(picture); }

void PlayerWin::ShowStatus(const std::string& text) { status_->setText(ScreenText(text)); }

// The status line keeps room for its widest text at the zoom, so the window
// keeps its width while the line changes.
void PlayerWin::SetZoom(int zoom, int rows) {
  view_->SetZoom(zoom, rows);
  int widest = 0;
  for (const std::string& text : WidestPlayerStatusTexts(zoom)) {
    widest = std::max(widest, status_->fontMetrics().horizontalAdvance(ScreenText(text)));
  }
  status_->setMinimumWidth(widest + status_->contentsMargins().left() + status_->contentsMargins().right());
}

void PlayerWin::SetLoopBox(bool checked) { loop_->setChecked(checked); }

void PlayerWin::WakeIn(Playback::Time wait) {
  // Whole milliseconds, rounded up: a timer that fires early would only find
  // the same frame still due and wait the rest.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  // A wait of zero or less becomes 1 ms, so the timer never gets a negative interval.
  timer_->start(static_cast<int>(std::max<std::int64_t>(ms, 1)));
}

void PlayerWin::StopWaking() { timer_->stop(); }

// Starting a running timer restarts it, so a second call replaces the interval.
void PlayerWin::CheckFileEvery(Playback::Time interval) {
  fileTimer_->start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(interval).count()));
}

// Queued on this window: Qt drops what is still queued when it goes.
void PlayerWin::PostToUiThread(std::function<void()> task) {
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void PlayerWin::ShowError(const std::string& text) {
  QtDialogs dialogs;
  dialogs.Error(ScreenText(text));
}

void PlayerWin::keyPressEvent(QKeyEvent* event) {
  std::optional<PlayerKey> key;
  if (event->key() == Qt::Key_Left) {
    key = PlayerKey::PreviousFrame;
  } else if (event->key() == Qt::Key_Right) {
    key = PlayerKey::NextFrame;
  } else if (event->key() < 0x80) {
    // Qt names letter keys by their capitals whatever Shift does, so a typed "a" arrives here as
    // "A".
    key = PlayerKeyForCharacter(static_cast<char32_t>(event->key()));  // Qt's codes for these are their ASCII ones
  }
  if (!key) {
    // The base class gets the keys the player has no use for, so Qt can handle them in its usual
    // way.
    QWidget::keyPressEvent(event);
    return;
  }
  presenter_.Press(*key);
}

// Qt can send this event again when a hidden window returns, so WindowShown may be called more
// than once.
void PlayerWin::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  presenter_.WindowShown();
}

int RunPlayer(const std::filesystem::path& path) {
  PlayerWin player;
  if (!player.Open(path)) return 1;
  player.show();
  return QApplication::exec();
}

}  // namespace tavrin
