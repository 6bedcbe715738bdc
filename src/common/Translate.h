#pragma once
// Translate: every text of ours that a user reads goes through here, so that
// it can be shown in the user's language from the one catalogue, po/<lang>.po.
//
//   Tr("Converting frames")                  a text
//   TrN("%1 frame", "%1 frames", count)      a text with plural forms
//   TrNoop("Dither")                         marks a text kept in a table; Tr(it) when shown
//   FormatText(Tr("%1 is not UTF-8 text"), path)
//
// Placeholders are %1 to %9, in any order in a translation ("qt-format" for
// gettext's tools, whose check makes sure a translation keeps every one).
// Build a sentence from one text with placeholders, never from pieces, so a
// translator can order its words.
//
// Texts that stay exactly as they are, whatever the language, are never
// wrapped: the problem lines of the start-up checks, "Created.", the log's
// lines and what the boxes show of them.
//
// The language: LANGUAGE, LC_ALL, LC_MESSAGES, LANG as gettext reads them on
// Linux (glibc's gettext, catalogues in share/locale beside the program); on
// Windows the user's interface language, overridden by LANGUAGE, with the
// catalogues compiled into the program. English text by text where a
// catalogue has no translation.
//
// A new or changed text reaches translators through
// scripts/update-translations.sh (po/tavrin.pot, merged into po/<lang>.po);
// scripts/check-translations.sh fails until every language translates it.
#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

std::string Tr(const char* text);
// one for n == 1 in English, many otherwise; other languages have their own
// forms, chosen by the catalogue's rule. n usually fills %1 too.
std::string TrN(const char* one, const char* many, unsigned long n);
// Marks text for the catalogue without looking it up: for tables of texts
// whose entries are translated with Tr where they are shown.
constexpr const char* TrNoop(const char* text) { return text; }

// pattern with %1 ... %9 replaced by arguments[0] ... arguments[8]; a
// placeholder without an argument, and any other %, stay as they are.
std::string FormatTextOf(std::string_view pattern, std::span<const std::string> arguments);

inline std::string TextArgument(std::string_view text) { return std::string(text); }
template <std::integral Number>
std::string TextArgument(Number number) {
  return std::to_string(number);
}

// FormatText(Tr("%1 holds %2"), path, count): texts and whole numbers.
template <typename... Arguments>
std::string FormatText(std::string_view pattern, const Arguments&... arguments) {
  const std::array<std::string, sizeof...(Arguments)> texts = {TextArgument(arguments)...};
  return FormatTextOf(pattern, texts);
}

}  // namespace tavrin
