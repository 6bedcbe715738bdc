/*
 * Turns the command line into what the program opens or prints. WindowInfoText answers a lone help
 * or version option; ChooseWindow picks the player when the first argument's content looks like an
 * animation, and otherwise parses the arguments for the converter. ResolveDroppedPath then
 * rewrites a folder or frame path into the settings file that belongs to it. The outcome travels
 * in one WindowArguments, whose error and notice carry the texts for the user, so a wrong argument
 * is reported there and not thrown.
 */
#include "window/WindowStartup.h"

#include <filesystem>
#include <system_error>

#include "common/FileIO.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "common/Translate.h"
#include "convert/Startup.h"
#include "output/AniReader.h"
#include "sources/SourceFormats.h"
#include "version/VersionText.h"
#include "window/BoxText.h"
#include "window/WindowPresenter.h"

namespace tavrin {
namespace {

// --help, a paragraph a text, in the user's language; the manual page
// tavrin(1) is made from it.
constexpr const char* kUsageHelp = TrNoop(
    "Usage: tavrin [--encoding NAME] [SETTINGS]\n"
    "       tavrin FILE\n"
    "Converts the frames named by the settings file SETTINGS (splash.ini): numbered\n"
    "still images, videos or animated images, into splash.ani in the settings\n"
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
constexpr const char* kDropHelp = TrNoop(
    "Drag and drop:\n"
    "  a folder         converts the splash.ini in it, else opens the dialog there\n"
    "  a frame or clip  converts the splash.ini beside it\n"
    "  a splash.ani     plays it\n");
constexpr const char* kExitStatusHelp = TrNoop(
    "Exit status:\n"
    "  0   the window was closed (problems and errors are shown in a box first)\n"
    "  1   the splash.ani FILE cannot be played (the box says why)\n"
    "  64  the command line is wrong\n");

// Tr is called here and not at the constants, which TrNoop only marks for translation. The order
// of this list is the order of the printed paragraphs, not that of the declarations above.
std::string WindowHelp() {
  std::string help;
  for (const char* paragraph : {kUsageHelp, kOptionsHelp, kDropHelp, kPlayerKeysHelp, kExitStatusHelp}) {
    // Each paragraph ends in its own line break, so one more makes the blank line between two; the
    // first gets none before it.
    if (!help.empty()) help += "\n";
    help += Tr(paragraph);
  }
  return help;
}

// The kind of frame or clip a file holds, known by its first bytes; null for
// anything else, and for a file that cannot be read (the start-up then names
// its fault).
const SourceFormat* FrameFormatOf(const std::filesystem::path& path) {
  try {
    InputFile file(path);
    ReadBuffer head;
    file.ReadInto(head, kFrameHeadBytes);
    return FindSourceFormat(head.Bytes());
  } catch (const std::exception&) {
    // Null leaves the path in settings untouched, so start-up goes on to treat it as a settings
    // file.
    return nullptr;
  }
}

// A folder: the splash.ini inside it, else the open dialog starts there.
void ResolveFolder(WindowArguments& arguments, const std::filesystem::path& folder) {
  const std::string inside = PathUtf8(folder / kSettingsFileName);
  if (SettingsFileExists(inside)) {
    arguments.settings = inside;
    return;
  }
  // The notice is built first because it names the folder, which is still in settings until the
  // lines below move it to dialogFolder.
  arguments.notice =
      FormatText(Tr("There is no splash.ini in %1. Choose the settings file of its frames; the open dialog starts in "
                    "that folder."),
                 arguments.settings);
  arguments.dialogFolder = arguments.settings;
  // Emptied so that the folder's path is not taken for a settings file and start-up comes to ask
  // for one.
  arguments.settings.clear();
}

// A frame or clip: the splash.ini beside it, else a word on what to drop.
void ResolveFrame(WindowArguments& arguments, const SourceFormat& frame) {
  // The name is appended without a separator, so BaseDirOf has to bring its own: for
  // "clips/0001.png" the result should be "clips/splash.ini".
  const std::string beside = BaseDirOf(arguments.settings) + kSettingsFileName;
  if (SettingsFileExists(beside)) {
    arguments.settings = beside;
    return;
  }
  // An error and not a notice, unlike the folder case: no dialog folder is set, and settings keeps
  // the frame's path.
  arguments.error = FormatText(Tr("%1 is a frame or clip (%2), not a settings file, and there is no splash.ini "
                                  "beside it. Drop on the program the splash.ini that names the frames, or the "
                                  "folder that holds it."),
                               arguments.settings, frame.name);
}

}  // namespace

// Changes settings only for a folder or a recognised frame. Any other path, such as that of a
// settings file, passes through as given.
void ResolveDroppedPath(WindowArguments& arguments) {
  if (arguments.settings.empty()) return;
  const std::filesystem::path path = NativePath(arguments.settings);
  // With an error code, a path that is missing or cannot be examined counts as no folder instead
  // of throwing.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    ResolveFolder(arguments, path);
  } else if (const SourceFormat* frame = FrameFormatOf(path)) {
    ResolveFrame(arguments, *frame);
  }
}

// The option is recognised only in first place. For "--encoding CP932 my.ini", next goes from 0 to
// 2 and settings becomes "my.ini"; without the option next stays 0 and the first argument is the
// settings path.
WindowArguments ParseWindowArguments(std::span<const std::string> arguments) {
  WindowArguments parsed;
  std::size_t next = 0;
  if (next < arguments.size() && arguments[next] == "--encoding") {
    const std::string name = next + 1 < arguments.size() ? arguments[next + 1] : "";
    parsed.encoding = Charset::Named(name);
    if (!parsed.encoding) parsed.error = FormatText(Tr("Unknown encoding \"%1\" (such as CP932)."), name);
    // Moves past the name even when it is missing: after a lone "--encoding" next is 2 with one
    // argument, which is why the test below is "less than" and not "not equal".
    next += 2;
  }
  if (next < arguments.size()) parsed.settings = arguments[next];
  return parsed;
}

// Only a single argument counts, so "--help" beside another argument yields nothing here and is
// left to the ordinary parsing.
std::optional<std::string> WindowInfoText(std::span<const std::string> arguments, std::string_view toolkitVersions) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help" || arguments[0] == "-h") return WindowHelp();
  if (arguments[0] == "--version") return VersionText("tavrin") + std::string(toolkitVersions);
  return std::nullopt;
}

std::optional<std::string> WindowInfoBoxText(std::span<const std::string> arguments, std::string_view toolkitVersions) {
  std::optional<std::string> text = WindowInfoText(arguments, toolkitVersions);
  // Reading arguments[0] needs no size test, since a text exists only when there was exactly one
  // argument. The version text keeps its line breaks as they are.
  if (text && arguments[0] != "--version") text = BoxParagraphs(*text);
  return text;
}

// The content test comes first, so an animation opens in the player whatever its name and never
// reaches the settings parsing.
WindowChoice ChooseWindow(std::span<const std::string> arguments) {
  WindowChoice choice;
  if (!arguments.empty() && FileLooksLikeAni(NativePath(arguments[0]))) {
    choice.player = NativePath(arguments[0]);
  } else {
    choice.converter = ParseWindowArguments(arguments);
    // Skipped after a parsing error, because ResolveFrame writes to the same error field and would
    // replace the message about the encoding.
    if (choice.converter.error.empty()) ResolveDroppedPath(choice.converter);
  }
  return choice;
}

}  // namespace tavrin
