#include "common/FileSystem.h"

#include "common/WindowsApi.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

namespace tavrin {

namespace {

// Larger requests are split; the callers loop until everything is moved.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

#ifdef _WIN32

int ErrnoFromSystemError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_FUNCTION:  // what FAT answers to a hard link
    case ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;
    default:
      return EIO;
  }
}

FileStatus StatusOf(const struct _stat64& st) {
  return {(st.st_mode & _S_IFMT) == _S_IFREG, (st.st_mode & _S_IFMT) == _S_IFDIR,
          static_cast<std::uint64_t>(st.st_size)};
}

// Opens path with CreateFileW and gives a binary C runtime descriptor of the
// handle (not inherited: no security attributes); -1 with errno set when
// either step fails.
int OpenHandle(const std::filesystem::path& path, DWORD access, DWORD sharing, DWORD disposition, int mode) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), access, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoFromSystemError(::GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), mode | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

class SystemFileSystem final : public FileSystem {
 public:
  // Shared every way, as a reader on Linux is: a program that saves, renames
  // or removes the file meanwhile (the converter renaming a new splash.ani
  // over the one the player is reading) is never refused because of us.
  int OpenForReading(const std::filesystem::path& path) override {
    return OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                      _O_RDONLY);
  }
  int PathStatus(const std::filesystem::path& path, FileStatus& status) override {
    struct _stat64 st {};
    if (::_wstat64(path.c_str(), &st) != 0) return -1;
    status = StatusOf(st);
    return 0;
  }
  int Status(int fd, FileStatus& status) override {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) return -1;
    status = StatusOf(st);
    return 0;
  }
  long long Read(int fd, std::byte* data, std::size_t size) override {
    return ::_read(fd, data, static_cast<unsigned>(std::min(size, kMaxTransfer)));
  }
  // Windows has no unnamed files; the named temporary is the fallback.
  int CreateUnnamed(const std::filesystem::path&) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  // The new file is marked for deletion until Close: should the process be
  // killed, the system closes the handle and the file goes with it. Shared
  // for deletion, so the signal handler can remove it while it is open.
  int CreateNew(const std::filesystem::path& path) override {
    // Binary, so the bytes go out unchanged; the handle is not inherited.
    const int fd = OpenHandle(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              CREATE_NEW, _O_WRONLY);
    if (fd < 0) return -1;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (SetDeleteOnClose(handle, true)) {
      ::AcquireSRWLockExclusive(&lock_);
      deleteOnClose_.insert(fd);
      ::ReleaseSRWLockExclusive(&lock_);
    }
    return fd;
  }
  long long Write(int fd, const std::byte* data, std::size_t size) override {
    return ::_write(fd, data, static_cast<unsigned>(std::min(size, kMaxTransfer)));
  }
  int Seek(int fd, std::uint64_t position) override {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
      errno = EOVERFLOW;
      return -1;
    }
    return ::_lseeki64(fd, static_cast<__int64>(position), SEEK_SET) < 0 ? -1 : 0;
  }
  int Sync(int fd) override { return ::_commit(fd); }  // FlushFileBuffers on the file's handle
  int Link(int, const std::filesystem::path&) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  int LinkExisting(const std::filesystem::path& existing, const std::filesystem::path& path) override {
    if (::CreateHardLinkW(path.c_str(), existing.c_str(), nullptr)) return 0;
    errno = ErrnoFromSystemError(::GetLastError());
    return -1;
  }
  // A file still marked for deletion is kept: the mark goes first.
  int Close(int fd) override {
    ::AcquireSRWLockExclusive(&lock_);
    const bool marked = deleteOnClose_.erase(fd) > 0;
    ::ReleaseSRWLockExclusive(&lock_);
    if (marked && !SetDeleteOnClose(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), false)) {
      const int reason = ErrnoFromSystemError(::GetLastError());
      ::_close(fd);
      errno = reason;
      return -1;
    }
    return ::_close(fd);
  }
  // Replaces an existing target in one step; WRITE_THROUGH returns only when
  // the move is on disk, so the folder needs no flush of its own.
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = ErrnoFromSystemError(::GetLastError());
    return -1;
  }
  int Remove(const std::filesystem::path& path) override { return ::_wremove(path.c_str()); }
  int SyncFolder(const std::filesystem::path&) override { return 0; }
  // Named temporaries are marked for deletion until their close, just
  // before their rename: a kill leaves one only in that window of a few
  // calls. The folders are not locked or swept.
  int OpenFolder(const std::filesystem::path&) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  int LockFolder(int, bool) override {
    errno = EOPNOTSUPP;
    return -1;
  }

 private:
  static bool SetDeleteOnClose(HANDLE handle, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  }

  SRWLOCK lock_ = SRWLOCK_INIT;  // the C++ library's mutex needs the POSIX thread model
  std::set<int> deleteOnClose_;  // descriptors of new files still marked for deletion
};

