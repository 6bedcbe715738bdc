#pragma once
// The one reader of tavrin-cli's command lines, for the conversion and for
// every command: each declares its options and operands into typed fields of
// its own, and the reader fills them. Options come as "-j N", "--jobs N" or
// "--jobs=N"; "--" ends them; "-" and anything not starting with "-" are
// operands, taken in order.
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class CommandLine {
 public:
  // usage names the program or command in "Try '<usage> --help' ...".
  explicit CommandLine(std::string usage) : usage_(std::move(usage)) {}

  // An option without a value: set when it is given. shortName may be empty.
  void Flag(std::string_view shortName, std::string_view longName, bool& given);
  // The same for an option that answers by itself (help, version): with it
  // the operands are not looked at.
  void Answer(std::string_view shortName, std::string_view longName, bool& given);
  // An option with a value: take checks and stores it and returns what is
  // wrong with it (empty when it is good); needs says what the value is, for
  // "option '--jobs' needs <needs>". Both in the user's language.
  void Value(std::string_view shortName, std::string_view longName, std::string needs,
             std::function<std::string(const std::string&)> take);
  // The next operand; description names it, in the user's language, when it
  // is missing ("FILE (the path of a splash.ani)").
  void Operand(std::string description, std::string& value);

  // Reads args into the declared fields. On a wrong command line prints what
  // is wrong and where help is to err and returns false.
  bool Read(std::span<const std::string> args, std::ostream& err);

 private:
  struct Option {
    std::string_view shortName, longName;
    bool* given = nullptr;  // a flag
    bool answers = false;
    std::string needs;  // a value
    std::function<std::string(const std::string&)> take;
  };
  const Option* Find(std::string_view name) const;
  std::string ReadOptions(std::span<const std::string> args, std::vector<std::string>& operands, bool& answered);
  std::string TakeOperands(const std::vector<std::string>& operands);

  std::string usage_;
  std::vector<Option> options_;
  std::vector<std::pair<std::string, std::string*>> operands_;
};

}  // namespace tavrin
