#pragma once
// Texts a user reads, in the user's language. Tr looks a text up in the
// catalogue; FormatText fills a pattern's %1..%9, so a translator sees the
// whole sentence and may reorder its parts.
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The text in the user's language (the text itself where there is no
// translation).
std::string Tr(const char* text);

// The singular or plural form for n, as ngettext chooses it.
std::string TrN(const char* singular, const char* plural, unsigned long n);

// Marks a text in a static table for the catalogue; Tr() it when shown.
constexpr const char* TrNoop(const char* text) { return text; }

namespace detail {
std::string Substitute(std::string_view pattern, const std::vector<std::string>& args);

inline std::string TextOf(std::string_view text) { return std::string(text); }
inline std::string TextOf(const char* text) { return std::string(text); }
inline std::string TextOf(const std::string& text) { return text; }
template <std::integral T>
std::string TextOf(T value) {
  return std::to_string(value);
}
}  // namespace detail

// pattern with %1..%9 replaced by args in order (strings, string_views,
// const char*, integers); any other % stays as it is.
template <class... Args>
std::string FormatText(std::string_view pattern, const Args&... args) {
  return detail::Substitute(pattern, {detail::TextOf(args)...});
}

}  // namespace tavrin
