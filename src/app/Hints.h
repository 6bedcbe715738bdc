#pragma once
// Hints: what lies behind the start-up problem lines whose exact texts leave a
// user guessing. "Image file not found." does not say where the tool looked, and
// "SourceFPS is zero." is also what a missing key, a value that is no number or
// a settings file that could not be read at all gives. The problem lines stay
// as they are; a front end may show these explanations after them.
#include <string>
#include <vector>

#include "settings/RunState.h"

namespace tavrin {

// The explanations for a start-up that PrepareRun has filled into splash from
// the settings file at settingsPath, in the order of the problem lines they
// explain, without any prefix. One line about the settings file itself (it
// could not be read, is no text, or has no [ConvertSetting] section) explains
// both lines at once; otherwise "Image file not found." gets the folder
// searched, the mask and what the folder holds, and "SourceFPS is zero." what
// the file says instead of a frame rate. Empty when there is nothing to explain.
std::vector<std::string> StartupHints(const TSplash& splash, const std::string& settingsPath);

}  // namespace tavrin
