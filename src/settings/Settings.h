#pragma once
// Reading splash.ini into the run state.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "common/Text.h"
#include "settings/RunState.h"

namespace tavrin {

// The section every setting is read from.
inline constexpr const char* kSettingsSection = "ConvertSetting";

// Fills SourceFileMask, SourceFPS, Flags, Resize, Tolerance, MaxSize and Fit of splash from the settings file at
// path ("\" counts as a folder separator, see NativePath). A key that is
// missing or holds no valid value gets its default (empty, 0, false); so does
// every key when the file is missing or unreadable, which the start-up has
// already reported. A bare file name is read from the current folder.
// encoding: how to read a file without a byte order mark, when the user said.
void LoadSettings(TSplash& splash, const std::string& path, const std::optional<Charset>& encoding = std::nullopt);

// For a settings file's bytes that this system keeps as they are although
// they are not UTF-8 (no byte order mark, no encoding chosen, a system without
// an ANSI code page): the encoding they were most likely saved in, "CP932"
// (Japanese Windows) when they read cleanly so, else "CP1252" (Western
// Windows). Nothing for any other file.
std::optional<std::string> LikelySettingsEncoding(std::span<const std::byte> bytes);

}  // namespace tavrin
