#pragma once
// MessageCatalogue: one language's translations, read from a compiled gettext
// catalogue (.mo, as msgfmt writes it), and the order in which languages are
// tried. The Windows build carries its catalogues inside the program and looks
// texts up here with gettext's rules; Linux asks glibc's gettext, which reads
// the same .mo files.
//
// A .mo file: a header of 32-bit words (magic 0x950412de in the writer's byte
// order, revision, count N, offset of the original strings' table, offset of
// the translations' table, hash table size and offset), then two tables of N
// (length, offset) pairs, sorted by original. An original with a plural is
// "one\0many", its translation the forms joined by NUL; the original "" holds
// the header, where "Plural-Forms:" names the language's plural rule.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/PluralForms.h"

namespace tavrin {

class MessageCatalogue {
 public:
  // The catalogue in bytes, or nothing when they are no well-formed .mo file
  // (every offset and length is checked against the bytes).
  static std::optional<MessageCatalogue> Read(std::span<const std::byte> bytes);

  // The translation of text, or nothing when the catalogue has none.
  std::optional<std::string_view> Find(std::string_view text) const;
  // The translation of a text with plural forms for count n, or nothing.
  std::optional<std::string_view> FindPlural(std::string_view one, unsigned long n) const;

 private:
  explicit MessageCatalogue(PluralForms plural) : plural_(std::move(plural)) {}
  // Original (its singular for a plural entry) to translation (forms joined by NUL).
  std::map<std::string, std::string, std::less<>> entries_;
  PluralForms plural_;
};

// The languages to try, most wanted first, as gettext expands them: from
// LANGUAGE's colon-separated list when it is set and not empty, else the
// system's language; each name ("ja_JP.UTF-8@x") followed by its shorter forms
// ("ja_JP", "ja"). "C" and "POSIX" stand for the untranslated texts and end
// the list.
std::vector<std::string> LanguagesToTry(std::string_view languageVariable, std::string_view systemLanguage);

}  // namespace tavrin
