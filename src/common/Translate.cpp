#include "common/Translate.h"

namespace tavrin {

std::string Tr(const char* text) { return text; }

std::string TrN(const char* singular, const char* plural, unsigned long n) { return n == 1 ? singular : plural; }

namespace detail {

std::string Substitute(std::string_view pattern, const std::vector<std::string>& args) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
                             pattern[i + 1] <= '9' && static_cast<std::size_t>(pattern[i + 1] - '1') < args.size();
    if (placeholder) {
      text += args[static_cast<std::size_t>(pattern[i + 1] - '1')];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

}  // namespace detail
}  // namespace tavrin
