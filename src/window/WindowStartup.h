#pragma once
// How the window program starts, the same for the Qt and the Win32 window:
// its command line, which window it opens, and the texts of --help and
// --version.
#include <optional>
#include <span>
#include <string>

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

}  // namespace tavrin
