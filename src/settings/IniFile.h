#pragma once
// A profile (INI) file read the way the platform's profile reader reads it, so
// that a splash.ini behaves here as it does with the original tool:
//
//   [Section]          a header; the name ends at the first "]" (text after it
//                      is ignored), a header needs no "]", blanks inside the
//                      brackets around the name are dropped
//   Key = value        blanks (space, tab, VT) around key and value dropped;
//                      the value starts after the first "=", so "a=b" keeps
//                      its "="; one pair of matching outer quotes ("" or '')
//                      is removed after trimming; no trailing comments
//   ; text             a comment line (also when indented); "#" is no comment
//
// Section and key names match without regard to letter case; the first
// occurrence of a section, and of a key inside it, wins (a repeated section is
// never read). Lines before the first header and lines without "=" hold no
// entry. Lines end in CR LF, LF or CR. A value is cut at 2047 characters and at
// an embedded NUL, as a caller of the platform reader sees it.
//
// Encoding: the text is read into UTF-8, every character kept. A byte order
// mark decides first: UTF-16LE (FF FE), UTF-16BE (FE FF) or UTF-8 (EF BB BF;
// the platform would keep that mark in front of the first header and so lose
// the first section, which only ever hurts users). Without one, an encoding the
// user chose is used; else text that is valid UTF-8 is UTF-8; else the file is
// in the system's ANSI code page, as the platform reads it (Windows), or its
// bytes are kept as they are (elsewhere, where names are bytes too).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/Text.h"

namespace tavrin {

// Longest value the reader returns, as with the platform's 2048-byte buffer.
inline constexpr std::size_t kProfileValueMax = 2047;

class IniFile {
 public:
  // encoding: the user's choice for a file without a byte order mark.
  static IniFile Parse(std::span<const std::byte> bytes, const std::optional<Charset>& encoding = std::nullopt);

  // The value of key in section, or nothing when either is missing. Spaces
  // around both arguments are ignored.
  std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;

  // Whether the file has the section (spaces around the name ignored).
  bool HasSection(std::string_view section) const;

 private:
  // Values by case-folded key, sections by case-folded name.
  using Entries = std::unordered_map<std::string, std::string>;

  void AddLine(std::string_view line, Entries*& current);

  std::unordered_map<std::string, Entries> sections_;
};

IniFile ParseIniFile(std::span<const std::byte> bytes);

// Whether the file starts with a UTF-8 or UTF-16 byte order mark.
bool HasByteOrderMark(std::span<const std::byte> bytes);

// A profile value as a signed 32-bit integer, with the platform's conversion
// rules (see the definition); a missing value or one that is no number gives
// defaultValue.
std::int32_t ReadProfileInteger(const std::optional<std::string>& value, std::int32_t defaultValue);

// A profile value read as an integer with default 0 or 1; non-zero is true.
bool ReadProfileBool(const std::optional<std::string>& value, bool defaultValue);

}  // namespace tavrin
