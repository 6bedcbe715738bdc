#pragma once
// Reading splash.ini into the run state.
#include <string>

#include "settings/RunState.h"

namespace tavrin {

// The section every setting is read from.
inline constexpr const char* kSettingsSection = "ConvertSetting";

// Fills SourceFileMask, SourceFPS and Flags of splash from the settings file at
// path ("\" counts as a folder separator, see NativePath). A key that is
// missing or holds no valid value gets its default (empty, 0, false); so does
// every key when the file is missing or unreadable, which the start-up has
// already reported. A bare file name is read from the current folder.
void LoadSettings(TSplash& splash, const std::string& path);

}  // namespace tavrin
