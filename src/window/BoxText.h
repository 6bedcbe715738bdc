#pragma once
// The texts of the windows' boxes: the problem box's lines, the error box's
// message however the failure came, and a terminal text laid out for a box.
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// Each line followed by CRLF, as the problem box shows them.
std::string JoinLines(const std::vector<std::string>& lines);

// The text of an error box. An English message gets a full stop when its last
// character is ASCII and sorts above "." (the original's rule, kept byte for
// byte); nothing is added after any other ending. A message written in
// Japanese (it has hiragana: a file name in katakana or kanji alone does not
// make one) gets "。" instead wherever it does not already end in a mark of
// its own script or one that gets no full stop in English.
std::string ErrorBoxText(const std::string& message);

// The error box's text for the exception being handled (call it in a catch
// block): its message as ErrorBoxText makes it, whatever its type. Every
// window, and the player, shows a failure with it.
std::string CurrentErrorBoxText();

// Text wrapped for a terminal (--help) as a box shows it, which wraps lines
// itself: the lines of one paragraph (unindented lines after an unindented
// one that does not end in ":") and the continuation lines of an item (lines
// indented deeper than the indented line they follow) become one line, joined
// by a space, except between two Japanese characters and next to Japanese
// punctuation (Japanese puts no space between its words). Headings, items, the usage lines
// and blank lines stay as they are.
std::string BoxParagraphs(std::string_view terminalText);

}  // namespace tavrin
