#include "window/BoxText.h"

#include <exception>

#include "common/Translate.h"

namespace tavrin {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The last byte of UTF-8 text is below 0x80 only when its last character is
// ASCII: a message ending in "。" or any other non-ASCII character is a
// sentence of another script, and an added "." would only be noise.
std::string ErrorBoxText(const std::string& message) {
  if (message.empty()) return message;
  const auto last = static_cast<unsigned char>(message.back());
  if (last > static_cast<unsigned char>('.') && last < 0x80) return message + ".";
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

}  // namespace tavrin
