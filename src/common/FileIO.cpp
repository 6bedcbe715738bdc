#include "common/FileIO.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrin {
namespace {

// The few file calls the readers need, one set per platform. Each returns
// what its POSIX namesake returns and leaves the reason in errno.
#ifdef _WIN32

using FileStatus = struct _stat64;

int StatPath(const std::filesystem::path& path, FileStatus& status) { return ::_wstat64(path.c_str(), &status); }
int OpenForReading(const std::filesystem::path& path) {
  return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int StatOpen(int fd, FileStatus& status) { return ::_fstat64(fd, &status); }
bool IsRegular(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
long long ReadSome(int fd, std::byte* into, std::size_t count) {
  return ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(count, std::size_t{1} << 30)));
}
void CloseFile(int fd) { ::_close(fd); }

#else

using FileStatus = struct stat;

int StatPath(const std::filesystem::path& path, FileStatus& status) { return ::stat(path.c_str(), &status); }
// O_NONBLOCK: should the file turn into a FIFO between the check and the
// open, the open still returns at once; a regular file ignores the flag.
int OpenForReading(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int StatOpen(int fd, FileStatus& status) { return ::fstat(fd, &status); }
bool IsRegular(const FileStatus& status) { return S_ISREG(status.st_mode); }
long long ReadSome(int fd, std::byte* into, std::size_t count) { return ::read(fd, into, count); }
void CloseFile(int fd) { ::close(fd); }

#endif

bool IsFolder(const FileStatus& status) {
#ifdef _WIN32
  return (status.st_mode & _S_IFMT) == _S_IFDIR;
#else
  return S_ISDIR(status.st_mode);
#endif
}

// A folder is no file at all, as a missing one (FileError); a FIFO, device or
// socket is a file the readers refuse (InputFileError).
[[noreturn]] void ThrowNotRegular(const std::filesystem::path& path, const FileStatus& status) {
  const std::string message = path.string() + ": not a regular file";
  if (IsFolder(status)) throw FileError(message);
  throw InputFileError(message);
}

}  // namespace

std::byte* ReadBuffer::Reserve(std::size_t extra) {
  if (capacity_ - size_ < extra) {
    const std::size_t capacity = std::max(size_ + extra, capacity_ + capacity_ / 2);
    std::unique_ptr<std::byte[]> grown(new std::byte[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  // Checked before the open, so a device is never opened and nothing waits
  // for a writer; checked again on the open file, which is what is read.
  FileStatus status{};
  if (StatPath(path, status) != 0) throw FileError(CannotOpenMessage(path, errno));
  if (!IsRegular(status)) ThrowNotRegular(path, status);
  fd_ = OpenForReading(path);
  if (fd_ < 0) throw FileError(CannotOpenMessage(path, errno));
  if (StatOpen(fd_, status) != 0) {
    const int reason = errno;
    CloseFile(fd_);
    throw FileError(CannotOpenMessage(path, reason));
  }
  if (!IsRegular(status)) {
    CloseFile(fd_);
    ThrowNotRegular(path, status);
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() { CloseFile(fd_); }

std::size_t InputFile::ReadInto(ReadBuffer& buffer, std::size_t count) {
  std::byte* into = buffer.Reserve(count);
  std::size_t got = 0;
  while (got < count) {
    const long long now = ReadSome(fd_, into + got, count - got);
    if (now < 0) {
      if (errno == EINTR) continue;
      throw FileError("Cannot read file \"" + path_.string() + "\". " + SystemReason(errno));
    }
    if (now == 0) break;  // the end of the file
    got += static_cast<std::size_t>(now);
  }
  buffer.Append(got);
  return got;
}

void ReadWholeFile(const std::filesystem::path& path, ReadBuffer& buffer, std::uint64_t limit) {
  InputFile file(path);
  if (file.Size() > limit) {
    throw InputFileError(path.string() + ": file is larger than " + std::to_string(limit) + " bytes");
  }
  buffer.Clear();
  // One byte more than the limit shows a file that grew past it since fstat.
  const std::uint64_t want = std::min(limit, file.Size()) + (limit > file.Size() ? 1 : 0);
  file.ReadInto(buffer, static_cast<std::size_t>(want));
  if (buffer.Size() > limit) {
    throw InputFileError(path.string() + ": file is larger than " + std::to_string(limit) + " bytes");
  }
}

std::vector<std::byte> ReadWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
  ReadBuffer buffer;
  ReadWholeFile(path, buffer, limit);
  const auto bytes = buffer.Bytes();
  return {bytes.begin(), bytes.end()};
}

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

}  // namespace tavrin
