#include "window/BoxText.h"

#include <exception>

#include "common/Text.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

// What stands for a byte that starts no well-formed UTF-8 character.
constexpr char32_t kNoCharacter = 0x110000;

// The code point of the well-formed UTF-8 character at text[at], or
// kNoCharacter.
char32_t CodePointAt(std::string_view text, std::size_t at) {
  const std::size_t length = Utf8CharacterLength(text, at);
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x80 ? lead : kNoCharacter;
  char32_t point = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
  return point;
}

// The start of the last character of non-empty UTF-8 text.
std::size_t LastCharacterStart(std::string_view text) {
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u) --at;
  if (Utf8CharacterLength(text, at) != text.size() - at) return text.size() - 1;  // not one whole character
  return at;
}

bool IsHiragana(char32_t c) { return c >= 0x3041 && c <= 0x309F; }

// Japanese text has hiragana: its particles and verb endings are written in it.
bool WrittenInJapanese(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += Utf8CharacterLength(text, at)) {
    if (IsHiragana(CodePointAt(text, at))) return true;
  }
  return false;
}

// The ASCII endings after which the English rule adds its full stop.
bool TakesFullStop(char32_t last) { return last > U'.' && last < 0x80; }

// Marks that end a Japanese sentence or clause by themselves: the CJK symbols
// and punctuation ("。", "、", "」", "）" of the full-width forms, ...).
bool IsJapanesePunctuation(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
         (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

// Whether words that a terminal line break parted had a space between them:
// ASCII words do, and so does an ASCII word beside Japanese (as this
// program's Japanese writes them); Japanese has none between its own
// characters, nor after or before its punctuation.
bool SpaceBetween(char32_t left, char32_t right) {
  if (IsJapanesePunctuation(left) || IsJapanesePunctuation(right)) return false;
  return left < 0x80 || right < 0x80;
}

std::size_t IndentOf(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

}  // namespace

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ErrorBoxText(const std::string& message) {
  if (message.empty()) return message;
  const char32_t last = CodePointAt(message, LastCharacterStart(message));
  if (!WrittenInJapanese(message)) return TakesFullStop(last) ? message + "." : message;
  if (last == kNoCharacter) return message;
  if (last < 0x80 ? TakesFullStop(last) : !IsJapanesePunctuation(last)) return message + "。";
  return message;
}

std::string CurrentErrorBoxText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return ErrorBoxText(error.what());
  } catch (...) {
    return ErrorBoxText(Tr("Unknown error"));
  }
}

std::string BoxParagraphs(std::string_view terminalText) {
  std::string boxed;
  std::size_t joinedIndent = 0;  // of the line being joined (the last one in boxed)
  bool joining = false;          // whether the last line of boxed may take the next
  std::size_t start = 0;
  while (start < terminalText.size()) {
    const std::size_t end = std::min(terminalText.find('\n', start), terminalText.size());
    const std::string_view line = terminalText.substr(start, end - start);
    const bool newline = end < terminalText.size();
    start = end + 1;
    const std::size_t indent = IndentOf(line);
    const bool continues = joining && indent < line.size() &&
                           (indent == 0 ? joinedIndent == 0 : joinedIndent > 0 && indent > joinedIndent);
    if (continues) {
      boxed.pop_back();  // the line break
      while (!boxed.empty() && boxed.back() == ' ') boxed.pop_back();
      const std::string_view words = line.substr(indent);
      if (!boxed.empty() && SpaceBetween(CodePointAt(boxed, LastCharacterStart(boxed)), CodePointAt(words, 0))) {
        boxed += ' ';
      }
      boxed += words;
    } else {
      boxed += line;
      joinedIndent = indent;
    }
    if (newline) boxed += '\n';
    joining = newline && indent < line.size() && !(joinedIndent == 0 && !line.empty() && line.back() == ':');
  }
  return boxed;
}

}  // namespace tavrin
