#include "cli/Cli.h"

#include "cli/AniCommands.h"
#include "cli/ConvertCommand.h"

namespace tavrin {

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  if (!args.empty() && IsCommandName(args[0])) return RunCommand(args, out, err);
  return RunConvertCommand(args, out, err, errIsTerminal);
}

}  // namespace tavrin
