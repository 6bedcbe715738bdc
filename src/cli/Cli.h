#pragma once
// tavrin-cli: converts the frames named by a settings file into splash.ani
// without a window. The whole tool is RunCli, so tests drive it in-process.
#include <ostream>
#include <span>
#include <string>

#include "cli/ExitStatus.h"

namespace tavrin {

// args: the command-line arguments after the program name. Results go to out
// (completion message, -v log lines), problems, errors and the progress line
// to err; the progress line is shown only when err is a terminal.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace tavrin
