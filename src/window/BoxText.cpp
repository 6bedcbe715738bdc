#include "window/BoxText.h"

#include <exception>

namespace tavrin {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
    return message + ".";
  }
  return message;
}

std::string CurrentErrorBoxText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return ErrorBoxText(error.what());
  } catch (...) {
    return ErrorBoxText("Unknown error");
  }
}

}  // namespace tavrin
