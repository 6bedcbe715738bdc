#include "convert/LogEncoding.h"

namespace tavrin {

LogEncoding LogEncoding::ForRun(const TSplash& splash, const Charset& ansi) {
  if (ansi.IsUtf8()) return LogEncoding(ansi, false);
  // Apart from the names, a log line is ASCII, which every ANSI code page holds.
  for (std::size_t i = 0; i < splash.FileNames.size(); ++i) {
    if (!ansi.Encode(splash.FileNames[i]).has_value()) return LogEncoding(Charset::Utf8(), true);
  }
  return LogEncoding(ansi, false);
}

std::string LogEncoding::Encode(std::string_view text) const {
  // Every name was checked when the encoding was chosen; text that still has
  // no spelling in the code page is kept as UTF-8 rather than lost.
  return charset_.Encode(text).value_or(std::string(text));
}

}  // namespace tavrin
