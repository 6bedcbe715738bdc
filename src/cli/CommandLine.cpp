/*
 * Reads a command line into fields its caller owns. The declaring calls store pointers to those
 * fields, so they must outlive the reader; Read then handles the options first, collecting
 * operands on the way, and assigns the operands at the end. The first problem found stops the
 * reading and is printed with a pointer to --help.
 */
#include "cli/CommandLine.h"

#include "cli/Printing.h"
#include "common/Translate.h"

namespace tavrin {

void CommandLine::Flag(std::string_view shortName, std::string_view longName, bool& given) {
  options_.push_back({shortName, longName, &given, false, {}, {}});
}

void CommandLine::Answer(std::string_view shortName, std::string_view longName, bool& given) {
  options_.push_back({shortName, longName, &given, true, {}, {}});
}

void CommandLine::Value(std::string_view shortName, std::string_view longName, std::string needs,
                        std::function<std::string(const std::string&)> take) {
  // The null pointer in place of a bool marks an option that takes a value.
  options_.push_back({shortName, longName, nullptr, false, std::move(needs), std::move(take)});
}

void CommandLine::Operand(std::string description, std::string& value) {
  operands_.emplace_back(std::move(description), &value);
}

const CommandLine::Option* CommandLine::Find(std::string_view name) const {
  for (const Option& option : options_) {
    if ((!option.shortName.empty() && name == option.shortName) || name == option.longName) return &option;
  }
  return nullptr;
}

std::string CommandLine::ReadOptions(std::span<const std::string> args, std::vector<std::string>& operands,
                                     bool& answered) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Empty arguments are sorted out before arg[0] is read.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" gives a long option its value in the same argument.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    // For "--jobs=4" the name is "--jobs" and the value "4"; without "=" the whole argument is the
    // name, so "-j4" is unknown.
    const Option* option = Find(std::string_view(arg).substr(0, equals));
    if (option == nullptr || (option->given != nullptr && equals != std::string::npos)) {
      return FormatText(Tr("unknown option '%1'"), arg);
    }
    if (option->given != nullptr) {
      *option->given = true;
      answered = answered || option->answers;
      continue;
    }
    if (equals == std::string::npos && i + 1 == args.size()) {
      return FormatText(Tr("option '%1' needs %2"), arg, option->needs);
    }
    // The next argument is taken as the value even when it starts with "-": "-j -q" passes "-q" to
    // take.
    const std::string error = option->take(equals != std::string::npos ? arg.substr(equals + 1) : args[++i]);
    if (!error.empty()) return error;
  }
  return {};
}

std::string CommandLine::TakeOperands(const std::vector<std::string>& operands) {
  if (operands.size() < operands_.size()) return FormatText(Tr("missing %1"), operands_[operands.size()].first);
  if (operands.size() > operands_.size()) {
    return FormatText(Tr("too many arguments: '%1'"), operands[operands_.size()]);
  }
  // Reached only when the counts match, so a wrong number of operands changes no field.
  for (std::size_t k = 0; k < operands.size(); ++k) *operands_[k].second = operands[k];
  return {};
}

bool CommandLine::Read(std::span<const std::string> args, std::ostream& err) {
  std::vector<std::string> operands;
  bool answered = false;
  std::string error = ReadOptions(args, operands, answered);
  // With --help an absent operand is no error, but a bad option still is.
  if (error.empty() && !answered) error = TakeOperands(operands);
  if (error.empty()) return true;
  PrintError(err, error);
  err << FormatText(Tr("Try '%1 --help' for more information."), usage_) << '\n';
  return false;
}

}  // namespace tavrin