#else

FileStatus StatusOf(const struct stat& st) {
  return {S_ISREG(st.st_mode), S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

// The folder part of a bare file name is empty: the current folder.
std::filesystem::path FolderOrCurrent(const std::filesystem::path& folder) { return folder.empty() ? "." : folder; }

class SystemFileSystem final : public FileSystem {
 public:
  int OpenForReading(const std::filesystem::path& path) override {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; reads of a
    // regular file are not affected by it.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  int PathStatus(const std::filesystem::path& path, FileStatus& status) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    status = StatusOf(st);
    return 0;
  }
  int Status(int fd, FileStatus& status) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    status = StatusOf(st);
    return 0;
  }
  long long Read(int fd, std::byte* data, std::size_t size) override {
    return ::read(fd, data, std::min(size, kMaxTransfer));
  }
  int CreateUnnamed([[maybe_unused]] const std::filesystem::path& target) override {
#ifdef O_TMPFILE
    // Mode 0666 lets the umask decide, as for any file the user creates.
    const int fd = ::open(FolderOrCurrent(target.parent_path()).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Kernels or file systems without unnamed files refuse in one of these ways.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL || errno == ENOTSUP)) errno = EOPNOTSUPP;
    return fd;
#else
    errno = EOPNOTSUPP;
    return -1;
#endif
  }
  int CreateNew(const std::filesystem::path& path) override {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  long long Write(int fd, const std::byte* data, std::size_t size) override {
    return ::write(fd, data, std::min(size, kMaxTransfer));
  }
  int Seek(int fd, std::uint64_t position) override {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      errno = EOVERFLOW;
      return -1;
    }
    return ::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0 ? -1 : 0;
  }
  int Sync(int fd) override { return ::fsync(fd); }
  int Link(int fd, const std::filesystem::path& path) override {
    // Through /proc, which needs no privilege; AT_EMPTY_PATH where /proc is
    // not mounted (it needs CAP_DAC_READ_SEARCH).
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int reason = errno;
#ifdef AT_EMPTY_PATH
    if (reason == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
      if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    }
#endif
    errno = reason;
    return -1;
  }
  int LinkExisting(const std::filesystem::path& existing, const std::filesystem::path& path) override {
    return ::link(existing.c_str(), path.c_str());
  }
  int Close(int fd) override { return ::close(fd); }
  // rename() replaces an existing target atomically.
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return std::rename(from.c_str(), to.c_str());
  }
  int Remove(const std::filesystem::path& path) override { return ::unlink(path.c_str()); }
  int SyncFolder(const std::filesystem::path& folder) override {
    const int fd = ::open(FolderOrCurrent(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::fsync(fd);
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return result;
  }
  int OpenFolder(const std::filesystem::path& folder) override {
    return ::open(FolderOrCurrent(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  int LockFolder(int fd, bool exclusive) override { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }
};

#endif

std::atomic<FileSystem*> inUse{nullptr};

}  // namespace

FileSystem& SystemFiles() {
  static SystemFileSystem files;
  return files;
}

FileSystem& Files() {
  FileSystem* replaced = inUse.load(std::memory_order_acquire);
  return replaced != nullptr ? *replaced : SystemFiles();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement)
    : previous_(inUse.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() { inUse.store(previous_, std::memory_order_release); }

}  // namespace tavrin
