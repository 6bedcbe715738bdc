#pragma once
// A FileSystem for fault injection: passes every operation to the system's
// and records it, and can make the k-th operation fail (with an errno) or
// kill the process there, as far as the files can tell.
//
// A kill is modelled on what the process would leave: the operation does not
// happen and ProcessKilled is thrown, which no code of the program catches;
// from then on no operation reaches the disk (destructors that run while the
// exception passes find every call failing; a kill in the close of an input
// is thrown by the next operation), and CloseAll() closes what was
// left open, as the kernel does for a dead process. With unnamed temporaries
// the kill is a SIGKILL: no handler runs. When unnamed files are refused the
// kill is a SIGTERM: the registry's handler removes the named temporaries
// first, and waits, as it does, while SignalsHeldBack is alive.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/FileSystem.h"

namespace tavrin::test {

struct ProcessKilled {};

struct FileOperation {
  std::string name;  // "open", "status", "read", "create", "write", "seek", "sync", "link", "link existing", ...
  std::filesystem::path file;  // the file it is about: an output's target for its temporaries
  bool writing = false;        // on an output (or its temporary), not an input
};

class FaultyFileSystem : public FileSystem {
 public:
  // k counts from 1; 0 never. Called again, fails the k-th operation too.
  void FailAt(int k, int errnoValue = EIO) { failAt_[k] = errnoValue; }
  void KillAt(int k) { killAt_ = k; }
  // CreateUnnamed answers EOPNOTSUPP without counting, as on a file system without unnamed files.
  void RefuseUnnamed() { refuseUnnamed_ = true; }
  // LinkExisting answers EPERM without counting (ENOENT for a missing file),
  // as FAT does.
  void RefuseHardLinks() { refuseHardLinks_ = true; }

  const std::vector<FileOperation>& Operations() const { return operations_; }
  // The ranges (offset, length) handed to StartWriteBack, in order; a hint,
  // so not counted among the operations.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& WriteBacks() const { return writeBacks_; }
  bool Killed() const { return killed_; }
  void CloseAll();

  int PathStatus(const std::filesystem::path& path, FileStatus& status) override;
  int OpenForReading(const std::filesystem::path& path) override;
  int Status(int fd, FileStatus& status) override;
  long long Read(int fd, std::byte* data, std::size_t size) override;
  int CreateUnnamed(const std::filesystem::path& target) override;
  int CreateNew(const std::filesystem::path& path) override;
  long long Write(int fd, const std::byte* data, std::size_t size) override;
  int Seek(int fd, std::uint64_t position) override;
  int Sync(int fd) override;
  int StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) override;
  int Link(int fd, const std::filesystem::path& path) override;
  int LinkExisting(const std::filesystem::path& existing, const std::filesystem::path& path) override;
  int Close(int fd) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int Remove(const std::filesystem::path& path) override;
  int SyncFolder(const std::filesystem::path& folder) override;
  int OpenFolder(const std::filesystem::path& folder) override;
  int LockFolder(int fd, bool exclusive) override;

 private:
  struct Open {
    std::filesystem::path file;
    bool writing;
  };
  // Counts the operation; false (errno set) when it must not happen.
  bool Allow(const std::string& name, const std::filesystem::path& file, bool writing);
  bool AllowOn(const std::string& name, int fd);
  void Track(int fd, const std::filesystem::path& file, bool writing);

  std::recursive_mutex mutex_;
  std::vector<FileOperation> operations_;
  std::map<int, Open> open_;
  std::map<int, int> failAt_;  // k, errno
  int killAt_ = 0;
  bool killPending_ = false;  // the kill came while signals were held back
  bool killed_ = false;
  bool throwPending_ = false;  // killed in an input's close; the next operation throws
  bool refuseUnnamed_ = false;
  bool refuseHardLinks_ = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> writeBacks_;
};

// The output a temporary belongs to: "x/splash.ani" for "x/splash.ani.tmp-Ab12Cd".
std::filesystem::path OutputOf(const std::filesystem::path& path);

}  // namespace tavrin::test
