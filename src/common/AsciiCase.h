#pragma once
// Letter case as the settings file, the file search and the program's own
// names ignore it: only the ASCII letters fold; other bytes (UTF-8 sequences
// on most of our file systems) compare as they are, whatever the locale.
#include <string_view>

namespace tavrin {

constexpr char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

}  // namespace tavrin
