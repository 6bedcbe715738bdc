// tavrin-qt-floor: what Qt itself costs the window, as a yardstick for the
// end-to-end benchmark. It loads the toolkit, connects to the display, puts a
// window on screen, shows a message box over it and ends as soon as the box is
// up: everything the window does that is not ours.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(257, 480);  // the converter window's size
  window.show();
  QTimer::singleShot(0, &window, [&window] {
    QMessageBox box(QMessageBox::NoIcon, "Tavrin FixVersion", "Created.", QMessageBox::Ok, &window);
    // Answered once it is on screen, as the user's first click would be.
    QTimer::singleShot(0, &box, &QDialog::accept);
    box.exec();
    QApplication::quit();
  });
  return QApplication::exec();
}
