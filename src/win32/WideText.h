#pragma once
// The core speaks UTF-8; Windows speaks UTF-16. The window converts at its
// edge, and only there.
#include <string>
#include <string_view>

namespace tavrin::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// Core text with CRLF line breaks as a box shows it (unchanged but wide).
inline std::wstring ScreenText(std::string_view utf8) { return Widen(utf8); }

}  // namespace tavrin::win32
