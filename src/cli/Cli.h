#pragma once
// tavrin-cli as a whole: its first argument names one of its commands (the
// table in Cli.cpp), and anything else is the conversion's command line. The
// whole tool is RunCli, so tests drive it in-process.
#include <ostream>
#include <span>
#include <string>

#include "cli/ExitStatus.h"

namespace tavrin {

// args: the command-line arguments after the program name. Each command
// prints its results to out and its problems and errors to err; errIsTerminal
// says whether the conversion may show its progress line there.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal);

// The commands' names as the usage line gives them: "info|extract|report|list".
// The manual pages' command sections are made from that line.
std::string CommandNames();

}  // namespace tavrin
