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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "gui/Dialogs.h"
#include "gui/MainWin.h"
#include "gui/PlayerWin.h"
#include "output/AniReader.h"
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

constexpr char kHelp[] =
    "Usage: tavrin [--encoding NAME] [SETTINGS]\n"
    "       tavrin FILE\n"
    "Converts the frames named by the settings file SETTINGS (splash.ini): numbered\n"
    "BMP or PNG images, videos or animated images, into splash.ani in the settings\n"
    "file's folder (tavrin-cli --help explains splash.ini), in a window that\n"
    "shows each frame as loaded and as the screen will show it, with a log line per\n"
    "frame, and says when it is done. Without SETTINGS it asks for the file. Closing\n"
    "the window during a run stops it; the previous splash.ani and log stay.\n"
    "Given a splash.ani FILE (known by its content, whatever its name) it plays it.\n"
    "\n"
    "Options:\n"
    "  --encoding NAME  read a settings file without a byte order mark in NAME\n"
    "                 (CP932 for one saved on Japanese Windows); by default UTF-8\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the versions in use and exit\n"
    "\n"
    "Player keys:\n"
    "  Space        play or pause\n"
    "  Left, Right  one frame back or on\n"
    "  L            looping on or off\n"
    "  1 to 4, +, -  zoom by whole multiples\n"
    "\n"
    "Exit status:\n"
    "  0   the window was closed (problems and errors are shown in a box first)\n"
    "  1   the splash.ani FILE cannot be played (the box says why)\n"
    "  64  the command line is wrong\n";

bool BoxesAnswered() {
  const char* value = std::getenv("TAVRIN_ANSWER_BOXES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << tavrin::WindowVersionText();
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kHelp;
    return 0;
  }
  tavrin::RemoveTemporariesOnSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(tavrin::kApplicationTitle);
  if (argc > 1 && tavrin::FileLooksLikeAni(argv[1])) return tavrin::RunPlayer(argv[1]);
  tavrin::QtDialogs boxes;
  AnsweredDialogs answered;
  const bool unattended = BoxesAnswered();
  tavrin::Dialogs& dialogs = unattended ? static_cast<tavrin::Dialogs&>(answered) : boxes;
  // argv keeps the file system's bytes; QApplication's own copy of the
  // arguments would be decoded text.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const tavrin::WindowArguments parsed = tavrin::ParseWindowArguments(arguments);
  if (!parsed.error.empty()) {
    dialogs.Error(tavrin::ScreenText(parsed.error));
    return tavrin::kBadWindowArguments;
  }
  tavrin::MainWindow form(dialogs, parsed.settings, parsed.encoding);
  if (form.TerminationRequested()) return 0;
  boxes.SetMainWindow(&form);
  form.show();
  return QApplication::exec();
}
