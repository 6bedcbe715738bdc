// tavrin: the desktop window. Takes the settings file as its first argument,
// or asks for it; `tavrin --version` prints the versions in use and ends.
#include <QApplication>
#include <cstring>
#include <iostream>

#include "gui/Dialogs.h"
#include "gui/MainWin.h"
#include "output/TemporaryRegistry.h"

int main(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << tavrin::WindowVersionText();
    return 0;
  }
  tavrin::RemoveTemporariesOnSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(tavrin::kApplicationTitle);
  tavrin::QtDialogs dialogs;
  // argv keeps the file system's bytes; QApplication's own copy of the
  // arguments would be decoded text.
  tavrin::TForm1 form(dialogs, argc > 1 ? argv[1] : "");
  if (form.TerminationRequested()) return 0;
  dialogs.SetMainWindow(&form);
  form.show();
  return QApplication::exec();
}
