/*
 * Parses a compiled gettext catalogue into a map, answers lookups from it, and works out which
 * languages to try. Read first settles the byte order from the magic number, then takes both
 * string tables through bounds-checked reads, giving up on the whole catalogue at the first string
 * outside the bytes. The header entry supplies the plural rule and is then dropped. Lookups return
 * views into the stored translations, so a result must not outlive its catalogue.
 */
#include "common/MessageCatalogue.h"

#include <algorithm>
#include <cstdint>

namespace tavrin {
namespace {

constexpr std::uint32_t kMoMagic = 0x950412de;
constexpr std::size_t kMoHeaderWords = 7;

// The .mo file's 32-bit words in the byte order its magic number shows.
class MoWords {
 public:
  explicit MoWords(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> At(std::size_t offset) const {
    // The first test keeps the subtraction from wrapping; adding 4 to offset instead could
    // overflow.
    if (offset > bytes_.size() || bytes_.size() - offset < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // Bytes are taken most significant first: 3, 2, 1, 0 for a little-endian file, 0, 1, 2, 3
      // once swapped_ is set.
      const auto byte = std::to_integer<std::uint32_t>(bytes_[offset + (swapped_ ? i : 3 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

  // Must run before any other read, since it leaves swapped_ set for all of them.
  bool ReadMagic() {
    if (At(0) == kMoMagic) return true;
    swapped_ = true;
    return At(0) == kMoMagic;
  }

  // The string of table entry index (length, offset), if it lies inside the bytes.
  std::optional<std::string_view> StringAt(std::uint32_t table, std::uint32_t index) const {
    // Widened before the arithmetic, so that a large index times 8 does not wrap at 32 bits.
    const std::size_t entry = std::size_t{table} + std::size_t{index} * 8;
    const auto length = At(entry);
    const auto offset = At(entry + 4);
    if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + *offset, *length);
  }

 private:
  std::span<const std::byte> bytes_;
  bool swapped_ = false;  // little-endian reading by default
};

// The value of the header's "Plural-Forms:" line.
std::optional<std::string_view> PluralFormsLine(std::string_view header) {
  constexpr std::string_view kKey = "Plural-Forms:";
  std::size_t at = 0;
  while (at < header.size()) {
    // A last line without a newline ends at the header's end; at then passes the size and the loop
    // stops.
    const std::size_t end = std::min(header.find('\n', at), header.size());
    const std::string_view line = header.substr(at, end - at);
    if (line.starts_with(kKey)) return line.substr(kKey.size());
    at = end + 1;
  }
  return std::nullopt;
}

// Form number index of NUL-joined forms, or nothing where there are fewer.
std::optional<std::string_view> FormAt(std::string_view forms, unsigned long index) {
  // For "a\0b\0c" and index 1, "a" and its NUL are cut off and "b" is returned; index 3 finds no
  // third NUL and gives nothing.
  for (unsigned long i = 0; i < index; ++i) {
    const std::size_t end = forms.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    forms.remove_prefix(end + 1);
  }
  return forms.substr(0, forms.find('\0'));
}

}  // namespace

std::optional<MessageCatalogue> MessageCatalogue::Read(std::span<const std::byte> bytes) {
  MoWords words(bytes);
  if (!words.ReadMagic()) return std::nullopt;
  const auto count = words.At(8);
  const auto originals = words.At(12);
  const auto translations = words.At(16);
  if (bytes.size() < kMoHeaderWords * 4 || !count || !originals || !translations) return std::nullopt;

  std::map<std::string, std::string, std::less<>> entries;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto original = words.StringAt(*originals, i);
    const auto translation = words.StringAt(*translations, i);
    if (!original || !translation) return std::nullopt;
    // Keyed by the singular alone, while the translation keeps all its forms. Of two equal keys
    // the first stays.
    entries.emplace(original->substr(0, original->find('\0')), *translation);
  }
  std::optional<PluralForms> plural;
  if (const auto header = entries.find(""); header != entries.end()) {
    // The line is a view into the header entry, so it is parsed before that entry is erased.
    if (const auto line = PluralFormsLine(header->second)) plural = PluralForms::Parse(*line);
    entries.erase(header);
  }
  MessageCatalogue catalogue(plural.value_or(PluralForms::Germanic()));
  catalogue.entries_ = std::move(entries);
  return catalogue;
}

std::optional<std::string_view> MessageCatalogue::Find(std::string_view text) const {
  const auto entry = entries_.find(text);
  if (entry == entries_.end()) return std::nullopt;
  return FormAt(entry->second, 0);
}

std::optional<std::string_view> MessageCatalogue::FindPlural(std::string_view one, unsigned long n) const {
  const auto entry = entries_.find(one);
  if (entry == entries_.end()) return std::nullopt;
  // Gives nothing when the rule picks a form the translation lacks.
  return FormAt(entry->second, plural_.FormFor(n));
}

// For "pt_BR.UTF-8:pt:C:de" the result is "pt_BR.UTF-8", "pt_BR", "pt": the second "pt" is a
// duplicate, and "C" stops the list before "de".
std::vector<std::string> LanguagesToTry(std::string_view languageVariable, std::string_view systemLanguage) {
  std::vector<std::string> languages;
  auto add = [&languages](std::string_view name) {
    if (!name.empty() && std::find(languages.begin(), languages.end(), name) == languages.end()) {
      languages.emplace_back(name);
    }
  };
  std::string_view list = languageVariable.empty() ? systemLanguage : languageVariable;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view name = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (name == "C" || name == "POSIX") break;
    add(name);
    const std::string_view withoutCodeset = name.substr(0, name.find_first_of(".@"));
    add(withoutCodeset);
    add(withoutCodeset.substr(0, withoutCodeset.find('_')));
  }
  return languages;
}

}  // namespace tavrin
