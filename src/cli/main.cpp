#ifdef _WIN32
#include <io.h>

#include "common/WindowsApi.h"
#include "common/WindowsCommandLine.h"
#include "console/WindowsConsole.h"
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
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

#ifdef __EMSCRIPTEN__
// emscripten counts its standard streams as terminals whatever they are;
// Node knows what the process's standard error is.
EM_JS(int, NodeStderrIsTerminal, (), { return require('tty').isatty(2) ? 1 : 0; });
#endif

bool StderrIsTerminal() {
#ifdef _WIN32
  return ::_isatty(::_fileno(stderr)) != 0;
#elif defined(__EMSCRIPTEN__)
  return NodeStderrIsTerminal() == 1;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  tavrin::RemoveTemporariesOnSignals();
#ifdef _WIN32
  // argv holds the arguments in the ANSI code page, which cannot spell every
  // name; the wide command line can.
  static_cast<void>(argc);
  static_cast<void>(argv);
  const std::vector<std::string> args = tavrin::Utf8CommandLineArguments();
  const tavrin::Utf8ConsoleStream out(std::cout, STD_OUTPUT_HANDLE);
  const tavrin::Utf8ConsoleStream err(std::cerr, STD_ERROR_HANDLE);
#else
  const std::vector<std::string> args(argv + 1, argv + argc);
#endif
  return tavrin::RunCli(args, std::cout, std::cerr, StderrIsTerminal());
}
