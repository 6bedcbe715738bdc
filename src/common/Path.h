#pragma once
// The one crossing between the core's text (UTF-8) and the system's paths.
// Every file call takes its path from NativePath, and every path shown in a
// message or kept as a name comes back through PathUtf8, so a name read from a
// folder is the name that opens the file, whatever its script.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// A path from UTF-8 text, "\" and "/" both separating folders (BaseDir + a
// listed name, or any path written with "\" separators). Windows: the text as
// UTF-16. Elsewhere: the bytes as they are, "\" turned into "/".
std::filesystem::path NativePath(std::string_view utf8);

// A path as UTF-8 text (Windows), or its bytes as they are (elsewhere).
std::string PathUtf8(const std::filesystem::path& path);

// The running program's own file (what the system started), or an empty path
// where the system does not say.
std::filesystem::path ProgramFile();

// The folder to open for a folder part that may be empty: the folder part of
// a bare file name is empty, and names the current folder.
inline std::filesystem::path FolderOrCurrent(const std::filesystem::path& folder) {
  return folder.empty() ? "." : folder;
}

}  // namespace tavrin
