#include "common/Path.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "common/Text.h"
#include "common/WindowsApi.h"

namespace tavrin {

#ifdef _WIN32

std::filesystem::path NativePath(std::string_view utf8) { return std::filesystem::path(WideFromUtf8(utf8)); }

std::string PathUtf8(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

std::filesystem::path ProgramFile() {
  // The name is cut to the buffer without an error code on old systems, so
  // the buffer grows until the name fits with room to spare.
  for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
    std::wstring name(size, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), size);
    if (length == 0) return {};
    if (length < size - 1) return std::filesystem::path(name.substr(0, length));
  }
  return {};
}

#else

std::filesystem::path NativePath(std::string_view utf8) {
  std::string native(utf8);
  std::replace(native.begin(), native.end(), '\\', '/');
  return std::filesystem::path(std::move(native));
}

std::string PathUtf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path ProgramFile() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program;
}

#endif

}  // namespace tavrin
