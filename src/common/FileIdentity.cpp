#include "common/FileIdentity.h"

#ifdef _WIN32
#include "common/WindowsApi.h"
#else
#include <sys/stat.h>
#endif

#include <chrono>

namespace tavrin {
namespace {

// Wider than the coarsest modification time kept (FAT's two seconds).
constexpr std::chrono::nanoseconds kTimeGranularity = std::chrono::seconds(3);

}  // namespace

#ifdef _WIN32

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  // Opened for its attributes only and shared every way, so that no writer,
  // renamer or remover of the file is kept waiting.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  // FILETIME counts 100 ns from 1601; 11644473600 s lie between 1601 and 1970.
  const std::int64_t ticks = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                                       info.ftLastWriteTime.dwLowDateTime) -
                             std::int64_t{116444736000000000};
  return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, ticks * 100};
}

#else

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

#endif

bool IsRecentIdentity(const FileIdentity& identity) {
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return identity.modifiedNs > (now - kTimeGranularity).count();
}

}  // namespace tavrin
