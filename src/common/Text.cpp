#include "common/Text.h"

#include "common/WindowsApi.h"
#ifndef _WIN32
#include <iconv.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <map>
#endif

#include <cerrno>
#include <climits>
#include <utility>

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string_view AsChars(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsUtf8Name(std::string_view name) {
  return EqualIgnoringAsciiCase(name, "UTF-8") || EqualIgnoringAsciiCase(name, "UTF8");
}

}  // namespace

namespace {

// The length of the well-formed UTF-8 character at text[at], or 0 when none
// starts there.
std::size_t WellFormedLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;  // a continuation byte, an overlong two-byte lead, or beyond U+10FFFF
  }
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) return 0;
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = WellFormedLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
  const std::size_t length = WellFormedLength(text, at);
  return length == 0 ? 1 : length;
}

std::string Utf8FromUtf16(std::span<const std::byte> bytes, ByteOrder order) {
  const std::size_t units = bytes.size() / 2;
  auto unitAt = [&](std::size_t u) {
    const auto first = std::to_integer<char32_t>(bytes[2 * u]);
    const auto second = std::to_integer<char32_t>(bytes[2 * u + 1]);
    return order == ByteOrder::LittleEndian ? (first | (second << 8)) : ((first << 8) | second);
  };
  std::string text;
  text.reserve(units);
  for (std::size_t u = 0; u < units; ++u) {
    const char32_t unit = unitAt(u);
    if (IsHighSurrogate(unit) && u + 1 < units && IsLowSurrogate(unitAt(u + 1))) {
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(u + 1) - 0xDC00));
      ++u;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      text += kReplacementCharacter;
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

Charset Charset::Utf8() { return Charset("UTF-8", 65001); }

bool Charset::IsUtf8() const { return IsUtf8Name(name_); }

#ifdef _WIN32

namespace {

int CheckedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw Error(Tr("Text too long to convert."));
  return static_cast<int>(size);
}

// MultiByteToWideChar in its two steps: the length, then the characters. Empty
// when the converter refuses (with MB_ERR_INVALID_CHARS: an invalid sequence).
std::optional<std::wstring> ToWide(unsigned codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return std::wstring();
  const int length = CheckedLength(text.size());
  const int wideLength = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (wideLength <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  ::MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), wideLength);
  return wide;
}

// WideCharToMultiByte in its two steps; usedDefault (when given) tells whether
// a character had no spelling in the code page.
std::string FromWide(unsigned codePage, DWORD flags, std::wstring_view wide, BOOL* usedDefault) {
  if (wide.empty()) return {};
  const int length = CheckedLength(wide.size());
  const int narrowLength =
      ::WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, usedDefault);
  if (narrowLength <= 0) return {};
  std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
  ::WideCharToMultiByte(codePage, flags, wide.data(), length, narrow.data(), narrowLength, nullptr, usedDefault);
  return narrow;
}

