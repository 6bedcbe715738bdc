#pragma once
// tavrin-cli report FILE OUT.html: where a splash.ani's bytes go, as one HTML page
// complete in itself; its options, help and printing.
#include <ostream>
#include <span>
#include <string>

namespace tavrin {

// args: the command's arguments, after its name.
int RunReportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavrin
