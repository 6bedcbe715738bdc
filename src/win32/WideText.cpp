#include "win32/WideText.h"

#include <windows.h>

#include <climits>

namespace tavrin::win32 {
namespace {

// The Win32 conversions count in int; longer texts do not occur here, and are
// cut rather than overflowing the count.
int ClampedLength(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

std::wstring Widen(std::string_view utf8) {
  const int length = ClampedLength(utf8.size());
  if (length == 0) return {};
  const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, result.data(), wide);
  return result;
}

std::string Narrow(std::wstring_view utf16) {
  const int length = ClampedLength(utf16.size());
  if (length == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, result.data(), bytes, nullptr, nullptr);
  return result;
}

}  // namespace tavrin::win32
