#pragma once
// Hints: what lies behind the start-up problem lines whose exact texts leave a
// user guessing. "Image file not found." does not say where the tool looked, and
// "SourceFPS is zero." is also what a missing key, a value that is no number or
// a settings file that could not be read at all gives. The problem lines stay
// as they are, in English; a front end may show these explanations after them,
// in the user's language (Tr).
#include <cstdint>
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
// both lines at once; otherwise frames of a size the screen does not take get
// their size and Resize=1 (see FrameSizeHint), frames that could not be read
// what they hold when that is known (see UnreadFrameHints), "Image file not
// found." the folder searched, the mask and what the folder holds, and
// "SourceFPS is zero." what the file says instead of a frame rate. Before
// them, for a settings file kept as bytes that are not UTF-8 (no encoding
// chosen, see LikelySettingsEncoding), the --encoding that most likely reads
// it. Empty when there is nothing to explain. encoding: as given to PrepareRun.
std::vector<std::string> StartupHints(const TSplash& splash, const std::string& settingsPath,
                                      const std::optional<Charset>& encoding = std::nullopt);

// For the files PrepareRun refused for a frame size that Resize=1 would scale
// to the screen's (SizeProblems, without Resize, see ScalesToScreenWidth):
// the first one's size, how many more there are, and where to write Resize=1.
std::optional<std::string> FrameSizeHint(const TSplash& splash, const std::string& settingsPath);

// For the frame files PrepareRun could not read (TSplashSource::Unreadable),
// read again for their first bytes: one line for the empty ones and one for
// each kind of image this build does not read (a JPEG named frame001.bmp,
// which fails as "Bitmap image is not valid"), naming the first file and
// counting the others. Valid also after PrepareRun threw for the first such
// file (UnloadableFrames::Stop): the window's error box shows it.
std::vector<std::string> UnreadFrameHints(const TSplash& splash);

// "hint: <hint>" in the user's language, as tavrin-cli prints a hint and the
// windows' boxes show it.
std::string HintLine(const std::string& hint);

// What the frames counted by DroppedFramesLine mean, and how to keep every
// frame; for the end of a run that left some out (dropped > 0).
std::string DroppedFramesHint(std::int32_t dropped);

}  // namespace tavrin
