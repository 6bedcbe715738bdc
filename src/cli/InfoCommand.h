#pragma once
// tavrin-cli info [--cost] [--json] FILE: what a splash.ani holds, frame by frame,
// or (--cost) where its bytes go, as text or as JSON; its options, help and
// printing.
#include <ostream>
#include <span>
#include <string>

namespace tavrin {

// args: the command's arguments, after its name.
int RunInfoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavrin
