#pragma once
// The inspection commands of tavrin-cli, named by the first argument:
//   info FILE            what a splash.ani holds, frame by frame
//   extract FILE OUTDIR  every frame as PNG and an animated WebP preview
//   report FILE OUT.html where the bytes go, as one self-contained HTML page
//   list SETTINGS        the frames a conversion would take, without converting
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

bool IsCommandName(std::string_view arg);

// args[0] is the command's name.
int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavrin
