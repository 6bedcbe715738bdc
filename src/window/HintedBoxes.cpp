/*
 * Builds box texts from an exact text and its hints; the box functions choose the two and
 * HintedBoxText lays them out.
 */
#include "window/HintedBoxes.h"

#include "convert/Hints.h"
#include "window/BoxText.h"

namespace tavrin {

std::string HintedBoxText(const std::string& exactText, const std::vector<std::string>& hints) {
  if (hints.empty()) return exactText;
  std::string text = exactText;
  // JoinLines' text already ends in a line break, other text may not: "A" and "A\r\n" both become
  // "A\r\n\r\n" before the first hint.
  if (!text.ends_with("\r\n")) text += "\r\n";
  text += "\r\n";
  for (const std::string& hint : hints) text += HintLine(hint) + "\r\n";
  return text;
}

std::string StartupProblemBox(const std::vector<std::string>& problems, const TSplash& splash,
                              const std::string& settingsPath, const std::optional<Charset>& encoding) {
  return HintedBoxText(JoinLines(problems), StartupHints(splash, settingsPath, encoding));
}

std::string StartupErrorBox(const std::string& errorText, const TSplash& splash) {
  return HintedBoxText(errorText, UnreadFrameHints(splash));
}

std::string CompletionBox(const std::string& completionMessage, const TSplash& splash) {
  // With no frames dropped the message goes back untouched, without an added line break.
  if (splash.DroppedFrames <= 0) return completionMessage;
  return HintedBoxText(completionMessage, {DroppedFramesHint(splash.DroppedFrames)});
}

}  // namespace tavrin
