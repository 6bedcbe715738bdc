#include "gui/MainWin.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTimer>

#include "convert/VersionText.h"

namespace tavrin {

namespace {

constexpr int kLogItemHeight = 12;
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
  font.setPixelSize(12);
  return font;
}

}  // namespace

std::string WindowVersionText() { return VersionText("tavrin") + "Qt " + qVersion() + "\n"; }

QString ScreenText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

TForm1::TForm1(Dialogs& dialogs, const std::string& settingsArgument, const std::optional<Charset>& encoding,
               RunObserver* runObserver)
    : QWidget(nullptr),
      LogLst(new QListWidget(this)),
      PrevImg(new PreviewImage(this)),
      Timer1(new QTimer(this)),
      dialogs_(dialogs),
      refresh_(new QTimer(this)),
      presenter_(*this) {
  setWindowTitle(kWindowCaption);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  LogLst->setGeometry(0, 0, 257, 97);
  LogLst->setUniformItemSizes(true);
  // Long lines are clipped at the edge; every row stays visible.
  LogLst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LogLst->setTextElideMode(Qt::ElideNone);
  LogLst->setItemDelegate(new FixedRowDelegate(LogLst));
  PrevImg->setGeometry(0, 96, kPreviewWidth, kPreviewHeight);
  LogLst->raise();  // the list's bottom edge lies over the preview's top row
  setFixedSize(257, 480);

  Timer1->setSingleShot(true);
  Timer1->setInterval(kTimerInterval);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  refresh_->setSingleShot(true);
  connect(refresh_, &QTimer::timeout, this, [this] { presenter_.Refresh(); });

  // FormCreate. The run it starts converts while the fonts load and the
  // window is put on screen.
  presenter_.Start(settingsArgument, encoding, runObserver);
  if (presenter_.CurrentPhase() == WindowPresenter::Phase::Ready) Timer1->start();
  setFont(DesignFont());
}

TForm1::~TForm1() { presenter_.Close(); }

void TForm1::Timer1Timer() {
  Timer1->stop();
  presenter_.WindowShown();
}

void TForm1::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  refresh_->stop();
  presenter_.Close();  // a run in progress stops; the previous splash.ani and log stay as they were
  event->accept();
}

std::optional<std::string> TForm1::AskSettingsFile() {
  const std::optional<QString> chosen = dialogs_.AskSettingsFile();
  if (!chosen) return std::nullopt;
  return QFile::encodeName(*chosen).toStdString();
}

void TForm1::ShowMessage(const std::string& text) { dialogs_.Message(ScreenText(text)); }

void TForm1::ShowError(const std::string& text) { dialogs_.Error(ScreenText(text)); }

void TForm1::ShowCaption(const std::string& caption) { setWindowTitle(ScreenText(caption)); }

// Appends the lines, selects the last one and scrolls to it.
void TForm1::AddLogLines(std::span<const std::string> lines) {
  if (lines.empty()) return;
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) texts << ScreenText(line);
  LogLst->addItems(texts);
  LogLst->setCurrentRow(LogLst->count() - 1);
  LogLst->scrollToItem(LogLst->currentItem());
}

void TForm1::ClearPreview() { PrepareImage(*PrevImg); }

void TForm1::ShowFrame(const Raster& loaded, const Raster& dithered) { PrevImg->ShowFrame(loaded, dithered); }

// On the run's thread: only hands the news to the window's thread. A call
// still queued when the window is gone is dropped with it.
void TForm1::PostNews() {
  QMetaObject::invokeMethod(
      this, [this] { presenter_.News(); }, Qt::QueuedConnection);
}

void TForm1::ScheduleRefresh(int milliseconds) { refresh_->start(milliseconds); }

// Before the window is shown, main sees TerminationRequested instead.
void TForm1::End() {
  if (isVisible()) close();
}

}  // namespace tavrin
