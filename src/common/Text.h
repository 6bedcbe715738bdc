#pragma once
// Text inside the core is UTF-8: every name, mask, message and log line.
// Other encodings appear only at the edges (a settings file saved in a code
// page or in UTF-16, the log written in the user's code page, wide paths on
// Windows) and are converted here, by the system's own converter: the code
// page functions on Windows, iconv elsewhere.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tavrin {

// Whether text is well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view text);

// How many bytes the character at text[at] takes: a whole well-formed UTF-8
// sequence, or 1 for any byte that starts none (bytes on Linux need not be
// UTF-8). at must lie inside text.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at);

// The byte order mark of UTF-8, written in front of a log that needs it.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-16 code units (bytes in the given order) as UTF-8, every character,
// surrogate pairs included. An unpaired surrogate becomes U+FFFD; an odd last
// byte is ignored.
std::string Utf8FromUtf16(std::span<const std::byte> bytes, ByteOrder order);

// A character set of the system's converter: a code page on Windows, an iconv
// encoding elsewhere.
class Charset {
 public:
  // "UTF-8", "CP932", "SHIFT_JIS", "WINDOWS-1252", ...; on Windows also a
  // code page number ("932"). Nothing when the system does not know it.
  static std::optional<Charset> Named(std::string_view name);

  // The system's ANSI code page on Windows (what the original tool read and
  // wrote); UTF-8 elsewhere.
  static Charset SystemAnsi();

  static Charset Utf8();

  bool IsUtf8() const;

  // A name that Named() accepts again ("CP932").
  const std::string& Name() const { return name_; }

  // The bytes as UTF-8. A byte sequence the set does not define becomes a
  // replacement character (U+FFFD, or the code page's own default), as the
  // system's reader does.
  std::string Decode(std::span<const std::byte> bytes) const;

  // Whether Decode() needs no replacement for these bytes.
  bool DecodesCleanly(std::span<const std::byte> bytes) const;

  // UTF-8 text in this set; nothing when a character cannot be written in it
  // (no best-fit lookalikes, no question marks). Into UTF-8 the text is kept
  // as it is.
  std::optional<std::string> Encode(std::string_view utf8) const;

 private:
  Charset(std::string name, unsigned codePage) : name_(std::move(name)), codePage_(codePage) {}

  std::string name_;
  [[maybe_unused]] unsigned codePage_ = 0;  // Windows only
};

// printf-style formatting into a string of whatever length it takes.
template <typename... Values>
std::string Format(const char* format, Values... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

#ifdef _WIN32
// UTF-8 <-> UTF-16 for the wide Windows calls, by the system's converter.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
#endif

}  // namespace tavrin
