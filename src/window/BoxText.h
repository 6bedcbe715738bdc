#pragma once
// The texts of the windows' boxes: the problem box's lines, and the error
// box's message however the failure came.
#include <string>
#include <vector>

namespace tavrin {

// Each line followed by CRLF, as the problem box shows them.
std::string JoinLines(const std::vector<std::string>& lines);

// The text of an error box: the message with a full stop added when its last
// character is ASCII and sorts above "."; nothing is added after a
// non-ASCII ending (a Japanese message's "。").
std::string ErrorBoxText(const std::string& message);

// The error box's text for the exception being handled (call it in a catch
// block): its message as ErrorBoxText makes it, whatever its type. Every
// window, and the player, shows a failure with it.
std::string CurrentErrorBoxText();

}  // namespace tavrin
