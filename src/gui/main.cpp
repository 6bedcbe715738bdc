// tavrin: the desktop window. Takes the settings file as its first argument,
// or asks for it.
#include <QApplication>

#include "gui/Dialogs.h"
#include "gui/MainWin.h"
#include "output/TemporaryRegistry.h"

int main(int argc, char* argv[]) {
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
