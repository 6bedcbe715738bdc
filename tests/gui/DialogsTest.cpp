#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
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

}  // namespace
}  // namespace tavrin
