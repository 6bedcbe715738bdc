/*
 * Tests the check for valid UTF-8 and the conversion between UTF-8 and other character sets.
 * Charset::Named may find no such set, so a test looks at the result before using it. The
 * conversion cases include input that cannot be carried over, where decoding replaces and encoding
 * refuses.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/Text.h"

namespace tavrin {
namespace {

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

TEST(Utf8, ValidityFollowsTheStandard) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // The refused cases include bytes that look well formed but break a rule: C0 AF spells a slash
  // in two bytes instead of one, and F4 90 80 80 lies just past the last code point.
  const Case cases[] = {
      {"ASCII", "frame0.bmp", true},
      {"Japanese", "アニメ0000.bmp", true},
      {"outside the BMP", "\xF0\x9F\x8E\x9E.bmp", true},
      {"highest character", "\xF4\x8F\xBF\xBF", true},
      {"Latin-1 byte", "\xE4.bmp", false},
      {"code page 932 bytes", "\x83\x41\x83\x6A", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte form", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"sequence cut short", "\xE3\x82", false},
      {"lone continuation byte", "a\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
}

TEST(Charset, ConvertsCodePage932BothWays) {
  const std::optional<Charset> japanese = Charset::Named("CP932");
  ASSERT_TRUE(japanese);
  // The literal is split before the zeros, which the hex escape \x81 would otherwise take in as
  // digits.
  const std::string sjis =
      "\x83\x41\x83\x6A\x83\x81"
      "0000.bmp";  // アニメ0000.bmp
  EXPECT_TRUE(japanese->DecodesCleanly(Bytes(sjis)));
  EXPECT_EQ(japanese->Decode(Bytes(sjis)), "アニメ0000.bmp");
  EXPECT_EQ(japanese->Encode("アニメ0000.bmp"), sjis);
  // A lead byte without its trail: replaced, the rest kept.
  EXPECT_FALSE(japanese->DecodesCleanly(Bytes("\x83")));
  // Decoding still gives a text for damaged input, so a caller who must know about the damage has
  // to ask DecodesCleanly.
  EXPECT_EQ(japanese->Decode(Bytes("a\x83")), "a\uFFFD");
  // No lookalike for what the code page cannot spell.
  EXPECT_EQ(japanese->Encode("caf\u00E9"), std::nullopt);
  // Encoding is all or nothing: one character without a code makes the whole result empty.
  EXPECT_EQ(japanese->Encode("\U0001F39E"), std::nullopt);
}

TEST(Charset, NamesTheSystemDoesNotKnowAreRefused) {
  EXPECT_FALSE(Charset::Named("NO-SUCH-ENCODING"));
  EXPECT_FALSE(Charset::Named(""));
  // The name is given in lower case, so the UTF-8 check must not depend on its spelling.
  EXPECT_TRUE(Charset::Named("utf-8")->IsUtf8());
  EXPECT_TRUE(Charset::SystemAnsi().IsUtf8());  // no ANSI code page here
}

}  // namespace
}  // namespace tavrin
