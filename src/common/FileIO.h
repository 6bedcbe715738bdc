#pragma once
// Small file helpers shared by the readers: a file is read in one go, and a
// failure names the path and the system's reason.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrin {

// Reads the whole file. Throws FileError ("Cannot open file "<path>". <reason>")
// when it is missing, a folder, or unreadable.
std::vector<std::byte> ReadWholeFile(const std::filesystem::path& path);

// The text of the system error code (errno value) for messages.
std::string SystemReason(int errnoValue);

// "Cannot open file "<path>". <reason>"
std::string CannotOpenMessage(const std::filesystem::path& path, int errnoValue);

}  // namespace tavrin
