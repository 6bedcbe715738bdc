/*
 * Picks a plural form by evaluating the catalogue's formula afresh for each count. Parse cuts the
 * count and the formula out of the header value, tries both, and keeps the formula as text;
 * FormFor then runs a new FormulaReader over it. In the reader each precedence level takes its
 * operands from the next tighter one, and all share one position and one failure flag, which Read
 * checks at the end.
 */
#include "common/PluralForms.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavrin {
namespace {

// A recursive descent over the formula that evaluates as it reads, with C's
// precedence from ?: (lowest) to ! (highest). Both branches of ?: and both
// sides of && and || are read and evaluated; nothing has side effects, and a
// division by zero yields 0 rather than a fault.
class FormulaReader {
 public:
  FormulaReader(std::string_view text, unsigned long n) : text_(text), n_(n) {}

  // Text left over after a complete expression is an error: "n 1" stops at the 1. Fail() also
  // moves at_ to the end, so failed_ needs its own test.
  std::optional<unsigned long> Read() {
    const unsigned long value = Conditional();
    SkipSpaces();
    if (failed_ || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // Deep enough for any real formula, shallow enough for any stack.
  static constexpr int kMaxDepth = 64;

  // The recursion after ":" makes chains group to the right, so each further "? :" in a chain adds
  // a level of depth. The failing returns leave depth_ raised, which no longer matters once
  // failed_ is set.
  unsigned long Conditional() {
    if (++depth_ > kMaxDepth) return Fail();
    const unsigned long condition = Or();
    unsigned long value = condition;
    if (Take("?")) {
      const unsigned long whenTrue = Conditional();
      if (!Take(":")) return Fail();
      const unsigned long whenFalse = Conditional();
      value = condition != 0 ? whenTrue : whenFalse;
    }
    --depth_;
    return value;
  }

  using Level = unsigned long (FormulaReader::*)();
  struct Operator {
    std::string_view token;
    unsigned long (*apply)(unsigned long, unsigned long);
  };

  // One level of left-associative binary operators over the next level's
  // operands. Longer tokens come first ("<=" before "<").
  template <std::size_t N>
  unsigned long Binary(const std::array<Operator, N>& operators, Level operand) {
    // Folding into value as it goes groups to the left: "10-3-2" becomes 7, then 5. After a
    // failure Take refuses every token, so the loop ends.
    unsigned long value = (this->*operand)();
    for (;;) {
      // The search itself moves at_, since Take consumes the token it matches. With "<" listed
      // first, "<=" would leave "=" to be read as an operand, and fail.
      const auto taken =
          std::find_if(operators.begin(), operators.end(), [&](const Operator& o) { return Take(o.token); });
      if (taken == operators.end()) return value;
      value = taken->apply(value, (this->*operand)());
    }
  }

  static unsigned long Truth(bool value) { return value ? 1 : 0; }

  unsigned long Or() {
    static constexpr std::array<Operator, 1> kOr = {{{"||", [](auto a, auto b) { return Truth(a != 0 || b != 0); }}}};
    return Binary(kOr, &FormulaReader::And);
  }

  unsigned long And() {
    static constexpr std::array<Operator, 1> kAnd = {{{"&&", [](auto a, auto b) { return Truth(a != 0 && b != 0); }}}};
    return Binary(kAnd, &FormulaReader::Equality);
  }

  unsigned long Equality() {
    static constexpr std::array<Operator, 2> kEquality = {{
        {"==", [](auto a, auto b) { return Truth(a == b); }},
        {"!=", [](auto a, auto b) { return Truth(a != b); }},
    }};
    return Binary(kEquality, &FormulaReader::Relation);
  }

  unsigned long Relation() {
    static constexpr std::array<Operator, 4> kRelation = {{
        {"<=", [](auto a, auto b) { return Truth(a <= b); }},
        {">=", [](auto a, auto b) { return Truth(a >= b); }},
        {"<", [](auto a, auto b) { return Truth(a < b); }},
        {">", [](auto a, auto b) { return Truth(a > b); }},
    }};
    return Binary(kRelation, &FormulaReader::Sum);
  }

  unsigned long Sum() {
    // Unsigned arithmetic wraps: for n = 0, "n-1" is the largest unsigned long, so "n-1 < 2" is
    // false.
    static constexpr std::array<Operator, 2> kSum = {{
        {"+", [](auto a, auto b) { return a + b; }},
        {"-", [](auto a, auto b) { return a - b; }},
    }};
    return Binary(kSum, &FormulaReader::Product);
  }

  // A division by zero yields 0.
  unsigned long Product() {
    static constexpr std::array<Operator, 3> kProduct = {{
        {"*", [](auto a, auto b) { return a * b; }},
        {"/", [](auto a, auto b) { return b == 0 ? 0 : a / b; }},
        {"%", [](auto a, auto b) { return b == 0 ? 0 : a % b; }},
    }};
    return Binary(kProduct, &FormulaReader::Unary);
  }

  // Binds tighter than any binary operator, so "!n%10" is (!n)%10. A run of "!" recurses without
  // passing through Conditional, hence its own depth check.
  unsigned long Unary() {
    if (Take("!")) {
      if (++depth_ > kMaxDepth) return Fail();
      const unsigned long value = Unary() == 0 ? 1 : 0;
      --depth_;
      return value;
    }
    return Primary();
  }

  unsigned long Primary() {
    if (Take("(")) {
      // Restarts at the lowest precedence; Conditional counts the nesting.
      const unsigned long value = Conditional();
      if (!Take(")")) return Fail();
      return value;
    }
    if (Take("n")) return n_;
    SkipSpaces();
    if (at_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[at_]))) return Fail();
    unsigned long value = 0;
    // Always decimal, without C's octal: "010" goes 0, 1, 10. The cast matters because isdigit is
    // undefined for negative char values.
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      value = value * 10 + static_cast<unsigned long>(text_[at_++] - '0');
    }
    return value;
  }

