#pragma once
// What the converter window's boxes say about the start-up and the run's end,
// decided here for every window: the exact lines first, as the checks and the
// run word them (in English), then the hints tavrin-cli prints below them, in
// the user's language.
#include <optional>
#include <string>
#include <vector>

#include "common/Text.h"
#include "settings/RunState.h"

namespace tavrin {

// The lines, then, after a blank line, each hint as tavrin-cli words it
// ("hint: ..."); CRLF line breaks. Without hints: the lines alone.
std::string HintedBoxText(const std::string& exactText, const std::vector<std::string>& hints);

// The problem box for a start-up PrepareRun filled into splash: its problem
// lines and StartupHints' explanations of them.
std::string StartupProblemBox(const std::vector<std::string>& problems, const TSplash& splash,
                              const std::string& settingsPath, const std::optional<Charset>& encoding);

// The error box for a start-up stopped by a frame that could not be read
// (PrepareRun threw): the error's text, then what that file is known to
// hold (UnreadFrameHints).
std::string StartupErrorBox(const std::string& errorText, const TSplash& splash);

// The completion box: the run's completion message, and when frames were
// left out, what that means (DroppedFramesHint).
std::string CompletionBox(const std::string& completionMessage, const TSplash& splash);

}  // namespace tavrin
