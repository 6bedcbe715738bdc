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
};
WindowArguments ParseWindowArguments(std::span<const std::string> arguments);
inline constexpr int kBadWindowArguments = 64;

// What the window program shows before it ends with status 0, when its only
// argument asks for it: the usage for "--help" or "-h"; for "--version" the
// versions in use as tavrin-cli names them (VersionText), then toolkitVersions
// (the lines, each ending in "\n", that a window adds for the toolkit it runs
// on). nullopt: a window opens.
std::optional<std::string> WindowInfoText(std::span<const std::string> arguments, std::string_view toolkitVersions);

// Which window opens: the player when the first argument is a splash.ani
// (known by its content, whatever its name), otherwise the converter with its
// arguments.
struct WindowChoice {
  std::optional<std::filesystem::path> player;  // the splash.ani to play
  WindowArguments converter;                    // when there is no player
};
WindowChoice ChooseWindow(std::span<const std::string> arguments);

}  // namespace tavrin