  // Consumes token when the text continues with it. "<" and ">" are tried after
  // "<=" and ">=", "!" where "!=" cannot follow (Equality has taken it).
  bool Take(std::string_view token) {
    // Spaces are skipped even when the token does not match. at_ never passes the end of the text,
    // so substr cannot throw.
    SkipSpaces();
    if (failed_ || text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }

  void SkipSpaces() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  // The 0 is only a placeholder while the callers unwind; Read discards it.
  unsigned long Fail() {
    failed_ = true;
    at_ = text_.size();
    return 0;
  }

  std::string_view text_;
  unsigned long n_;
  std::size_t at_ = 0;
  // Conditional and "!" levels now open, together.
  int depth_ = 0;
  bool failed_ = false;
};

// The value of key=... in "nplurals=2; plural=...;", up to its semicolon.
std::optional<std::string_view> ValueOf(std::string_view header, std::string_view key) {
  std::size_t at = 0;
  while ((at = header.find(key, at)) != std::string_view::npos) {
    // "plural" also occurs inside "nplurals". In "nplurals=2; plural=..." the first hit is at 1,
    // after an "n", and is passed over; the search resumes at 7 and finds the key at 12.
    const bool startsWord = at == 0 || header[at - 1] == ' ' || header[at - 1] == ';' || header[at - 1] == '\t';
    std::size_t after = at + key.size();
    while (after < header.size() && header[after] == ' ') ++after;
    if (startsWord && after < header.size() && header[after] == '=') {
      const std::size_t start = after + 1;
      const std::size_t end = header.find(';', start);
      // Without a closing semicolon the value runs to the end of the header. The result is a view
      // into header.
      return header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    at += key.size();
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned long> EvaluatePluralFormula(std::string_view formula, unsigned long n) {
  return FormulaReader(formula, n).Read();
}

std::optional<PluralForms> PluralForms::Parse(std::string_view value) {
  const auto count = ValueOf(value, "nplurals");
  const auto formula = ValueOf(value, "plural");
  if (!count || !formula) return std::nullopt;
  const auto forms = EvaluatePluralFormula(*count, 0);
  // One trial is enough: both branches are always read, so whether a formula is well formed does
  // not depend on n. The text is then copied, because the view points into the caller's header.
  if (!forms || *forms == 0 || !EvaluatePluralFormula(*formula, 1)) return std::nullopt;
  return PluralForms(*forms, std::string(*formula));
}

PluralForms PluralForms::Germanic() { return PluralForms(2, "n != 1"); }

unsigned long PluralForms::FormFor(unsigned long n) const {
  const unsigned long form = EvaluatePluralFormula(formula_, n).value_or(0);
  // With two forms and the formula "n", a count of 5 gives 5, which is out of range, so form 0 is
  // used.
  return form < count_ ? form : 0;
}

}  // namespace tavrin
