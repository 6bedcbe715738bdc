#pragma once
// The Windows command line, read once for every program: the wide command
// line split as the C runtime splits it, each argument as UTF-8, so names in
// any script arrive whatever the code page. Windows only.
#include <string>
#include <vector>

namespace tavrin {

// The arguments after the program name.
std::vector<std::string> Utf8CommandLineArguments();

}  // namespace tavrin
