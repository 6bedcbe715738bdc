/*
 * Reads files through an open descriptor, in sequence, at a position or as a mapping, and writes
 * whole files through a C stream. InputFile accepts regular files only and notes size and identity
 * when it opens; the mapping relies on that size, and IdentityOfRead compares against that
 * identity. ReadInto goes on from the descriptor's current position, which ReadAt moves. Failures
 * become exceptions whose messages are built from one table of translatable sentences.
 */
#include "common/FileIO.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Path.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

// A folder is no file at all, as a missing one (FileError); a FIFO, device or
// socket is a file the readers refuse (InputFileError).
[[noreturn]] void ThrowNotRegular(const std::filesystem::path& path, const FileStatus& status) {
  const std::string message = FormatText(Tr("%1: not a regular file"), PathUtf8(path));
  if (status.folder) throw FileError(message);
  throw InputFileError(message);
}

[[noreturn]] void ThrowCannotRead(const std::filesystem::path& path, const std::string& reason) {
  throw FileError(FileErrorMessage(FileOperation::Read, path, reason));
}

// One whole sentence per operation, so that each reads naturally once
// translated.
struct FailedOperation {
  FileOperation operation;
  const char* pattern;
};
constexpr FailedOperation kFailedOperations[] = {
    {FileOperation::Open, TrNoop("Cannot open file \"%1\". %2")},
    {FileOperation::Read, TrNoop("Cannot read file \"%1\". %2")},
    {FileOperation::Create, TrNoop("Cannot create file \"%1\". %2")},
    {FileOperation::Write, TrNoop("Cannot write file \"%1\". %2")},
    {FileOperation::Flush, TrNoop("Cannot flush file \"%1\". %2")},
    {FileOperation::Close, TrNoop("Cannot close file \"%1\". %2")},
    {FileOperation::Replace, TrNoop("Cannot replace file \"%1\". %2")},
    {FileOperation::Remove, TrNoop("Cannot remove file \"%1\". %2")},
};

// The table is indexed by the operation: every one in its place.
constexpr bool EveryOperationInItsPlace() {
  for (std::size_t i = 0; i < std::size(kFailedOperations); ++i) {
    if (static_cast<std::size_t>(kFailedOperations[i].operation) != i) return false;
  }
  // Remove has to stay the last enumerator: its value 7 is what makes the table need 8 rows, and a
  // new operation goes before it with a row in the same place.
  return std::size(kFailedOperations) == static_cast<std::size_t>(FileOperation::Remove) + 1;
}
static_assert(EveryOperationInItsPlace());

}  // namespace

