#include "common/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/Error.h"

namespace tavrin {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wideMode;
  for (const char* c = mode; *c != '\0'; ++c) wideMode += static_cast<wchar_t>(*c);
  return ::_wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::string SystemReason(int errnoValue) { return std::strerror(errnoValue); }

std::string CannotOpenMessage(const std::filesystem::path& path, int errnoValue) {
  return "Cannot open file \"" + path.string() + "\". " + SystemReason(errnoValue);
}

std::vector<std::byte> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw FileError(CannotOpenMessage(path, EISDIR));

  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), &std::fclose);
  if (!file) throw FileError(CannotOpenMessage(path, errno != 0 ? errno : ENOENT));

  std::vector<std::byte> bytes;
  std::byte chunk[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) {
    throw FileError("Cannot read file \"" + path.string() + "\". " + SystemReason(errno != 0 ? errno : EIO));
  }
  return bytes;
}

}  // namespace tavrin
