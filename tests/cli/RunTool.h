#pragma once
// Runs tavrin-cli in-process and keeps what it printed.
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace tavrin::test {

struct Result {
  int status;
  std::string out;
  std::string err;
};

inline Result RunTool(std::vector<std::string> args, bool errIsTerminal = false) {
  std::ostringstream out, err;
  const int status = RunCli(args, out, err, errIsTerminal);
  return {status, out.str(), err.str()};
}

}  // namespace tavrin::test
