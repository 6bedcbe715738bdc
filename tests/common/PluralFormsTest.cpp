/*
 * Tests the parser for Plural-Forms lines and the evaluator for the formulas in them. Real rules
 * are checked count by count through PluralForms, while EvaluatePluralFormula takes single
 * expressions to pin precedence, grouping and odd arithmetic. The remaining tests cover rules that
 * must be refused and a formula whose result exceeds the declared number of forms.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/PluralForms.h"

namespace tavrin {
namespace {

// The Plural-Forms lines of gettext's manual, and the form each count takes.
struct Language {
  std::string_view name;
  std::string_view header;
  unsigned long forms;
  // Pairs of a count and the index of the form it takes, starting from 0.
  std::vector<std::pair<unsigned long, unsigned long>> countToForm;
};

// The counts sit where the rules turn. In Polish 22 takes form 1, but 12 and 112 take form 2,
// because their last two digits lie between 10 and 19. The Slovenian line has extra spaces, which
// the parser must skip.
const Language kLanguages[] = {
    {"Japanese", "nplurals=1; plural=0;", 1, {{0, 0}, {1, 0}, {2, 0}, {101, 0}}},
    {"English", "nplurals=2; plural=n != 1;", 2, {{0, 1}, {1, 0}, {2, 1}, {11, 1}, {101, 1}}},
    {"French", "nplurals=2; plural=n>1;", 2, {{0, 0}, {1, 0}, {2, 1}, {100, 1}}},
    {"Polish",
     "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
     3,
     {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {12, 2}, {14, 2}, {21, 2}, {22, 1}, {104, 1}, {112, 2}, {0, 2}}},
    {"Russian",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
     3,
     {{1, 0}, {21, 0}, {11, 2}, {111, 2}, {2, 1}, {24, 1}, {12, 2}, {5, 2}, {0, 2}, {101, 0}}},
    {"Slovenian",
     " nplurals = 4 ; plural = (n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3) ; ",
     4,
     {{1, 0}, {101, 0}, {2, 1}, {3, 2}, {104, 2}, {5, 3}, {11, 3}}},
};

TEST(PluralForms, EachLanguageChoosesItsForm) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    const auto rule = PluralForms::Parse(language.header);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->Count(), language.forms);
    for (const auto& [count, form] : language.countToForm) {
      EXPECT_EQ(rule->FormFor(count), form) << "n = " << count;
    }
  }
}

// Several formulas give another value if grouped wrongly: 10 - 2 - 3 would be 11 from the right,
// and 1 || 0 && 0 would be 0 if || bound tighter. Division and remainder by zero give 0 instead of
// stopping the program, and 0 - 1 wraps round as unsigned arithmetic does.
TEST(PluralForms, OperatorsFollowC) {
  struct Case {
    std::string_view formula;
    unsigned long n;
    unsigned long value;
  };
  const Case cases[] = {
      {"1 + 2 * 3", 0, 7},
      {"(1 + 2) * 3", 0, 9},
      {"10 - 2 - 3", 0, 5},
      {"n / 2 % 3", 9, 1},
      {"!n", 0, 1},
      {"!!n", 5, 1},
      {"n < 2 == 1", 1, 1},
      {"1 || 0 && 0", 0, 1},
      {"n ? 2 : 3", 0, 3},
      {"0 ? 1 : n ? 2 : 3", 4, 2},
      {"n >= 3", 3, 1},
      {"n <= 3", 4, 0},
      {"n / 0", 7, 0},
      {"n % 0", 7, 0},
      {"0 - 1", 0, static_cast<unsigned long>(-1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(EvaluatePluralFormula(c.formula, c.n), c.value);
  }
}

TEST(PluralForms, MalformedRulesAreRefused) {
  // Both formulas are well formed, so it is their depth alone that gets them refused; without a
  // limit, nesting in a catalogue could exhaust the stack of a recursive parser.
  const std::string deep = std::string(1000, '(') + "n" + std::string(1000, ')');
  const std::string deepNot = std::string(1000, '!') + "n";
  // The headers lack a part, declare no forms, break off within the formula, or use a name or
  // number that cannot be read.
  for (const std::string_view header :
       {"", "nplurals=2;", "plural=n != 1;", "nplurals=0; plural=0;", "nplurals=2; plural=(n != 1;",
        "nplurals=2; plural=n != ;", "nplurals=2; plural=n ? 1;", "nplurals=2; plural=m;", "nplurals=x; plural=n;"}) {
    SCOPED_TRACE(header);
    EXPECT_FALSE(PluralForms::Parse(header).has_value());
  }
  EXPECT_FALSE(EvaluatePluralFormula(deep, 1).has_value());
  EXPECT_FALSE(EvaluatePluralFormula(deepNot, 1).has_value());
}

// With two forms the valid indexes are 0 and 1, so n = 2 gives 2 and falls back to 0, which keeps
// callers within the translations present.
TEST(PluralForms, AFormPastTheCountIsTheFirst) {
  const auto rule = PluralForms::Parse("nplurals=2; plural=n;");
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->FormFor(1), 1u);
  EXPECT_EQ(rule->FormFor(2), 0u);
}

}  // namespace
}  // namespace tavrin
