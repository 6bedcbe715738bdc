#pragma once
// Hints: what lies behind the start-up problem lines whose exact texts leave a
// user guessing. "Image file not found." does not say where the tool looked, and
// "SourceFPS is zero." is also what a missing key, a value that is no number or
// a settings file that could not be read at all gives. The problem lines stay
// as they are, in English; a front end may show these explanations after them,
// in the user's language (Tr).
#include <optional>
#include <string>
#include <vector>

#include "common/Text.h"
#include "settings/RunState.h"

namespace tavrin {

// The explanations for a start-up that PrepareRun has filled into splash from
// the settings file at settingsPath, in the order of the problem lines they
// explain, without any prefix. One line about the settings file itself (it
// could not be read, is no text, or has no [ConvertSetting] section) explains
// both lines at once; otherwise "Image file not found." gets the folder
// searched, the mask and what the folder holds, and "SourceFPS is zero." what
// the file says instead of a frame rate. Before them, for a settings file kept
// as bytes that are not UTF-8 (no encoding chosen, see LikelySettingsEncoding),
// the --encoding that most likely reads it. Empty when there is nothing to
// explain. encoding: as given to PrepareRun.
std::vector<std::string> StartupHints(const TSplash& splash, const std::string& settingsPath,
                                      const std::optional<Charset>& encoding = std::nullopt);

}  // namespace tavrin
