#pragma once
// tavrin-cli extract [--last-ticks N] FILE OUTDIR: every frame of a splash.ani
// as a PNG image and the whole as an animated WebP preview; its options, help
// and printing.
#include <ostream>
#include <span>
#include <string>

namespace tavrin {

// args: the command's arguments, after its name.
int RunExtractCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavrin
