#pragma once
// What --version shows: the program and its version, then the libraries that
// do the work in this build, so a report about a file names what read it.
#include <string>
#include <string_view>

namespace tavrin {

// "<program> (Tavrin FixVersion) <version>", then a line "<library> <version>"
// for each library this build reads frames and writes splash.ani with: zlib,
// libspng, libwebp and FFmpeg's libavformat, libavcodec, libswscale and
// libavutil (a build without video has only the last two). Each line ends in
// "\n". The versions are those of the libraries running, not of the headers
// compiled against: on Windows FFmpeg's DLLs can be replaced.
std::string VersionText(std::string_view program);

}  // namespace tavrin
