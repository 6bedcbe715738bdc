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
#include <cstddef>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/Path.h"

namespace tavrin {

namespace {

// Larger requests are split; the callers loop until everything is moved.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

#ifdef _WIN32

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
    errno = ErrnoOfSystemError(::GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), mode | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// The value Windows 10's SDK gives SetFileInformationByHandle's class of a
// rename with flags; mingw-w64 declares it only for a newer _WIN32_WINNT.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames from over to with POSIX semantics: the new file takes the name
// even while readers hold the previous one open (they shared it for
// deletion, as OpenForReading does), and they go on reading the previous
// bytes. A classic rename is refused while any handle is open on the
// target. Then the file's buffers are flushed: on NTFS that commits the
// journal holding the rename, which is what MOVEFILE_WRITE_THROUGH promises.
// Returns the system's error, ERROR_SUCCESS when done.
DWORD RenameWithPosixSemantics(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code absoluteError;
  const std::wstring name = std::filesystem::absolute(to, absoluteError).wstring();
  if (absoluteError) return ERROR_INVALID_NAME;
  const HANDLE file =
      ::CreateFileW(from.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
  const DWORD nameBytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = nameBytes;
  std::copy_n(name.data(), name.size(), rename->FileName);
  const bool renamed =
      ::SetFileInformationByHandle(file, kFileRenameInfoEx, rename, static_cast<DWORD>(buffer.size())) != 0;
  const DWORD error = renamed ? ERROR_SUCCESS : ::GetLastError();
  // The file is in place whatever the flush says; as for the folder's flush
  // after a rename, a failure there is not reported.
  if (renamed) ::FlushFileBuffers(file);
  ::CloseHandle(file);
  return error;
}

// What Windows before 10 (1709), FAT, network shares and Wine 8 answer to a
// rename with POSIX semantics.
bool PosixRenameRefused(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// One attempt: with POSIX semantics, or the classic way where the system
// refuses them.
DWORD ReplaceOnce(const std::filesystem::path& from, const std::filesystem::path& to) {
  const DWORD error = RenameWithPosixSemantics(from, to);
  if (!PosixRenameRefused(error)) return error;
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? ERROR_SUCCESS
                                                                                                     : ::GetLastError();
}

// How long a replace waits for a target that another program holds open
// without sharing it for deletion (or, where the rename has no POSIX
// semantics, that anyone holds open): a reader lets go within moments; a
// program that keeps the file gets the refusal.
constexpr ULONGLONG kHeldTargetWaitMs = 2000;
constexpr DWORD kHeldTargetPauseMs = 50;

// ReplaceOnce, tried again while the target is held, for kHeldTargetWaitMs
// at most; returns the last attempt's error.
DWORD ReplaceWhenLetGo(const std::filesystem::path& from, const std::filesystem::path& to) {
  const ULONGLONG start = ::GetTickCount64();
  for (DWORD pause = 1;; pause = std::min(2 * pause, kHeldTargetPauseMs)) {
    const DWORD error = ReplaceOnce(from, to);
    const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!held || ::GetTickCount64() - start >= kHeldTargetWaitMs) return error;
    ::Sleep(pause);
  }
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
    errno = ErrnoOfSystemError(::GetLastError());
    return -1;
  }
  // A file still marked for deletion is kept: the mark goes first.
  int Close(int fd) override {
    ::AcquireSRWLockExclusive(&lock_);
    const bool marked = deleteOnClose_.erase(fd) > 0;
    ::ReleaseSRWLockExclusive(&lock_);
    if (marked && !SetDeleteOnClose(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), false)) {
      const int reason = ErrnoOfSystemError(::GetLastError());
      ::_close(fd);
      errno = reason;
      return -1;
    }
    return ::_close(fd);
  }
  // Replaces an existing target in one step, the move on disk when it
  // returns, so the folder needs no flush of its own. A target held open by
  // a program that does not share it for deletion is waited for a little.
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const DWORD error = ReplaceWhenLetGo(from, to);
    if (error == ERROR_SUCCESS) return 0;
    errno = ErrnoOfSystemError(error);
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
    // emscripten's file layer has no unnamed files (nor /proc to link one
    // through): there the temporary file is a named one.
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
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
#ifdef POSIX_FADV_DONTNEED
  void ReleaseCachedPages(const std::filesystem::path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
#endif
  // emscripten's C library declares sync_file_range but has none (the base
  // class's does nothing, as where the call is missing).
#if defined(SYNC_FILE_RANGE_WRITE) && !defined(__EMSCRIPTEN__)
  int StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) override {
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > limit || length > limit - offset) {
      errno = EOVERFLOW;
      return -1;
    }
    return ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
#endif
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
#ifdef __EMSCRIPTEN__
    // emscripten makes no hard links (its link() answers EMLINK whatever the
    // files): a missing file is told as the system tells it, any other as on
    // a file system without links (FAT), where the callers copy instead.
    static_cast<void>(path);
    struct stat st {};
    if (::stat(existing.c_str(), &st) == 0) errno = EOPNOTSUPP;
    return -1;
#else
    return ::link(existing.c_str(), path.c_str());
#endif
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

#ifdef _WIN32

int ErrnoOfSystemError(unsigned long error) {
  struct Mapping {
    DWORD error;
    int errnoValue;
  };
  static constexpr Mapping kMappings[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},  // a path no file can have leads to none
      {ERROR_DIRECTORY, ENOTDIR},    // a folder was asked for
      {ERROR_ACCESS_DENIED, EACCES},     {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},    {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_DISK_FULL, ENOSPC},         {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_WRITE_PROTECT, EROFS},      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},    {ERROR_INVALID_FUNCTION, EOPNOTSUPP},  // what FAT answers to a hard link
      {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
  };
  for (const Mapping& mapping : kMappings) {
    if (mapping.error == error) return mapping.errnoValue;
  }
  return EIO;
}

#endif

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
