#include "output/AtomicFile.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "common/Error.h"
#include "common/FileIO.h"

namespace tavrin {
namespace {

// ".<name>.tmp-" plus six random letters or digits, as mkstemp names them;
// the leading dot keeps it out of the way in file listings.
std::filesystem::path TemporaryCandidate(const std::filesystem::path& target, std::mt19937& random) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string name(".");
  name += target.filename().string();
  name += ".tmp-";
  for (int i = 0; i < 6; ++i) name += kAlphabet[pick(random)];
  return target.parent_path() / name;
}

// The few file calls the class needs, one set per platform. Each returns
// what its POSIX namesake returns and leaves the reason in errno.
#ifdef _WIN32

using FileOffset = __int64;

int OpenExclusive(const std::filesystem::path& path) {
  // Binary, so the bytes go out unchanged; not inherited by child processes.
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long long WriteSome(int fd, const std::byte* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30)));
}

bool SeekTo(int fd, FileOffset position) { return ::_lseeki64(fd, position, SEEK_SET) >= 0; }

int SyncFile(int fd) { return ::_commit(fd); }  // FlushFileBuffers on the file's handle

int CloseFile(int fd) { return ::_close(fd); }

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
    default:
      return EIO;
  }
}

// Replaces an existing target in one step; WRITE_THROUGH returns only when
// the move is on disk, so the folder needs no flush of its own.
int ReplaceTarget(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = ErrnoFromSystemError(::GetLastError());
  return -1;
}

void SyncFolder(const std::filesystem::path&) {}

#else

using FileOffset = off_t;

int OpenExclusive(const std::filesystem::path& path) {
  // O_EXCL makes the name ours alone; mode 0666 lets the umask decide, as
  // for any file the user creates.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long long WriteSome(int fd, const std::byte* data, std::size_t size) { return ::write(fd, data, size); }

bool SeekTo(int fd, FileOffset position) { return ::lseek(fd, position, SEEK_SET) >= 0; }

int SyncFile(int fd) { return ::fsync(fd); }

int CloseFile(int fd) { return ::close(fd); }

// rename() replaces an existing target atomically.
int ReplaceTarget(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str());
}

// Makes the rename itself durable; a folder that cannot be synced still has
// the new file, so failures here are not reported.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

#endif

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = TemporaryCandidate(target_, random);
    fd_ = OpenExclusive(candidate);
    if (fd_ >= 0) {
      temporary_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) Fail("create", errno);
  }
  Fail("create", EEXIST);
}

AtomicFile::~AtomicFile() { CloseAndRemove(); }

void AtomicFile::CloseAndRemove() noexcept {
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
  }
}

void AtomicFile::Fail(const char* action, int errnoValue) const {
  throw FileError(std::string("Cannot ") + action + " file \"" + target_.string() + "\". " + SystemReason(errnoValue));
}

void AtomicFile::Write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const long long written = WriteSome(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
    }
    if (written == 0) Fail("write", ENOSPC);
    const auto count = static_cast<std::size_t>(written);
    bytes = bytes.subspan(count);
    position_ += count;
  }
}

void AtomicFile::Seek(std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(std::numeric_limits<FileOffset>::max())) Fail("write", EOVERFLOW);
  if (!SeekTo(fd_, static_cast<FileOffset>(position))) Fail("write", errno);
  position_ = position;
}

void AtomicFile::Commit() {
  try {
    FlushAndReplace();
  } catch (...) {
    CloseAndRemove();
    throw;
  }
}

void AtomicFile::FlushAndReplace() {
  if (SyncFile(fd_) != 0) Fail("write", errno);
  const int fd = std::exchange(fd_, -1);
  if (CloseFile(fd) != 0) Fail("write", errno);
  if (ReplaceTarget(temporary_, target_) != 0) Fail("replace", errno);
  temporary_.clear();
  SyncFolder(target_.parent_path());
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace tavrin
