// GoogleTest main for the window's tests: one offscreen QApplication for the
// whole suite, titled as the program is.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/MainWindow.h"

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");  // never a real window, also when run by hand
  QApplication app(argc, argv);
  QApplication::setApplicationName(tavrin::kApplicationTitle);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
