#pragma once
// The paths a settings file implies, taken from its path as text: its folder,
// where the frames and splash.ani are, and its log file. "\" and "/" both
// separate folders, on every system, as in the settings themselves.
#include <string>

namespace tavrin {

// The folder part of a settings path with its trailing separator ("\" or "/"),
// or empty for a bare file name.
std::string BaseDirOf(const std::string& settingsPath);

// The settings path with its extension replaced by ".log" (appended when the
// file name has none).
std::string LogPathFor(const std::string& settingsPath);

}  // namespace tavrin
