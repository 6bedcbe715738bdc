#include "app/LogEncoding.h"

#include <algorithm>

namespace tavrin {

LogEncoding LogEncoding::ForRun(const TSplash& splash, const Charset& ansi) {
  if (ansi.IsUtf8()) return LogEncoding(ansi, false);
  // Apart from the names, a log line is ASCII, which every ANSI code page holds.
  const bool allWritable = std::all_of(splash.Screens.begin(), splash.Screens.end(),
                                       [&](const TSplashScreen& s) { return ansi.Encode(s.FileName).has_value(); });
  return allWritable ? LogEncoding(ansi, false) : LogEncoding(Charset::Utf8(), true);
}

std::string LogEncoding::Encode(std::string_view text) const {
  // Every name was checked when the encoding was chosen; text that still has
  // no spelling in the code page is kept as UTF-8 rather than lost.
  return charset_.Encode(text).value_or(std::string(text));
}

}  // namespace tavrin
