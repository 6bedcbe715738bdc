#pragma once
// Every input file of the system (frames, the settings file, an animation read
// back) is read here, and only here, through the file layer (FileSystem.h):
//   - it must be a regular file: a FIFO, device, socket or folder is refused
//     before anything could wait on it ("<path>: not a regular file");
//   - its size comes from one fstat, and the bytes from as few large reads as
//     the caller asks for, into a buffer the caller keeps and reuses;
//   - every read has a bound the caller gives, so a file linked to an endless
//     device or a huge file is never read whole.
// A failure names the path and gives the system's reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/FileIdentity.h"
#include "common/FileSystem.h"
#include "common/PageAligned.h"

namespace tavrin {

// A file the readers refuse outright: not a regular file, or larger than its
// reader allows. Unlike FileError (the file is missing or unreadable), this is
// never taken as an absent file.
class InputFileError : public Error {
 public:
  using Error::Error;
};

// Bytes read from a file: grows as needed and keeps its storage from one file
// to the next; new storage is not zero-filled, since reads overwrite it, and
// starts on a page boundary (PageAligned.h), where the system's reads into it
// are fastest.
class ReadBuffer {
 public:
  std::span<const std::byte> Bytes() const { return {data_.get(), size_}; }
  std::size_t Size() const { return size_; }
  void Clear() { size_ = 0; }
  // Room for `extra` bytes after the current ones (uninitialised); Append
  // then counts the ones that were filled.
  std::byte* Reserve(std::size_t extra);
  void Append(std::size_t filled) { size_ += filled; }

 private:
  PageAlignedBytes data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// An input file open for reading, known to be a regular file.
class InputFile {
 public:
  // Checks the path before opening it, opens it without waiting (O_NONBLOCK)
  // and checks the opened file again. Throws FileError ("Cannot open file
  // "<path>". <reason>"; for a folder "<path>: not a regular file") or
  // InputFileError ("<path>: not a regular file": a FIFO, device or socket).
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The size fstat gave when the file was opened.
  std::uint64_t Size() const { return size_; }

  // The identity of what was read (FileIdentity.h): the open file's, taken
  // now, once the bytes are read; nullopt when it is not the one the file
  // had when opened (a write meanwhile may have mixed old and new bytes), or
  // the system cannot tell it.
  std::optional<FileIdentity> IdentityOfRead() const;

  // Appends up to count bytes from the current position to buffer, in as few
  // system calls as the system allows; fewer only at the end of the file.
  // Returns how many were appended. Throws FileError ("Cannot read file ...").
  std::size_t ReadInto(ReadBuffer& buffer, std::size_t count);

  // The whole file as it was opened, mapped into memory where the system
  // can (empty otherwise, and on Windows, where a mapped file cannot be
  // replaced): no copy is made until the bytes are handed on. They may only
  // be handed to the system (written to a file), never read in place:
  // another program may shorten the file meanwhile, and a read past its new
  // end would stop the process, where a write from it fails (EFAULT).
  std::span<const std::byte> Mapped();

  // Fills out with the bytes from position at on, for readers that move
  // about in a file. Throws FileError ("Cannot read file ...", also when the
  // file ends before out is full).
  void ReadAt(std::uint64_t at, std::span<std::byte> out);

 private:
  FileSystem& files_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::optional<FileIdentity> opened_;  // the identity when opened
  void* mapped_ = nullptr;              // Mapped's, size_ bytes
};

// Reads the whole file into buffer (replacing its contents). Throws as
// InputFile does, and InputFileError ("<path>: file is larger than <limit>
// bytes") for a file past the limit. identityOfRead, when given, receives the
// identity of what was read (InputFile::IdentityOfRead).
void ReadWholeFile(const std::filesystem::path& path, ReadBuffer& buffer,
                   std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
                   std::optional<FileIdentity>* identityOfRead = nullptr);

// The whole file as a new vector; as above.
std::vector<std::byte> ReadWholeFile(const std::filesystem::path& path,
                                     std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// The largest settings file read: far above any real one.
inline constexpr std::uint64_t kSettingsFileLimit = std::uint64_t{1} << 20;

// std::fopen for a path: the wide-character open on Windows, where
// path::c_str() is a wchar_t string. mode is plain ASCII ("rb", "wb").
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Creates (or truncates) the file and writes bytes into it, for the small files
// of the tools and tests; throws FileError naming the file.
void WriteWholeFile(const std::filesystem::path& path, std::span<const std::byte> bytes);

// The text of the system error code (errno value) for messages.
std::string SystemReason(int errnoValue);

// What was done to a file when it failed, for FileErrorMessage.
enum class FileOperation { Open, Read, Create, Write, Flush, Close, Replace, Remove };

// "Cannot <operation> file "<path>". <reason>", in the user's language.
std::string FileErrorMessage(FileOperation operation, const std::filesystem::path& path, const std::string& reason);

// "Cannot open file "<path>". <reason>"
std::string CannotOpenMessage(const std::filesystem::path& path, int errnoValue);

// "<name>: file is larger than <limit> bytes", for a file a reader refuses.
std::string FileTooLargeMessage(const std::string& name, std::uint64_t limit);

}  // namespace tavrin
