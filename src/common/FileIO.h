#pragma once
// Small file helpers shared by the readers: a file is read in one go, and a
// failure names the path and the system's reason.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrin {

// Reads the whole file. Throws FileError ("Cannot open file "<path>". <reason>")
// when it is missing, a folder, or unreadable.
std::vector<std::byte> ReadWholeFile(const std::filesystem::path& path);

// std::fopen for a path: the wide-character open on Windows, where
// path::c_str() is a wchar_t string. mode is plain ASCII ("rb", "wb").
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// The text of the system error code (errno value) for messages.
std::string SystemReason(int errnoValue);

// "Cannot open file "<path>". <reason>"
std::string CannotOpenMessage(const std::filesystem::path& path, int errnoValue);

}  // namespace tavrin
