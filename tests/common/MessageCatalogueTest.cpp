/*
 * Tests reading gettext catalogues, choosing plural forms from them, and working out which
 * languages to look for. MoFile builds a catalogue in memory from a map, in either byte order, and
 * the tests pass it to MessageCatalogue::Read whole, cut short or with single fields damaged. One
 * test reads the Japanese catalogue built into the program instead. Offsets used for the damage
 * rely on the layout MoFile writes, so the two must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/EmbeddedCatalogues.h"
#include "common/MessageCatalogue.h"

namespace tavrin {
namespace {

// A .mo file as msgfmt writes it, without the optional hash table; originals
// and translations hold their NULs ("one\0many").
std::vector<std::byte> MoFile(const std::map<std::string, std::string>& entries, bool bigEndian = false) {
  std::vector<std::byte> bytes;
  // Appends one 32-bit value: the first byte takes the top 8 bits in big-endian order and the
  // lowest 8 in little-endian order.
  auto word = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = bigEndian ? 24 - 8 * i : 8 * i;
      bytes.push_back(std::byte((value >> shift) & 0xff));
    }
  };
  const auto count = static_cast<std::uint32_t>(entries.size());
  // The header is seven words of four bytes, so the first table starts at 28.
  const std::uint32_t originals = 28;
  // A table entry is a length and an offset, 8 bytes together. With the three entries of kPolish
  // the tables start at 28 and 52, and the strings at 76.
  const std::uint32_t translations = originals + 8 * count;
  std::uint32_t stringAt = translations + 8 * count;
  word(0x950412de);
  // After the magic number come the revision, the count, the offsets of both tables, and the size
  // and offset of the hash table, which is left out.
  for (std::uint32_t value : {0u, count, originals, translations, 0u, 0u}) word(value);
  std::string strings;
  // The first pass writes the table of originals and the second that of translations; stringAt
  // runs on through both, since all strings share one block behind the tables.
  for (bool translated : {false, true}) {
    // The map hands out its keys in sorted order, which the format requires of the originals.
    for (const auto& [original, translation] : entries) {
      const std::string& text = translated ? translation : original;
      // The stored length leaves out the closing NUL, while stringAt steps over it.
      word(static_cast<std::uint32_t>(text.size()));
      word(stringAt);
      strings += text + '\0';
      stringAt += static_cast<std::uint32_t>(text.size()) + 1;
    }
  }
  for (char c : strings) bytes.push_back(std::byte(static_cast<unsigned char>(c)));
  return bytes;
}

using namespace std::string_literals;

// The entry with the empty original is the catalogue's header, from which the plural rule is read.
// The s suffix keeps the NULs between the forms, where a plain literal would stop at the first.
const std::map<std::string, std::string> kPolish = {
    {"",
     "Language: pl\nPlural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && "
     "(n%100<10 || n%100>=20) ? 1 : 2);\n"},
    {"frame", "klatka"},
    {"%1 file\0%1 files"s, "%1 plik\0%1 pliki\0%1 plików"s},
};

TEST(MessageCatalogue, FindsTextsAndTheirPluralForms) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const auto catalogue = MessageCatalogue::Read(MoFile(kPolish, bigEndian));
    ASSERT_TRUE(catalogue.has_value());
    EXPECT_EQ(catalogue->Find("frame"), "klatka");
    EXPECT_EQ(catalogue->Find("frames"), std::nullopt);
    EXPECT_EQ(catalogue->Find(""), std::nullopt);  // the header is no text
    EXPECT_EQ(catalogue->FindPlural("%1 file", 1), "%1 plik");
    // 3 % 10 lies within 2 to 4 and 3 % 100 is below 10, so the rule gives form 1; for 5 it falls
    // through to form 2.
    EXPECT_EQ(catalogue->FindPlural("%1 file", 3), "%1 pliki");
    EXPECT_EQ(catalogue->FindPlural("%1 file", 5), "%1 plików");
    // A plural entry is found by its singular alone, and a plain lookup gives its first form.
    EXPECT_EQ(catalogue->Find("%1 file"), "%1 plik");
  }
}

// This catalogue has no header entry, so the form is chosen by n != 1, and 0 takes the plural.
TEST(MessageCatalogue, WithoutARuleEnglishFormsAreUsed) {
  const auto catalogue = MessageCatalogue::Read(MoFile({{"%1 file\0%1 files"s, "%1 Datei\0%1 Dateien"s}}));
  ASSERT_TRUE(catalogue.has_value());
  EXPECT_EQ(catalogue->FindPlural("%1 file", 1), "%1 Datei");
  EXPECT_EQ(catalogue->FindPlural("%1 file", 0), "%1 Dateien");
}

TEST(MessageCatalogue, DamagedFilesAreRefusedWhole) {
  const std::vector<std::byte> good = MoFile(kPolish);
  // Every possible cut is tried, so the end may fall within the header, a table or a string.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const std::vector<std::byte> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    // The last string's NUL is outside its length, so only that byte may go.
    EXPECT_EQ(MessageCatalogue::Read(cut).has_value(), size == good.size() - 1) << size << " bytes";
  }
  std::vector<std::byte> badMagic = good;
  badMagic[0] = std::byte{0};
  EXPECT_FALSE(MessageCatalogue::Read(badMagic).has_value());
  std::vector<std::byte> hugeCount = good;
  // Bytes 8 to 11 hold the count. At 0xffffffff entries the table size of 8 bytes each no longer
  // fits in 32 bits, so a check that wraps round would let it pass.
  hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = std::byte{0xff};
  EXPECT_FALSE(MessageCatalogue::Read(hugeCount).has_value());
  std::vector<std::byte> offsetPastEnd = good;
  // The entry's length takes the first 4 bytes, and 3 more lead to the offset's highest byte in
  // little-endian order, which moves the string far beyond the file.
  offsetPastEnd[28 + 4 + 3] = std::byte{0x7f};  // the first original's offset
  EXPECT_FALSE(MessageCatalogue::Read(offsetPastEnd).has_value());
}

// The Japanese catalogue the build compiled from po/ja.po, as the Windows
// programs carry it.
TEST(MessageCatalogue, TheBuildsJapaneseCatalogue) {
  const auto catalogues = EmbeddedCatalogues();
  const auto ja =
      std::find_if(catalogues.begin(), catalogues.end(), [](const EmbeddedCatalogue& c) { return c.language == "ja"; });
  // Must stop the test here, since the iterator is dereferenced next.
  ASSERT_NE(ja, catalogues.end());
  const auto catalogue = MessageCatalogue::Read(ja->bytes);
  ASSERT_TRUE(catalogue.has_value());
  EXPECT_EQ(catalogue->Find("the current folder"), "現在のフォルダー");
  EXPECT_EQ(catalogue->Find("Image file not found."), std::nullopt);
  const char* one = "no file in %1 matches %2 (the folder holds %3 other file, e.g. %4)";
  // Both counts give the same text, as a language with one form should; the next check rules out
  // that both were simply not found.
  EXPECT_EQ(catalogue->FindPlural(one, 1), catalogue->FindPlural(one, 7));
  EXPECT_NE(catalogue->FindPlural(one, 7), std::nullopt);
}

// A name is followed by its shorter forms, as ja_JP.UTF-8 by ja_JP and ja. Empty and repeated
// names are dropped, and C ends the list without falling back to the system's language.
TEST(LanguagesToTry, AsGettextExpandsThem) {
  struct Case {
    std::string_view name;
    std::string_view languageVariable;
    std::string_view system;
    std::vector<std::string> languages;
  };
  const Case cases[] = {
      {"the system's language", "", "ja_JP", {"ja_JP", "ja"}},
      {"LANGUAGE over the system's", "de", "ja_JP", {"de"}},
      {"a list, codesets and modifiers",
       "fr:ja_JP.UTF-8:sr_RS@latin",
       "en_US",
       {"fr", "ja_JP.UTF-8", "ja_JP", "ja", "sr_RS@latin", "sr_RS", "sr"}},
      {"repeats once", "ja_JP:ja::ja", "", {"ja_JP", "ja"}},
      {"C ends the list", "en:C:ja", "ja_JP", {"en"}},
      {"nothing known", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LanguagesToTry(c.languageVariable, c.system), c.languages);
  }
}

}  // namespace
}  // namespace tavrin
