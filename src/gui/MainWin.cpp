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
#include "common/Path.h"

namespace tavrin {

TForm1* Form1 = nullptr;

namespace {

constexpr int kLogItemHeight = 12;
constexpr int kTimerInterval = 16;    // milliseconds
constexpr int kRefreshInterval = 16;  // milliseconds: about one screen refresh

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
  return !path.empty() && std::filesystem::is_regular_file(NativePath(path), ignored);
}

}  // namespace

std::string WindowVersionText() { return VersionText("tavrin") + "Qt " + qVersion() + "\n"; }

QString ScreenText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

TForm1::TForm1(Dialogs& dialogs, std::string settingsArgument, std::optional<Charset> encoding, QWidget* parent)
    : QWidget(parent),
      LogLst(new QListWidget(this)),
      PrevImg(new PreviewImage(this)),
      Timer1(new QTimer(this)),
      dialogs_(dialogs),
      refresh_(new QTimer(this)),
      encoding_(std::move(encoding)) {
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
  // News from the run is shown once per screen refresh at most, however many
  // frames finished in between.
  refresh_->setSingleShot(true);
  refresh_->setInterval(kRefreshInterval);
  connect(refresh_, &QTimer::timeout, this, &TForm1::ShowProgress);

  FormCreate(std::move(settingsArgument));
}

TForm1::~TForm1() {
  run_.reset();  // cancels a run still going, which removes its temporary files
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
    const std::vector<std::string> problems = PrepareRun(splash_, settingsPath_, UnloadableFrames::Stop, encoding_);
    if (!problems.empty()) {
      dialogs_.Message(ScreenText(JoinLines(problems)));
      terminationRequested_ = true;
      return;
    }
  } catch (const std::exception& error) {
    ShowError(error.what());  // the window stays open, idle
    return;
  }
  PrepareImage(*PrevImg);
  Timer1->start();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  LogLst->clear();
  try {
    run_ = std::make_unique<BackgroundRun>(splash_, settingsPath_, runOptions_);
  } catch (const std::exception& error) {
    ShowError(error.what());
    return;
  }
  // Called on the run's thread: only hands the news to this window's thread.
  run_->Start([this] { QMetaObject::invokeMethod(this, &TForm1::RunNews, Qt::QueuedConnection); }, runObserver_);
}

// Shown at once when the screen was last updated a refresh ago or more (so
// the first frame and the end show without delay), else at the next refresh.
void TForm1::RunNews() {
  if (!run_ || refresh_->isActive()) return;
  const qint64 since = lastShown_.isValid() ? lastShown_.elapsed() : kRefreshInterval;
  if (since >= kRefreshInterval) {
    ShowProgress();
  } else {
    refresh_->start(static_cast<int>(kRefreshInterval - since));
  }
}

void TForm1::ShowProgress() {
  if (!run_) return;
  lastShown_.start();
  RunSnapshot news = run_->Poll();
  if (news.preview) {
    PrevImg->Draw(news.preview->loaded, 0, 0);
    PrevImg->Draw(news.preview->dithered, 0, news.preview->loaded.Height());
  }
  AddLogLines(news.newLogLines);
  setWindowTitle(QString("Fixed Tavrin - Frame %1 of %2").arg(news.framesDone).arg(news.frameCount));
  switch (news.status) {
    case RunStatus::Running:
      return;
    case RunStatus::Done:
      run_.reset();
      dialogs_.Message(ScreenText(news.message));
      close();
      return;
    case RunStatus::Failed:
      ShowError(news.message);
      return;
    case RunStatus::Cancelled:
      run_.reset();
      return;
  }
}

void TForm1::ShowError(const std::string& message) {
  run_.reset();
  dialogs_.Error(ScreenText(ErrorBoxText(message)));
}

void TForm1::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  refresh_->stop();
  run_.reset();  // cancels within a frame or two; the previous splash.ani stays as it was
  event->accept();
}

void TForm1::AddLogLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) texts << ScreenText(line);
  LogLst->addItems(texts);
  LogLst->setCurrentRow(LogLst->count() - 1);
  LogLst->scrollToItem(LogLst->currentItem());
}

}  // namespace tavrin
