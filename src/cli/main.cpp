#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "output/TemporaryRegistry.h"

namespace {

bool StderrIsTerminal() {
#ifdef _WIN32
  return ::_isatty(::_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  tavrin::RemoveTemporariesOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tavrin::RunCli(args, std::cout, std::cerr, StderrIsTerminal());
}
