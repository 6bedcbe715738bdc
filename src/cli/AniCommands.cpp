/*
 * Maps the first argument to an inspection command through one table and calls its handler with
 * the arguments that follow, passing the handler's exit status straight back. IsCommandName and
 * RunCommand share the same lookup, so a name accepted by one is known to the other.
 */
#include "cli/AniCommands.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/ExtractCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/Printing.h"
#include "cli/ReportCommand.h"
#include "cli/SharedOptions.h"
#include "common/Path.h"
#include "common/Text.h"
#include "convert/ConversionRun.h"
#include "convert/FrameList.h"
#include "convert/Startup.h"
#include "inspect/AniExtract.h"
#include "inspect/AniInfo.h"
#include "inspect/AniReport.h"
#include "output/AniFormat.h"
#include "output/AniReader.h"
#include "output/AniTiming.h"
#include "output/AtomicFile.h"

namespace tavrin {
namespace {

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

bool IsCommandName(std::string_view arg) { return FindCommand(arg) != nullptr; }

// Precondition: args is not empty and IsCommandName accepts args[0]. For "info a.ani" the handler
// receives just "a.ani".
int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return FindCommand(args[0])->run(args.subspan(1), out, err);
}

}  // namespace tavrin
