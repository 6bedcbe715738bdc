#pragma once
// How the window program starts, the same for the Qt and the Win32 window:
// its command line, which window it opens, and the texts of --help and
// --version.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/Text.h"

namespace tavrin {

// The window program's command line, without the program's name:
// "[--encoding NAME] [settings file]". An unknown encoding gives the text of
// the error box the window shows before it ends with status 64.
struct WindowArguments {
  std::string settings;  // empty when there is none (the open dialog asks)
  std::optional<Charset> encoding;
  std::string error;
  // A folder without a splash.ini was given: the open dialog starts in it
  // (its path as given), once an information box has shown notice.
  std::string dialogFolder;
  std::string notice;
};
WindowArguments ParseWindowArguments(std::span<const std::string> arguments);
inline constexpr int kBadWindowArguments = 64;

// What a user drops on the program, taken for the settings file the
// arguments name (ParseWindowArguments's settings): a folder stands for the
// splash.ini inside it; without one the open dialog starts in the folder and
// notice says why. A frame or clip (known by its content) stands for the
// splash.ini beside it; without one, error says what to drop. Any other path
// stays the settings file.
void ResolveDroppedPath(WindowArguments& arguments);

// What the window program shows before it ends with status 0, when its only
// argument asks for it: the usage for "--help" or "-h"; for "--version" the
// versions in use as tavrin-cli names them (VersionText), then toolkitVersions
// (the lines, each ending in "\n", that a window adds for the toolkit it runs
// on). nullopt: a window opens.
std::optional<std::string> WindowInfoText(std::span<const std::string> arguments, std::string_view toolkitVersions);

// The same text as a box shows it, which wraps lines itself: the help's
// paragraphs on one line each (BoxParagraphs), the versions as they are.
std::optional<std::string> WindowInfoBoxText(std::span<const std::string> arguments, std::string_view toolkitVersions);

// Which window opens: the player when the first argument is a splash.ani
// (known by its content, whatever its name), otherwise the converter with its
// arguments, a dropped folder or frame resolved (ResolveDroppedPath).
struct WindowChoice {
  std::optional<std::filesystem::path> player;  // the splash.ani to play
  WindowArguments converter;                    // when there is no player
};
WindowChoice ChooseWindow(std::span<const std::string> arguments);

}  // namespace tavrin
