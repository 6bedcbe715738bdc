#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"

namespace tavrin {
namespace {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Shows a box through the real dialogs, reads it once it is up and closes it.
SeenBox ShowAndRead(const std::function<void(QtDialogs&)>& show) {
  SeenBox seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    box->accept();
  });
  poll.start(10);
  QtDialogs dialogs;
  show(dialogs);
  return seen;
}

TEST(QtDialogs, BoxesAreCaptionedWithTheApplicationTitleAndHaveOneOkButton) {
  const SeenBox message = ShowAndRead([](QtDialogs& d) { d.Message("dir/splash.ani\nCreated."); });
  EXPECT_EQ(message.title, kApplicationTitle);
  EXPECT_EQ(message.text, "dir/splash.ani\nCreated.");
  EXPECT_EQ(message.buttons, QMessageBox::Ok);

  const SeenBox error = ShowAndRead([](QtDialogs& d) { d.Error("ZLIB compress error!!"); });
  EXPECT_EQ(error.title, kApplicationTitle);
  EXPECT_EQ(error.text, "ZLIB compress error!!");
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, QMessageBox::Ok);
}

TEST(QtDialogs, OpenDialogAsksForSplashIniByItsExactName) {
  const auto dialog = MakeOpenDlg();
  EXPECT_EQ(dialog->windowTitle(), "Select Orvane splash setting file (splash.ini)");
  EXPECT_EQ(dialog->nameFilters(), QStringList{"Orvane splash setting file (splash.ini) (splash.ini)"});
  EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  auto* fileName = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(fileName, nullptr);
  EXPECT_EQ(fileName->text(), "splash.ini");
}

// Qt's own texts come from Qt's catalogue of the user's language (the
// package qt6-translations-l10n), which Qt takes from the environment once,
// at start-up: the test sets the language as Qt's default locale instead,
// and installs the catalogue for its own time only.
TEST(QtDialogs, QtsOwnTextsAreInTheUsersLanguage) {
  const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(); };
  const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:").toStdString(); };
  {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const auto catalogue = ToolkitCatalogue();
    QLocale::setDefault(QLocale::system());
    ASSERT_NE(catalogue, nullptr) << "no Qt catalogue for Japanese (qt6-translations-l10n)";
    QCoreApplication::installTranslator(catalogue.get());
    EXPECT_EQ(cancel(), "キャンセル");
    EXPECT_NE(lookIn(), "Look in:");
  }  // the catalogue removes itself
  EXPECT_EQ(cancel(), "Cancel");
}

}  // namespace
}  // namespace tavrin