// Returns where the next extra bytes may be written, without counting them: Append does that
// afterwards. Growing moves the data, so pointers and spans taken earlier no longer hold.
std::byte* ReadBuffer::Reserve(std::size_t extra) {
  if (capacity_ - size_ < extra) {
    // Grows by at least half, so that many small reads do not copy the data each time: with 4096
    // bytes of capacity, 4000 used and 200 wanted, the new capacity is 6144, not 4200.
    const std::size_t capacity = std::max(size_ + extra, capacity_ + capacity_ / 2);
    PageAlignedBytes grown = AllocatePageAlignedBytes(capacity);
    // An empty buffer has nothing to copy, and memcpy must not get a null pointer even for zero
    // bytes.
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

InputFile::InputFile(const std::filesystem::path& path) : files_(Files()), path_(path) {
  // Checked before the open, so a device is never opened and nothing waits
  // for a writer; checked again on the open file, which is what is read.
  FileStatus status;
  if (files_.PathStatus(path, status) != 0) throw FileError(CannotOpenMessage(path, errno));
  if (!status.regular) ThrowNotRegular(path, status);
  fd_ = files_.OpenForReading(path);
  if (fd_ < 0) throw FileError(CannotOpenMessage(path, errno));
  if (files_.Status(fd_, status) != 0) {
    // Kept before Close, which may change errno.
    const int reason = errno;
    files_.Close(fd_);
    throw FileError(CannotOpenMessage(path, reason));
  }
  if (!status.regular) {
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // on each failing path after the open.
    files_.Close(fd_);
    ThrowNotRegular(path, status);
  }
  size_ = status.size;
  opened_ = IdentifyOpenFile(fd_);
}

// Gives the file's identity only if it is the same now as at the open; a change in between gives
// nullopt, as does a file that could not be identified.
std::optional<FileIdentity> InputFile::IdentityOfRead() const {
  const std::optional<FileIdentity> now = IdentifyOpenFile(fd_);
  if (now != opened_) return std::nullopt;
  return now;
}

// Nothing was written, so a failing close loses nothing.
InputFile::~InputFile() {
#ifndef _WIN32
  // Needs the same length as the mmap, so size_ must not change after the constructor.
  if (mapped_ != nullptr) ::munmap(mapped_, static_cast<std::size_t>(size_));
#endif
  files_.Close(fd_);
}

// Maps the file on the first call and returns the same bytes on later ones, valid as long as this
// InputFile lives. An empty span means an empty file, a mapping that failed, or Windows, where
// nothing is mapped; the caller then has to read instead.
std::span<const std::byte> InputFile::Mapped() {
#ifndef _WIN32
  // mmap refuses a length of zero, so an empty file is never tried.
  if (mapped_ == nullptr && size_ > 0) {
    void* at = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
    if (at != MAP_FAILED) mapped_ = at;
  }
#endif
  if (mapped_ == nullptr) return {};
  return {static_cast<const std::byte*>(mapped_), static_cast<std::size_t>(size_)};
}

// Adds up to count bytes to the buffer; a result below count means the file ended.
std::size_t InputFile::ReadInto(ReadBuffer& buffer, std::size_t count) {
  std::byte* into = buffer.Reserve(count);
  std::size_t got = 0;
  while (got < count) {
    const long long now = files_.Read(fd_, into + got, count - got);
    if (now < 0) {
      // A signal interrupted the call before it read anything, so the same read is tried again.
      if (errno == EINTR) continue;
      ThrowCannotRead(path_, SystemReason(errno));
    }
    if (now == 0) break;  // the end of the file
    got += static_cast<std::size_t>(now);
  }
  // Counted only once the loop is done: if a read throws, the buffer keeps its old size and the
  // partial bytes stay uncounted.
  buffer.Append(got);
  return got;
}

void InputFile::ReadAt(std::uint64_t at, std::span<std::byte> out) {
  if (files_.Seek(fd_, at) != 0) ThrowCannotRead(path_, SystemReason(errno));
  std::size_t got = 0;
  while (got < out.size()) {
    const long long now = files_.Read(fd_, out.data() + got, out.size() - got);
    if (now < 0) {
      if (errno == EINTR) continue;
      ThrowCannotRead(path_, SystemReason(errno));
    }
    // The caller asked for exactly out.size() bytes, so the end of the file is an error here,
    // unlike in ReadInto.
    if (now == 0) ThrowCannotRead(path_, Tr("The file became shorter while reading."));
    got += static_cast<std::size_t>(now);
  }
}

void ReadWholeFile(const std::filesystem::path& path, ReadBuffer& buffer, std::uint64_t limit,
                   std::optional<FileIdentity>* identityOfRead) {
  InputFile file(path);
  // Checked before any memory is reserved for the contents.
  if (file.Size() > limit) {
    throw InputFileError(FileTooLargeMessage(PathUtf8(path), limit));
  }
  buffer.Clear();
  // One byte more than the limit shows a file that grew past it since fstat.
  const std::uint64_t want = std::min(limit, file.Size()) + (limit > file.Size() ? 1 : 0);
  file.ReadInto(buffer, static_cast<std::size_t>(want));
  if (buffer.Size() > limit) {
    throw InputFileError(FileTooLargeMessage(PathUtf8(path), limit));
  }
  // Taken after the read, so that a change made to the file during it shows as nullopt.
  if (identityOfRead != nullptr) *identityOfRead = file.IdentityOfRead();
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
  // Widening char by char is enough because fopen modes are plain ASCII.
  for (const char* c = mode; *c != '\0'; ++c) wideMode += static_cast<wchar_t>(*c);
  return ::_wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

void WriteWholeFile(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  // Cleared so that a failure which sets no errno does not report the reason of an earlier one.
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "wb"), &std::fclose);
  if (!file) throw FileError(FileErrorMessage(FileOperation::Create, path, SystemReason(errno)));
  // fwrite may only fill the stream's buffer; flushing here brings out an error such as a full
  // disk while it can still be thrown, since the result of the fclose in the deleter is ignored.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0) {
    throw FileError(FileErrorMessage(FileOperation::Write, path, SystemReason(errno)));
  }
}

std::string FileTooLargeMessage(const std::string& name, std::uint64_t limit) {
  return FormatText(Tr("%1: file is larger than %2 bytes"), name, limit);
}

std::string SystemReason(int errnoValue) { return std::strerror(errnoValue); }

std::string FileErrorMessage(FileOperation operation, const std::filesystem::path& path, const std::string& reason) {
  // The operation's value is the row: Read is 1 and gives "Cannot read file", with the path as %1
  // and the reason as %2.
  return FormatText(Tr(kFailedOperations[static_cast<std::size_t>(operation)].pattern), PathUtf8(path), reason);
}

std::string CannotOpenMessage(const std::filesystem::path& path, int errnoValue) {
  return FileErrorMessage(FileOperation::Open, path, SystemReason(errnoValue));
}

}  // namespace tavrin
