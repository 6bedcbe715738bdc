#pragma once
// The file layer: every file operation of a conversion (reading the settings
// file and the frames, creating, writing, flushing, naming and replacing the
// outputs, flushing their folder) goes through the FileSystem in use, one
// call per system call. The program uses the system's; a test puts its own in
// place (ScopedFileSystem) to fail or abort any one operation.
//
// The calls mirror their POSIX namesakes: a file is an int descriptor, and a
// failure returns -1 with the reason in errno.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tavrin {

struct FileStatus {
  bool regular = false;  // a plain file: not a folder, FIFO, device or socket
  bool folder = false;
  std::uint64_t size = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reading (the settings file, the frames). PathStatus looks at a file
  // without opening it (stat); OpenForReading never waits (a FIFO without a
  // writer opens at once).
  virtual int PathStatus(const std::filesystem::path& path, FileStatus& status) = 0;
  virtual int OpenForReading(const std::filesystem::path& path) = 0;
  virtual int Status(int fd, FileStatus& status) = 0;
  virtual long long Read(int fd, std::byte* data, std::size_t size) = 0;

  // An unnamed file in target's folder, to be named by Link once complete
  // (target itself is not touched); fails with EOPNOTSUPP where the system or
  // the folder's file system has none.
  virtual int CreateUnnamed(const std::filesystem::path& target) = 0;
  // A new file that must not exist yet (O_EXCL).
  virtual int CreateNew(const std::filesystem::path& path) = 0;
  virtual long long Write(int fd, const std::byte* data, std::size_t size) = 0;
  virtual int Seek(int fd, std::uint64_t position) = 0;
  virtual int Sync(int fd) = 0;  // the file's bytes on disk
  // Starts writing the bytes at offset .. offset + length - 1 to disk without
  // waiting for them, so that a later Sync waits only for what came after; a
  // hint, whose failure Sync reports if it matters. Does nothing where the
  // system has no such call (Windows: its cache writes a file's bytes behind
  // on its own, and nothing starts that for a range without waiting).
  virtual int StartWriteBack(int /*fd*/, std::uint64_t /*offset*/, std::uint64_t /*length*/) { return 0; }
  // Lets the system drop the cached pages of the file at path, which is not
  // read again (a hint, never failing: a missing file or one that is no plain
  // file is left alone; nothing happens where the system has no such call).
  virtual void ReleaseCachedPages(const std::filesystem::path& /*path*/) {}
  // Gives the unnamed file behind fd the name path, which must not exist yet.
  virtual int Link(int fd, const std::filesystem::path& path) = 0;
  // Gives the existing file a second name, path, which must not exist yet (a
  // hard link); fails where the file system has no such links (FAT: EPERM on
  // Linux).
  virtual int LinkExisting(const std::filesystem::path& existing, const std::filesystem::path& path) = 0;
  virtual int Close(int fd) = 0;
  // Puts from in place of to in one step, replacing any file named to.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int Remove(const std::filesystem::path& path) = 0;
  // Makes the folder's entries (a rename's result) durable.
  virtual int SyncFolder(const std::filesystem::path& folder) = 0;

  // The outputs' folder's lock (OutputFolder.h): OpenFolder opens a folder
  // to lock it (close it with Close); LockFolder takes, or turns, the lock
  // shared or exclusive without waiting (EWOULDBLOCK while another holds it
  // the other way). Both fail with EOPNOTSUPP where the system has no such
  // lock.
  virtual int OpenFolder(const std::filesystem::path& folder) = 0;
  virtual int LockFolder(int fd, bool exclusive) = 0;
};

// The FileSystem in use: the system's unless a test replaced it.
FileSystem& Files();

// The system's own.
FileSystem& SystemFiles();

#ifdef _WIN32
// The errno value for a Windows error code (GetLastError's), as the file layer
// and the folder watcher report failures; EIO for a code not in the table.
int ErrnoOfSystemError(unsigned long error);
#endif

// Puts another FileSystem in use for its lifetime (tests).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& replacement);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace tavrin
