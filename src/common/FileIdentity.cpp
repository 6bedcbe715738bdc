/*
 * Turns what the system reports about a file into one comparable identity, from a path or from an
 * open descriptor. Each platform has a single helper that builds the identity, and both entry
 * points go through it, so identities taken either way can be compared. A failed system call gives
 * nullopt instead of an error. The recency check works on a finished identity and the system
 * clock, with no further look at the file.
 */
#include "common/FileIdentity.h"

#ifdef _WIN32
#include <io.h>

#include "common/WindowsApi.h"
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>

namespace tavrin {
namespace {

// Wider than the coarsest modification time kept (FAT's two seconds).
constexpr std::chrono::nanoseconds kTimeGranularity = std::chrono::seconds(3);

}  // namespace

bool FileIdentity::SameFileAndContentTimes(const FileIdentity& other) const {
  return device == other.device && file == other.file && size == other.size && modifiedNs == other.modifiedNs;
}

#ifdef _WIN32

namespace {

// FILETIME and LARGE_INTEGER times count 100 ns from 1601; 11644473600 s lie
// between 1601 and 1970. A time of 0 (none kept) stays 0.
std::int64_t NanosecondsSince1970(std::int64_t ticks) {
  // 116444736010000000 ticks are 10000000 past 1970, which gives 1000000000 ns, one second.
  return ticks == 0 ? 0 : (ticks - std::int64_t{116444736000000000}) * 100;
}

// Leaves the handle open: closing it is up to whoever opened it.
std::optional<FileIdentity> IdentifyHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) return std::nullopt;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  // ChangeTime, which no user tool sets, is only in the basic information.
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0) return std::nullopt;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined; high
  // 1 and low 5 give 4294967301.
  const auto wide = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
  return FileIdentity{info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
                      wide(info.nFileSizeHigh, info.nFileSizeLow),
                      NanosecondsSince1970(static_cast<std::int64_t>(
                          wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))),
                      NanosecondsSince1970(basic.ChangeTime.QuadPart)};
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  // Opened for its attributes only and shared every way, so that no writer,
  // renamer or remover of the file is kept waiting.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = IdentifyHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

std::optional<FileIdentity> IdentifyOpenFile(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  // The handle still belongs to fd, so it is not closed here.
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return IdentifyHandle(handle);
}

#else

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  // Widened before multiplying: with a 32-bit time_t, even 3 s would overflow in nanoseconds.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::optional<FileIdentity> IdentityOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

std::optional<FileIdentity> IdentifyOpenFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

#endif

bool IsRecentIdentity(const FileIdentity& identity) {
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  // The later time decides, so a modification time set back does not hide a fresh change, and a
  // change time of 0 leaves the modification time to decide. A change 2 s ago is recent, one 4 s
  // ago is not; a time ahead of the clock counts as recent.
  return std::max(identity.modifiedNs, identity.changedNs) > (now - kTimeGranularity).count();
}

}  // namespace tavrin
