#include "cli/Cli.h"

#include <string>
#include <string_view>

#include "cli/ConvertCommand.h"
#include "cli/ExtractCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/ReportCommand.h"

namespace tavrin {
namespace {

// A command named by the first argument. Anything else there starts the
// conversion's command line.
struct Command {
  std::string_view name;
  // Reads the command's own options from args (after the command's name) and
  // runs it.
  int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

constexpr Command kCommands[] = {
    {"info", &RunInfoCommand},
    {"extract", &RunExtractCommand},
    {"report", &RunReportCommand},
    {"list", &RunListCommand},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace

std::string CommandNames() {
  std::string names;
  for (const Command& c : kCommands) {
    if (!names.empty()) names += '|';
    names += c.name;
  }
  return names;
}

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  const Command* command = args.empty() ? nullptr : FindCommand(args[0]);
  if (command != nullptr) return command->run(args.subspan(1), out, err);
  return RunConvertCommand(args, out, err, errIsTerminal);
}

}  // namespace tavrin
