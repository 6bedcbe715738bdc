/*
 * Splits the process's UTF-16 command line and converts the arguments into strings the caller
 * owns.
 */
#include "common/WindowsCommandLine.h"

#include "common/WindowsApi.h"
// after windows.h: shellapi.h needs its types
#include <shellapi.h>

#include "common/Text.h"

namespace tavrin {

std::vector<std::string> Utf8CommandLineArguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  // Index 0 is the program's name; a failed split gives null, so args stays empty.
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace tavrin
