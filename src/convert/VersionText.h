#pragma once
// What --version shows: the program and its version, then the libraries that
// do the work in this build, so a report about a file names what read it.
#include <string>
#include <string_view>

namespace tavrin {

// "<program> (Tavrin FixVersion) <version>", then a line each for zlib and
// libspng (or that this build reads no PNG frames), each line ending in "\n".
std::string VersionText(std::string_view program);

}  // namespace tavrin
