// The columns a terminal gives our texts, which keep translated tables in line.
#include <gtest/gtest.h>

#include <string_view>

#include "cli/Printing.h"

namespace tavrin {
namespace {

// Bytes that form no complete character count one column each: the lone FF makes "a", FF, "b"
// three, and the two bytes of a cut-off character make two.
TEST(TerminalColumns, WideCharactersTakeTwoColumnsAndEveryOtherCharacterOne) {
  struct Case {
    std::string_view name, text;
    std::size_t columns;
  };
  // The stray byte's text is split because a hex escape would take the following "b" as another
  // digit.
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII", "frame", 5},
      {"katakana", "フラグ", 6},
      {"kanji and ASCII", "VSync 番号", 10},
      {"full-width punctuation", "（、）", 6},
      {"accented Latin", "caf\xC3\xA9", 4},
      {"a stray byte",
       "a\xFF"
       "b",
       3},
      {"a cut-off character", "\xE3\x83", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalColumns(c.text), c.columns);
  }
}

// Padding goes by columns: "キー" already fills four, so one space makes five, and "ヘッダー" fills
// eight and comes back whole.
TEST(PadToColumns, PadsToTheColumnsAndNeverCuts) {
  EXPECT_EQ(PadToColumns("key", 5), "key  ");
  EXPECT_EQ(PadToColumns("キー", 5), "キー ");
  EXPECT_EQ(PadToColumns("ヘッダー", 6), "ヘッダー");
  EXPECT_EQ(PadToColumns("", 2), "  ");
}

}  // namespace
}  // namespace tavrin
