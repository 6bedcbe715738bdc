#pragma once
// PluralForms: which plural form of a translated text a count takes, from the
// catalogue's header line "Plural-Forms: nplurals=3; plural=(n==1 ? 0 : ...);".
// The formula is the C-like expression gettext reads: n, decimal numbers,
// parentheses, ! * / % + - < > <= >= == != && || and ?:, evaluated on unsigned
// long as gettext does.
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class PluralForms {
 public:
  // The rule of a header's Plural-Forms value ("nplurals=2; plural=n != 1;"), or
  // nothing when it is missing or malformed (a catalogue then falls back to
  // English's rule, as gettext does).
  static std::optional<PluralForms> Parse(std::string_view value);
  // English's rule: one, then many.
  static PluralForms Germanic();

  unsigned long Count() const { return count_; }
  // The form for n: the formula's value, or 0 where it names no form (past
  // nplurals, or a division by zero).
  unsigned long FormFor(unsigned long n) const;

 private:
  PluralForms(unsigned long count, std::string formula) : count_(count), formula_(std::move(formula)) {}
  unsigned long count_;
  std::string formula_;  // checked by Parse
};

// The value of a plural formula for n, or nothing when the formula is malformed.
std::optional<unsigned long> EvaluatePluralFormula(std::string_view formula, unsigned long n);

}  // namespace tavrin
