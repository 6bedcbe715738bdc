#pragma once
// tavrin-cli list [--encoding NAME] [--resize] SETTINGS: the settings a settings
// file (splash.ini) gives a conversion and the frames it would convert, without
// converting, with the problems and hints a conversion would give; its options,
// help and printing.
#include <ostream>
#include <span>
#include <string>

namespace tavrin {

// args: the command's arguments, after its name.
int RunListCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavrin
