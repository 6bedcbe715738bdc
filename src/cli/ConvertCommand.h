#pragma once
// tavrin-cli's conversion, the command it runs when no other is named:
//   tavrin-cli [options] SETTINGS
// converts the frames a settings file names into splash.ani once, or with
// --watch again on every change. Its options, its --help (which also teaches
// the settings file and the frames), the progress line and the per-pass lines
// are here.
#include <ostream>
#include <span>
#include <string>

namespace tavrin {

// args: everything after the program's name. Results go to out (completion
// message, -v log lines, --watch's passes), problems, errors and the progress
// line to err; the progress line is shown only when err is a terminal.
int RunConvertCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace tavrin
