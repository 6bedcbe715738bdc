#include "common/Translate.h"

#include <cstdlib>

// Windows has no gettext, and a WebAssembly build no files of its own: both
// carry the catalogues inside the program.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
#define TAVRIN_EMBEDDED_CATALOGUES 1
#include <optional>
#include <vector>

#include "common/EmbeddedCatalogues.h"
#include "common/MessageCatalogue.h"
#ifdef _WIN32
#include "common/WindowsApi.h"
#endif
#else
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <filesystem>

#include "common/Path.h"
#endif

namespace tavrin {

std::string FormatTextOf(std::string_view pattern, std::span<const std::string> arguments) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const bool placeholder = pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' &&
                             pattern[at + 1] <= '9' && std::size_t(pattern[at + 1] - '1') < arguments.size();
    if (!placeholder) {
      text += pattern[at];
      continue;
    }
    text += arguments[std::size_t(pattern[at + 1] - '1')];
    ++at;
  }
  return text;
}

#ifdef TAVRIN_EMBEDDED_CATALOGUES

namespace {

// The catalogues inside the program, each read once.
struct LoadedCatalogue {
  std::string_view language;
  MessageCatalogue catalogue;
};

const std::vector<LoadedCatalogue>& Catalogues() {
  static const std::vector<LoadedCatalogue> catalogues = [] {
    std::vector<LoadedCatalogue> loaded;
    for (const EmbeddedCatalogue& embedded : EmbeddedCatalogues()) {
      if (auto catalogue = MessageCatalogue::Read(embedded.bytes)) loaded.push_back({embedded.language, *catalogue});
    }
    return loaded;
  }();
  return catalogues;
}

#ifdef _WIN32
// The user's interface language as gettext names languages ("ja_JP").
std::string InterfaceLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return {};
  }
  std::string language;
  for (const wchar_t* c = name; *c != 0; ++c) language += *c == L'-' ? '_' : static_cast<char>(*c & 0x7f);
  return language;
}
#else
// The messages' locale of the environment, as the C library chooses it: the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty. "C" (or
// none) means the untranslated texts, whatever LANGUAGE says, as with gettext.
std::string InterfaceLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return value;
  }
  return "C";
}
#endif

// LANGUAGE is read at every lookup, as gettext reads it; the interface
// language does not change while the program runs.
std::vector<std::string> CurrentLanguages() {
  static const std::string interfaceLanguage = InterfaceLanguage();
#ifndef _WIN32
  if (interfaceLanguage == "C" || interfaceLanguage == "POSIX") return {};
#endif
  const char* variable = std::getenv("LANGUAGE");
  return LanguagesToTry(variable != nullptr ? variable : "", interfaceLanguage);
}

// The first translation of the languages to try, in their order.
template <typename Lookup>
std::optional<std::string> Translated(Lookup lookup) {
  for (const std::string& language : CurrentLanguages()) {
    for (const LoadedCatalogue& loaded : Catalogues()) {
      if (loaded.language != language) continue;
      if (const auto translation = lookup(loaded.catalogue)) return std::string(*translation);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string Tr(const char* text) {
  return Translated([&](const MessageCatalogue& c) { return c.Find(text); }).value_or(text);
}

std::string TrN(const char* one, const char* many, unsigned long n) {
  return Translated([&](const MessageCatalogue& c) { return c.FindPlural(one, n); }).value_or(n == 1 ? one : many);
}

#else

namespace {

// The catalogue's name: share/locale/<lang>/LC_MESSAGES/tavrin.mo.
constexpr const char* kTextDomain = "tavrin";

// Where the compiled catalogues are: share/locale beside the program's folder
// or above it (an installed /usr/bin/tavrin-cli finds /usr/share/locale, a
// program in the build tree the build's share/locale), else the configured
// install prefix's.
std::string LocaleFolder() {
  std::error_code ec;
  const std::filesystem::path program = ProgramFile();
  if (!program.empty()) {
    std::filesystem::path folder = program.parent_path();
    for (int up = 0; up < 3 && folder.has_relative_path(); ++up, folder = folder.parent_path()) {
      const std::filesystem::path candidate = folder.parent_path() / "share" / "locale";
      if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
    }
  }
  return TAVRIN_INSTALL_LOCALEDIR;
}

// The messages' locale of the environment, used by our lookups only: the
// program's own locale is left as it is ("C" in tavrin-cli), so numbers, the
// system's error messages and the log are as they always were. gettext reads
// the calling thread's locale, so each lookup switches to this one and back.
locale_t MessagesLocale() {
  static const locale_t locale = [] {
    bindtextdomain(kTextDomain, LocaleFolder().c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    locale_t fromEnvironment = newlocale(LC_MESSAGES_MASK, "", locale_t{});
    return fromEnvironment != locale_t{} ? fromEnvironment : newlocale(LC_MESSAGES_MASK, "C", locale_t{});
  }();
  return locale;
}

template <typename Lookup>
std::string InMessagesLocale(Lookup lookup) {
  const locale_t previous = uselocale(MessagesLocale());
  std::string text = lookup();
  uselocale(previous);
  return text;
}

}  // namespace

std::string Tr(const char* text) {
  return InMessagesLocale([&] { return std::string(dgettext(kTextDomain, text)); });
}

std::string TrN(const char* one, const char* many, unsigned long n) {
  return InMessagesLocale([&] { return std::string(dngettext(kTextDomain, one, many, n)); });
}

#endif

}  // namespace tavrin
