#include "settings/IniFile.h"

#include <algorithm>

#include "common/AsciiCase.h"
#include "common/Bytes.h"

namespace tavrin {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// What a caller of the platform reader gets back: at most kProfileValueMax
// characters (a UTF-8 sequence counts once and is never cut), ending at the
// first NUL.
std::string_view AsReturned(std::string_view value) {
  value = value.substr(0, value.find('\0'));
  std::size_t end = 0;
  for (std::size_t characters = 0; end < value.size() && characters < kProfileValueMax; ++characters) {
    end += Utf8CharacterLength(value, end);
  }
  return value.substr(0, end);
}

std::string AsString(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The file's text as UTF-8 (see the header for the order of the rules).
std::string DecodeText(std::span<const std::byte> bytes, const std::optional<Charset>& encoding) {
  if (StartsWith(bytes, "\xFF\xFE")) return Utf8FromUtf16(bytes.subspan(2), ByteOrder::LittleEndian);
  if (StartsWith(bytes, "\xFE\xFF")) return Utf8FromUtf16(bytes.subspan(2), ByteOrder::BigEndian);
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return AsString(bytes.subspan(3));
  if (encoding) return encoding->Decode(bytes);
  std::string text = AsString(bytes);
  if (IsValidUtf8(text)) return text;
  const Charset ansi = Charset::SystemAnsi();
  return ansi.IsUtf8() ? text : ansi.Decode(bytes);
}

// Section and key names are looked up by their case-folded spelling.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAsciiCase(c);
  return folded;
}

}  // namespace

IniFile IniFile::Parse(std::span<const std::byte> bytes, const std::optional<Charset>& encoding) {
  const std::string text = DecodeText(bytes, encoding);
  IniFile ini;
  Entries* current = nullptr;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    ini.AddLine(std::string_view(text).substr(start, end - start), current);
    start = end + 1;
  }
  return ini;
}

// current holds the entries of the section being read, or null while entries
// are unreachable (before the first header, or inside a repeated section).
void IniFile::AddLine(std::string_view line, Entries*& current) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    const std::string_view afterBracket = line.substr(1);
    const std::string_view name = TrimBlanks(afterBracket.substr(0, afterBracket.find(']')));
    const auto [section, isNew] = sections_.try_emplace(FoldedName(name));
    current = isNew ? &section->second : nullptr;
    return;
  }
  const std::size_t equals = line.find('=');
  if (current == nullptr || equals == std::string_view::npos) return;
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  const std::string_view value = AsReturned(Unquote(TrimBlanks(line.substr(equals + 1))));
  current->try_emplace(FoldedName(key), value);  // the first occurrence stays
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
  const auto foundSection = sections_.find(FoldedName(TrimSpaces(section)));
  if (foundSection == sections_.end()) return std::nullopt;
  const auto foundKey = foundSection->second.find(FoldedName(TrimSpaces(key)));
  if (foundKey == foundSection->second.end()) return std::nullopt;
  return foundKey->second;
}

bool IniFile::HasSection(std::string_view section) const { return sections_.contains(FoldedName(TrimSpaces(section))); }

IniFile ParseIniFile(std::span<const std::byte> bytes) { return IniFile::Parse(bytes); }

bool HasByteOrderMark(std::span<const std::byte> bytes) {
  return StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, "\xEF\xBB\xBF");
}

// The platform's profile integer conversion, decided from its string-to-integer
// routine (StrToIntDef over Val):
// - leading spaces are skipped (only spaces: other blanks were already trimmed
//   off the value by the reader); anything after the digits, trailing blanks
//   included, makes the value no number ("30 " and "30 ; fps" give the default);
// - one sign "+" or "-" may come next ("+5" is 5);
// - then "$", "0x", "0X" or a lone "x"/"X" make it hexadecimal ("x1E" is 30, as
//   with the platform); a prefix without digits ("0x", "$", "-") is no number;
// - hexadecimal digits are a 32-bit pattern of at most eight significant digits:
//   "$FFFFFFFF" is -1, "$100000000" no number; a "-" negates that pattern
//   ("-0x1E" is -30, "-$80000000" is -2147483648);
// - decimal values must lie in -2147483648..2147483647; leading zeros are fine.
std::int32_t ReadProfileInteger(const std::optional<std::string>& value, std::int32_t defaultValue) {
  if (!value) return defaultValue;
  std::string_view s = *value;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  if (s.empty()) return defaultValue;

  const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  const unsigned base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  for (const char c : s) {
    unsigned digit = 0;
    const char folded = FoldAsciiCase(c);
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && folded >= 'a' && folded <= 'f') {
      digit = static_cast<unsigned>(folded - 'a' + 10);
    } else {
      return defaultValue;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return defaultValue;
  }
  const auto pattern = static_cast<std::uint32_t>(negative ? 0u - magnitude : magnitude);
  return static_cast<std::int32_t>(pattern);
}

bool ReadProfileBool(const std::optional<std::string>& value, bool defaultValue) {
  return ReadProfileInteger(value, defaultValue ? 1 : 0) != 0;
}

}  // namespace tavrin
