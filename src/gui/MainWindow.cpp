#include "gui/MainWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTimer>

namespace tavrin {

namespace {

constexpr int kTimerInterval = 16;  // milliseconds

// Rows of the log list are 12 pixels high whatever the font's line spacing.
class FixedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kLogItemHeight};
  }
};

// The designed face where the system has it, else a face that can show
// Japanese file names, else the default; always 12-pixel characters.
QFont DesignFont() {
  QString family;
  for (const QString& candidate : {QString("ＭＳ Ｐゴシック"), QString("MS PGothic"), QString("Noto Sans CJK JP")}) {
    if (QFontDatabase::hasFamily(candidate)) {
      family = candidate;
      break;
    }
  }
  if (family.isEmpty()) {
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    if (!japanese.isEmpty()) family = japanese.constFirst();
  }
  QFont font;
  if (!family.isEmpty()) font.setFamily(family);
  font.setPixelSize(kFontHeight);
  return font;
}

}  // namespace

std::string QtVersionLine() { return std::string("Qt ") + qVersion() + "\n"; }

QString ScreenText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

MainWindow::MainWindow(Dialogs& dialogs, const std::string& settingsArgument, const std::optional<Charset>& encoding,
                       RunObserver* runObserver)
    : QWidget(nullptr),
      LogLst(new QListWidget(this)),
      PrevImg(new PreviewImage(this)),
      ShownTimer(new QTimer(this)),
      dialogs_(dialogs),
      refresh_(new QTimer(this)),
      presenter_(*this) {
  setWindowTitle(kWindowCaption);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  LogLst->setGeometry(kLogListRect.left, kLogListRect.top, kLogListRect.width, kLogListRect.height);
  LogLst->setUniformItemSizes(true);
  // Long lines are clipped at the edge; every row stays visible.
  LogLst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LogLst->setTextElideMode(Qt::ElideNone);
  LogLst->setItemDelegate(new FixedRowDelegate(LogLst));
  PrevImg->setGeometry(0, kPreviewTop, kPreviewWidth, kPreviewHeight);
  LogLst->raise();  // the list's bottom edge lies over the preview's top row
  setFixedSize(kClientWidth, kClientHeight);

  ShownTimer->setSingleShot(true);
  ShownTimer->setInterval(kTimerInterval);
  connect(ShownTimer, &QTimer::timeout, this, &MainWindow::OnShown);
  refresh_->setSingleShot(true);
  connect(refresh_, &QTimer::timeout, this, [this] { presenter_.Refresh(); });

  // The start-up. The run it starts converts while the fonts load and the
  // window is put on screen.
  presenter_.Start(settingsArgument, encoding, runObserver);
  if (presenter_.CurrentPhase() == WindowPresenter::Phase::Ready) ShownTimer->start();
  setFont(DesignFont());
}

MainWindow::~MainWindow() { presenter_.Close(); }

void MainWindow::OnShown() {
  ShownTimer->stop();
  presenter_.WindowShown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  ShownTimer->stop();
  refresh_->stop();
  presenter_.Close();  // a run in progress stops; the previous splash.ani and log stay as they were
  event->accept();
}

std::optional<std::string> MainWindow::AskSettingsFile() {
  const std::optional<QString> chosen = dialogs_.AskSettingsFile();
  if (!chosen) return std::nullopt;
  return QFile::encodeName(*chosen).toStdString();
}

void MainWindow::ShowMessage(const std::string& text) { dialogs_.Message(ScreenText(text)); }

void MainWindow::ShowError(const std::string& text) { dialogs_.Error(ScreenText(text)); }

void MainWindow::ShowCaption(const std::string& caption) { setWindowTitle(ScreenText(caption)); }

// Appends the lines, selects the last one and scrolls to it.
void MainWindow::AddLogLines(std::span<const std::string> lines) {
  if (lines.empty()) return;
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) texts << ScreenText(line);
  LogLst->addItems(texts);
  LogLst->setCurrentRow(LogLst->count() - 1);
  LogLst->scrollToItem(LogLst->currentItem());
}

void MainWindow::ClearPreview() { PrepareImage(*PrevImg); }

void MainWindow::ShowFrame(const Raster& loaded, const Raster& dithered) { PrevImg->ShowFrame(loaded, dithered); }

// On the run's thread: only hands the news to the window's thread. A call
// still queued when the window is gone is dropped with it.
void MainWindow::PostNews() {
  QMetaObject::invokeMethod(
      this, [this] { presenter_.News(); }, Qt::QueuedConnection);
}

void MainWindow::ScheduleRefresh(int milliseconds) { refresh_->start(milliseconds); }

// Before the window is shown, main sees TerminationRequested instead.
void MainWindow::End() {
  if (isVisible()) close();
}

}  // namespace tavrin
