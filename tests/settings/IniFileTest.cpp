/*
 * Checks how INI text in memory becomes values: a key is looked up in a section, and the found
 * string is converted to an integer or a bool. Lookups run against a table of expected answers and
 * against hand-written cases for encodings, cuts and odd lines. A lookup gives an optional string
 * and the conversions take one, so a missing key and an empty value stay distinct until a default
 * is applied.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "TableFile.h"
#include "settings/IniFile.h"

namespace tavrin {
namespace {

// The length goes along with the data, so a NUL inside the text reaches the parser instead of
// ending the text there.
IniFile ParseText(const std::string& text) {
  return IniFile::Parse(std::as_bytes(std::span(text.data(), text.size())));
}

std::string Missing() { return "(missing)"; }

// The "=" in front keeps an empty value, shown as "=", apart from a missing key. The table writes
// its expected values in the same form, with "!" for a missing key.
std::string Shown(const std::optional<std::string>& value) { return value ? "=" + *value : Missing(); }

// The measured behaviour of the platform's profile reader: every query of every
// file must give what the platform gives.
TEST(IniFile, ReadsLikeThePlatformReader) {
  std::optional<IniFile> ini;
  std::string caseId;
  int queries = 0;
  // Rows depend on their order: a "file" row sets the content that the rows after it query, so the
  // table has to begin with one.
  for (const test::TableRow& row : test::ReadTable("profile_cases.txt")) {
    if (row.at(0) == "file") {
      caseId = row.at(1);
      ini = ParseText(row.at(2));
      continue;
    }
    SCOPED_TRACE(caseId + " [" + row.at(1) + "] " + row.at(2));
    const std::string& expected = row.at(3);
    EXPECT_EQ(Shown(ini->ReadString(row.at(1), row.at(2))), expected == "!" ? Missing() : expected);
    ++queries;
  }
  // Without this, a table that came out empty or cut short would pass with nothing checked.
  EXPECT_GT(queries, 100);
}

// text as UTF-16 with its byte order mark, little- or big-endian.
std::string Utf16File(std::u16string_view text, bool bigEndian = false) {
  // The mark goes through the same byte split as the text: U+FEFF becomes FF FE in little-endian
  // order and FE FF in big-endian order.
  std::string bytes;
  for (const char16_t unit : u"\uFEFF" + std::u16string(text)) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Where the platform's behaviour is unknown or harmful, the reader's own choices.
TEST(IniFile, ChoicesBeyondThePlatformTable) {
  const std::string longA(2047, 'a');
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> expected;  // of key K in section S
  };
  // In the 2047-character case, 2046 one-byte letters and one three-byte character are kept, which
  // is 2049 bytes. The quoted case holds 2048 letters between its quotes; cutting before unquoting
  // would count the opening quote and keep one letter too few.
  const Case cases[] = {
      {"UTF-8 mark skipped, bytes kept", "\xEF\xBB\xBF[S]\r\nK=\xC3\xA4*.bmp\r\n", "\xC3\xA4*.bmp"},
      {"UTF-16LE, every character", Utf16File(u"[S]\nK=\u00E4\u20AC\u30A2\U0001F600a"), "ä€ア😀a"},
      {"UTF-16BE, every character", Utf16File(u"[S]\nK=\u00E4\u30A2\U0001F600a", true), "äア😀a"},
      {"UTF-16 unpaired surrogate replaced",
       Utf16File(u"[S]\nK=a\xD800"
                 u"z"),
       "a\uFFFDz"},
      {"UTF-16 odd last byte ignored", Utf16File(u"[S]\nK=1") + "2", "1"},
      {"UTF-8 without mark, every character", "[S]\nK=\xE3\x82\xA2\xF0\x9F\x98\x80*.bmp\n", "ア😀*.bmp"},
      {"cut at 2047 characters, not bytes", "[S]\nK=" + std::string(2046, 'a') + "アイ\n",
       std::string(2046, 'a') + "ア"},
      {"quoted value cut after unquoting", "[S]\nK=\"" + longA + "a\"\n", longA},
      {"value cut at NUL", std::string("[S]\nK=3") + '\0' + "0\n", "3"},
      {"line without = hides nothing", "[S]\nK\nK=60\n", "60"},
      {"form feed is no blank", "[S]\nK=\f30\n", "\f30"},
      {"header with nothing in it", "[]\nK=1\n[S]\nK=2\n", "2"},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseText(c.content).ReadString("S", "K"), c.expected);
  }
}

TEST(ProfileInteger, ConvertsLikeThePlatform) {
  struct Case {
    std::optional<std::string> value;
    std::int32_t expected;
  };
  // No spelling below has the value 77, so a result of 77 can only be the fallback.
  const std::int32_t d = 77;  // the default, for values that are no number
  const Case cases[] = {
      // spellings
      {"30", 30},
      {"0x1E", 30},
      {"0X1e", 30},
      {"$1E", 30},
      {"x1E", 30},
      // not a number
      {"abc", d},
      {std::nullopt, d},
      {"", d},
      // signs and blanks
      {"+5", 5},
      {"-5", -5},
      {"-0x1E", -30},
      {"-$1E", -30},
      {"   42", 42},
      {"42 ", d},
      {"4 2", d},
      {"- 5", d},
      // a prefix alone, leading zeros, anything after the digits
      {"0x", d},
      {"$", d},
      {"-", d},
      {"+", d},
      {"007", 7},
      {"0", 0},
      {"-0", 0},
      {"1e3", d},
      {"30 ; fps", d},
      {"0x1G", d},
      {"00x1", d},
      // 32-bit range; hexadecimal is a bit pattern
      {"2147483647", INT32_MAX},
      {"2147483648", d},
      {"-2147483648", INT32_MIN},
      {"-2147483649", d},
      {"99999999999", d},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", INT32_MAX},
      {"$000000001E", 30},
      {"$100000000", d},
      {"-$80000000", INT32_MIN},
      {"-$FFFFFFFF", 1},
  };
  // Decimal numbers are range-checked with their sign, so 2147483648 falls back while -2147483648
  // is taken. Hexadecimal digits fill 32 bits first and are negated afterwards: $FFFFFFFF is -1,
  // and with a minus sign it is 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    EXPECT_EQ(ReadProfileInteger(c.value, d), c.expected);
  }
}

TEST(ProfileBool, NonZeroIntegerIsTrueAnythingElseTheDefault) {
  struct Case {
    std::optional<std::string> value;
    bool defaultValue;
    bool expected;
  };
  // A readable 0 overrides a default of true. "yes" runs with both defaults to show that the
  // default itself comes back and not a fixed false.
  const Case cases[] = {
      {"1", false, true},    {"2", false, true},     {"-1", false, true}, {"0", true, false},
      {"yes", false, false}, {"yes", true, true},    {"", true, true},    {std::nullopt, false, false},
      {"0x10", false, true}, {"true", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    EXPECT_EQ(ReadProfileBool(c.value, c.defaultValue), c.expected);
  }
}

}  // namespace
}  // namespace tavrin
