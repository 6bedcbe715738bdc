#pragma once
// Letter case as the settings file and the file search ignore it: only the
// ASCII letters fold; other bytes (UTF-8 sequences on most of our file systems)
// compare as they are.

namespace tavrin {

constexpr char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace tavrin
