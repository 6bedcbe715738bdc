#include "gui/MainWin.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "app/Startup.h"
#include "app/VersionText.h"

namespace tavrin {

TForm1* Form1 = nullptr;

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

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::string WindowVersionText() { return VersionText("tavrin") + "Qt " + qVersion() + "\n"; }

QString ScreenText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

TForm1::TForm1(Dialogs& dialogs, std::string settingsArgument, QWidget* parent)
    : QWidget(parent),
      LogLst(new QListWidget(this)),
      PrevImg(new PreviewImage(this)),
      Timer1(new QTimer(this)),
      dialogs_(dialogs),
      frameStep_(new QTimer(this)) {
  Form1 = this;
  setWindowTitle("Fixed Tavrin");
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFont(DesignFont());

  LogLst->setGeometry(0, 0, 257, 97);
  LogLst->setUniformItemSizes(true);
  // Long lines are clipped at the edge; every row stays visible.
  LogLst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LogLst->setTextElideMode(Qt::ElideNone);
  LogLst->setItemDelegate(new FixedRowDelegate(LogLst));
  PrevImg->setGeometry(0, 96, 256, 384);
  LogLst->raise();  // the list's bottom edge lies over the preview's top row
  setFixedSize(257, 480);

  Timer1->setSingleShot(true);
  Timer1->setInterval(kTimerInterval);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  // A zero-interval timer fires once the queued events (repaints, input) are
  // handled: one frame per turn of the event loop.
  frameStep_->setSingleShot(true);
  frameStep_->setInterval(0);
  connect(frameStep_, &QTimer::timeout, this, &TForm1::AdvanceRun);

  FormCreate(std::move(settingsArgument));
}

TForm1::~TForm1() {
  run_.reset();  // an abandoned run removes its temporary files
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(std::string settingsArgument) {
  settingsPath_ = std::move(settingsArgument);
  if (!IsFile(settingsPath_)) {
    if (auto chosen = dialogs_.AskSettingsFile()) settingsPath_ = QFile::encodeName(*chosen).toStdString();
  }
  if (!IsFile(settingsPath_)) {
    terminationRequested_ = true;
    return;
  }
  try {
    const std::vector<std::string> problems = PrepareRun(splash_, settingsPath_);
    if (!problems.empty()) {
      dialogs_.Message(ScreenText(JoinLines(problems)));
      terminationRequested_ = true;
      return;
    }
  } catch (const std::exception& error) {
    ShowError(error);  // the window stays open, idle
    return;
  }
  PrepareImage(*PrevImg);
  Timer1->start();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  try {
    run_ = std::make_unique<ConversionRun>(splash_, settingsPath_, *this);
  } catch (const std::exception& error) {
    ShowError(error);
    return;
  }
  frameStep_->start();
}

void TForm1::AdvanceRun() {
  try {
    if (run_->HasNextFrame()) {
      run_->ConvertNextFrame();
      frameStep_->start();
      return;
    }
    run_->Finish();  // puts the files in place and shows the completion message
    run_.reset();
  } catch (const std::exception& error) {
    ShowError(error);
    return;
  }
  close();
}

void TForm1::ShowError(const std::exception& error) {
  run_.reset();
  dialogs_.Error(ScreenText(ErrorBoxText(error.what())));
}

void TForm1::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  frameStep_->stop();
  run_.reset();  // the previous splash.ani stays as it was
  event->accept();
}

void TForm1::ShowPreview(const Raster& raster, int x, int y) { PrevImg->Draw(raster, x, y); }

void TForm1::ClearLog() { LogLst->clear(); }

void TForm1::AddLogLine(const std::string& line) {
  LogLst->addItem(ScreenText(line));
  LogLst->setCurrentRow(LogLst->count() - 1);
  LogLst->scrollToItem(LogLst->currentItem());
}

void TForm1::ShowMessage(const std::string& text) { dialogs_.Message(ScreenText(text)); }

}  // namespace tavrin
