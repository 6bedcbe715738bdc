// tavrin: the desktop window. Takes the settings file as its first argument,
// or asks for it; "--encoding NAME" before it reads a settings file without a
// byte order mark in NAME (CP932 for one saved on Japanese Windows); given a
// splash.ani (known by its content) it plays it;
// `tavrin --version` prints the versions in use and ends, `tavrin --help` the
// usage (the manual page tavrin(1) is made from it).
//
// With TAVRIN_ANSWER_BOXES=1 in the environment (the end-to-end benchmark sets
// it) no box waits for the user: each box's text goes to standard error and
// counts as answered, and the open dialog counts as cancelled.
#include <QApplication>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "common/Path.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PlayerWin.h"
#include "output/TemporaryRegistry.h"
#include "window/WindowStartup.h"

namespace {

class AnsweredDialogs : public tavrin::Dialogs {
 public:
  std::optional<QString> AskSettingsFile() override { return std::nullopt; }
  void Message(const QString& text) override { Print(text); }
  void Error(const QString& text) override { Print(text); }

 private:
  static void Print(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }
};

bool BoxesAnswered() {
  const char* value = std::getenv("TAVRIN_ANSWER_BOXES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const auto text =
          tavrin::WindowInfoText(std::vector<std::string>(argv + 1, argv + argc), tavrin::QtVersionLine())) {
    std::cout << *text;
    return 0;
  }
  tavrin::RemoveTemporariesOnSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(tavrin::kApplicationTitle);
  const auto qtTexts = tavrin::ToolkitCatalogue();
  if (qtTexts) QApplication::installTranslator(qtTexts.get());
  // argv, which QApplication has taken its own options out of, keeps the file
  // system's bytes; QApplication's own copy of the arguments would be decoded
  // text.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const tavrin::WindowChoice choice = tavrin::ChooseWindow(arguments);
  if (choice.player) return tavrin::RunPlayer(*choice.player);
  tavrin::QtDialogs boxes;
  AnsweredDialogs answered;
  const bool unattended = BoxesAnswered();
  tavrin::Dialogs& dialogs = unattended ? static_cast<tavrin::Dialogs&>(answered) : boxes;
  if (!choice.converter.error.empty()) {
    dialogs.Error(tavrin::ScreenText(choice.converter.error));
    return tavrin::kBadWindowArguments;
  }
  if (!choice.converter.notice.empty()) dialogs.Message(tavrin::ScreenText(choice.converter.notice));
  // The open dialog starts in the current folder; no path is relative after this.
  std::error_code unchanged;  // the dialog then starts where the program started
  if (!choice.converter.dialogFolder.empty()) {
    std::filesystem::current_path(tavrin::NativePath(choice.converter.dialogFolder), unchanged);
  }
  tavrin::MainWindow form(dialogs, choice.converter.settings, choice.converter.encoding);
  if (form.TerminationRequested()) return 0;
  boxes.SetMainWindow(&form);
  form.show();
  return QApplication::exec();
}