// "932", "CP932", "WINDOWS-1252", or a common alias of a code page.
std::optional<unsigned> CodePageFromName(std::string_view name) {
  if (IsUtf8Name(name)) return CP_UTF8;
  for (std::string_view alias : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "MS932", "WINDOWS-31J"}) {
    if (EqualIgnoringAsciiCase(name, alias)) return 932u;
  }
  for (std::string_view prefix : {"CP", "WINDOWS-"}) {
    if (name.size() > prefix.size() && EqualIgnoringAsciiCase(name.substr(0, prefix.size()), prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name.empty() || name.size() > 5) return std::nullopt;
  unsigned number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) { return ToWide(CP_UTF8, 0, utf8).value_or(std::wstring()); }

std::string Utf8FromWide(std::wstring_view wide) { return FromWide(CP_UTF8, 0, wide, nullptr); }

std::optional<Charset> Charset::Named(std::string_view name) {
  const std::optional<unsigned> codePage = CodePageFromName(name);
  if (!codePage || !::IsValidCodePage(*codePage)) return std::nullopt;
  if (*codePage == CP_UTF8) return Utf8();
  return Charset("CP" + std::to_string(*codePage), *codePage);
}

Charset Charset::SystemAnsi() {
  const unsigned codePage = ::GetACP();
  return codePage == CP_UTF8 ? Utf8() : Charset("CP" + std::to_string(codePage), codePage);
}

std::string Charset::Decode(std::span<const std::byte> bytes) const {
  return Utf8FromWide(ToWide(codePage_, 0, AsChars(bytes)).value_or(std::wstring()));
}

bool Charset::DecodesCleanly(std::span<const std::byte> bytes) const {
  return ToWide(codePage_, MB_ERR_INVALID_CHARS, AsChars(bytes)).has_value();
}

std::optional<std::string> Charset::Encode(std::string_view utf8) const {
  if (IsUtf8()) return std::string(utf8);
  BOOL usedDefault = FALSE;
  std::string encoded = FromWide(codePage_, WC_NO_BEST_FIT_CHARS, WideFromUtf8(utf8), &usedDefault);
  if (usedDefault) return std::nullopt;
  return encoded;
}

#else

namespace {

// One iconv conversion descriptor, closed when done.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Valid()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of input into output. At a sequence the source does not
  // define (or that the target cannot hold) it calls onInvalid(output), which
  // returns false to give up; the sequence's first byte is then skipped.
  template <typename OnInvalid>
  bool Convert(std::string_view input, std::string& output, OnInvalid onInvalid) {
    char* in = const_cast<char*>(input.data());  // iconv's signature; it never writes through it
    std::size_t inLeft = input.size();
    bool flushing = false;  // all input taken: one more call ends a shift state
    char buffer[4096];
    for (;;) {
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result =
          flushing ? ::iconv(cd_, nullptr, nullptr, &out, &outLeft) : ::iconv(cd_, &in, &inLeft, &out, &outLeft);
      const int error = errno;
      output.append(buffer, sizeof buffer - outLeft);
      if (result != static_cast<std::size_t>(-1)) {
        if (flushing) return true;
        flushing = true;
        continue;
      }
      if (error == E2BIG) continue;
      if (!onInvalid(output)) return false;
      if (error != EILSEQ) return true;  // a sequence cut short by the end of the input
      ++in;
      --inLeft;
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace

#ifdef __EMSCRIPTEN__

// Code page 932 (Windows' Japanese), which the C library of emscripten lacks
// (its iconv has plain Shift_JIS, and only decodes it). Its double-byte table
// is the one of the JavaScript engine's Shift_JIS decoder (WHATWG's, which is
// code page 932's: the NEC and IBM rows, user-defined characters as private
// use); bytes below 0x80 are ASCII and 0xA1 to 0xDF half-width katakana. Read
// and written as glibc's CP932 does, byte for byte: a byte that starts no
// character becomes one replacement character and the next byte is read
// afresh; of a character with several spellings the first is written, never
// one of the NEC-selected IBM rows (lead bytes 0xED and 0xEE).
// clang-format off
EM_JS(int, ShiftJisPairCodePoint, (int lead, int trail), {
  if (!Module.shiftJisDecoder) Module.shiftJisDecoder = new TextDecoder('shift_jis', {fatal: true});
  try {
    const text = Module.shiftJisDecoder.decode(new Uint8Array([lead, trail]));
    return text.length === 1 ? text.charCodeAt(0) : -1;
  } catch (e) {
    return -1;
  }
});
// clang-format on

namespace {

constexpr unsigned kCp932 = 932;

bool IsCp932Name(std::string_view name) {
  for (std::string_view alias : {"CP932", "MS932", "WINDOWS-31J"}) {
    if (EqualIgnoringAsciiCase(name, alias)) return true;
  }
  return false;
}

bool IsCp932Lead(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// The character of a single byte, or -1 for a lead byte or one that is none.
int Cp932SingleByte(unsigned byte) {
  if (byte < 0x80) return static_cast<int>(byte);
  if (byte >= 0xA1 && byte <= 0xDF) return static_cast<int>(0xFF61 + (byte - 0xA1));
  return -1;
}

// Decodes bytes; at a byte that starts no character, onInvalid(text) returns
// false to give up.
template <typename OnInvalid>
bool DecodeCp932(std::string_view bytes, std::string& text, OnInvalid onInvalid) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    int c = Cp932SingleByte(byte);
    std::size_t length = 1;
    if (c < 0 && IsCp932Lead(byte) && at + 1 < bytes.size()) {
      c = ShiftJisPairCodePoint(byte, static_cast<unsigned char>(bytes[at + 1]));
      length = 2;
    }
    if (c < 0) {
      if (!onInvalid(text)) return false;
      ++at;
      continue;
    }
    AppendUtf8(text, static_cast<char32_t>(c));
    at += length;
  }
  return true;
}

// Every character's first spelling, made once from the decoder's table.
const std::map<char32_t, std::string>& Cp932Spellings() {
  static const std::map<char32_t, std::string> spellings = [] {
    std::map<char32_t, std::string> made;
    for (unsigned lead = 0; lead < 0x100; ++lead) {
      if (const int c = Cp932SingleByte(lead); c >= 0) {
        made.emplace(static_cast<char32_t>(c), std::string(1, static_cast<char>(lead)));
      }
      if (!IsCp932Lead(lead) || lead == 0xED || lead == 0xEE) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        const int c = ShiftJisPairCodePoint(static_cast<int>(lead), static_cast<int>(trail));
        if (c >= 0) {
          made.emplace(static_cast<char32_t>(c), std::string{static_cast<char>(lead), static_cast<char>(trail)});
        }
      }
    }
    return made;
  }();
  return spellings;
}

std::optional<std::string> EncodeCp932(std::string_view utf8) {
  std::string encoded;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = WellFormedLength(utf8, at);
    if (length == 0) return std::nullopt;
    char32_t c =
        length == 1 ? static_cast<unsigned char>(utf8[at]) : static_cast<unsigned char>(utf8[at]) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    const auto spelling = Cp932Spellings().find(c);
    if (spelling == Cp932Spellings().end()) return std::nullopt;
    encoded += spelling->second;
    at += length;
  }
  return encoded;
}

}  // namespace

#endif

std::optional<Charset> Charset::Named(std::string_view name) {
#ifdef __EMSCRIPTEN__
  if (IsCp932Name(name)) return Charset(std::string(name), kCp932);
#endif
  const std::string spelled(name);
  if (name.empty() || !Converter("UTF-8", spelled).Valid() || !Converter(spelled, "UTF-8").Valid()) {
    return std::nullopt;
  }
  return Charset(spelled, 0);
}

Charset Charset::SystemAnsi() { return Utf8(); }

std::string Charset::Decode(std::span<const std::byte> bytes) const {
  std::string text;
#ifdef __EMSCRIPTEN__
  if (codePage_ == kCp932) {
    DecodeCp932(AsChars(bytes), text, [](std::string& out) {
      out += kReplacementCharacter;
      return true;
    });
    return text;
  }
#endif
  Converter("UTF-8", name_).Convert(AsChars(bytes), text, [](std::string& out) {
    out += kReplacementCharacter;
    return true;
  });
  return text;
}

bool Charset::DecodesCleanly(std::span<const std::byte> bytes) const {
  if (IsUtf8()) return IsValidUtf8(AsChars(bytes));
  std::string ignored;
#ifdef __EMSCRIPTEN__
  if (codePage_ == kCp932) return DecodeCp932(AsChars(bytes), ignored, [](std::string&) { return false; });
#endif
  return Converter("UTF-8", name_).Convert(AsChars(bytes), ignored, [](std::string&) { return false; });
}

std::optional<std::string> Charset::Encode(std::string_view utf8) const {
  if (IsUtf8()) return std::string(utf8);
#ifdef __EMSCRIPTEN__
  if (codePage_ == kCp932) return EncodeCp932(utf8);
#endif
  std::string encoded;
  if (!Converter(name_, "UTF-8").Convert(utf8, encoded, [](std::string&) { return false; })) return std::nullopt;
  return encoded;
}

#endif

}  // namespace tavrin
