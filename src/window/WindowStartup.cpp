#include "window/WindowStartup.h"

#include "common/Path.h"
#include "common/Translate.h"
#include "output/AniReader.h"
#include "version/VersionText.h"

namespace tavrin {
namespace {

// --help, a paragraph a text, in the user's language; the manual page
// tavrin(1) is made from it.
constexpr const char* kUsageHelp = TrNoop(
    "Usage: tavrin [--encoding NAME] [SETTINGS]\n"
    "       tavrin FILE\n"
    "Converts the frames named by the settings file SETTINGS (splash.ini): numbered\n"
    "BMP or PNG images, videos or animated images, into splash.ani in the settings\n"
    "file's folder (tavrin-cli --help explains splash.ini), in a window that\n"
    "shows each frame as loaded and as the screen will show it, with a log line per\n"
    "frame, and says when it is done. Without SETTINGS it asks for the file. Closing\n"
    "the window during a run stops it; the previous splash.ani and log stay.\n"
    "Given a splash.ani FILE (known by its content, whatever its name) it plays it.\n");
constexpr const char* kOptionsHelp = TrNoop(
    "Options:\n"
    "  --encoding NAME  read a settings file without a byte order mark in NAME\n"
    "                 (CP932 for one saved on Japanese Windows); by default UTF-8\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the versions in use and exit\n");
constexpr const char* kPlayerKeysHelp = TrNoop(
    "Player keys:\n"
    "  Space        play or pause\n"
    "  Left, Right  one frame back or on\n"
    "  L            looping on or off\n"
    "  1 to 4, +, -  zoom by whole multiples\n");
constexpr const char* kExitStatusHelp = TrNoop(
    "Exit status:\n"
    "  0   the window was closed (problems and errors are shown in a box first)\n"
    "  1   the splash.ani FILE cannot be played (the box says why)\n"
    "  64  the command line is wrong\n");

std::string WindowHelp() {
  std::string help;
  for (const char* paragraph : {kUsageHelp, kOptionsHelp, kPlayerKeysHelp, kExitStatusHelp}) {
    if (!help.empty()) help += "\n";
    help += Tr(paragraph);
  }
  return help;
}

}  // namespace

WindowArguments ParseWindowArguments(std::span<const std::string> arguments) {
  WindowArguments parsed;
  std::size_t next = 0;
  if (next < arguments.size() && arguments[next] == "--encoding") {
    const std::string name = next + 1 < arguments.size() ? arguments[next + 1] : "";
    parsed.encoding = Charset::Named(name);
    if (!parsed.encoding) parsed.error = FormatText(Tr("Unknown encoding \"%1\" (such as CP932)."), name);
    next += 2;
  }
  if (next < arguments.size()) parsed.settings = arguments[next];
  return parsed;
}

std::optional<std::string> WindowInfoText(std::span<const std::string> arguments, std::string_view toolkitVersions) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help" || arguments[0] == "-h") return WindowHelp();
  if (arguments[0] == "--version") return VersionText("tavrin") + std::string(toolkitVersions);
  return std::nullopt;
}

WindowChoice ChooseWindow(std::span<const std::string> arguments) {
  WindowChoice choice;
  if (!arguments.empty() && FileLooksLikeAni(NativePath(arguments[0]))) {
    choice.player = NativePath(arguments[0]);
  } else {
    choice.converter = ParseWindowArguments(arguments);
  }
  return choice;
}

}  // namespace tavrin
