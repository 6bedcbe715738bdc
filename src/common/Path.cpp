#include "common/Path.h"

#include <algorithm>

#include "common/Text.h"

namespace tavrin {

#ifdef _WIN32

std::filesystem::path NativePath(std::string_view utf8) { return std::filesystem::path(WideFromUtf8(utf8)); }

std::string PathUtf8(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

#else

std::filesystem::path NativePath(std::string_view utf8) {
  std::string native(utf8);
  std::replace(native.begin(), native.end(), '\\', '/');
  return std::filesystem::path(std::move(native));
}

std::string PathUtf8(const std::filesystem::path& path) { return path.native(); }

#endif

}  // namespace tavrin
