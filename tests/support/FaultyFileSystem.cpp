/*
 * Puts a gate in front of the system's file operations: a call is numbered and recorded, then
 * passed on, refused with an errno, or turned into a thrown kill. Calls by path ask Allow
 * directly. Calls by descriptor go through AllowOn, which finds the file in open_, so whatever
 * opens a descriptor must also Track it. The public operations hold mutex_ across both the gate
 * and the real call, so the recorded order is the order in which the system saw them. After a kill
 * the descriptors still in open_ wait for CloseAll.
 */
#include "FaultyFileSystem.h"

#include "common/TemporaryName.h"
#include "output/TemporaryRegistry.h"

namespace tavrin::test {

// Cuts at the last ".tmp-", so an output whose own name holds that text keeps it:
// "a.tmp-b.tmp-Ab12Cd" gives "a.tmp-b".
std::filesystem::path OutputOf(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (!IsTemporaryName(name)) return path;
  return path.parent_path() / name.substr(0, name.rfind(".tmp-"));
}

namespace {

// An input file is closed by a destructor, where nothing may be thrown: a
// kill there takes effect at once (the close does not happen), and the
// exception is thrown by the next operation instead, which does not happen
// either. Only the program's own work in memory runs in between.
bool ClosesAnInput(const std::string& name, bool writing) { return name == "close" && !writing; }

}  // namespace

// The caller holds mutex_. The order of the checks matters: a dead process records nothing more, a
// waiting kill comes before a new one, and a kill wins over a failure set for the same k.
bool FaultyFileSystem::Allow(const std::string& name, const std::filesystem::path& file, bool writing) {
  if (killed_) {
    // Thrown once only; calls after it get EIO, so that destructors running during the unwinding
    // meet errors and not a second exception.
    if (throwPending_ && !ClosesAnInput(name, writing)) {
      throwPending_ = false;
      throw ProcessKilled{};
    }
    errno = EIO;
    return false;
  }
  operations_.push_back({name, file, writing});
  // Taken after the push, so the first operation is 1 and a killAt_ of 0 matches none.
  const int k = static_cast<int>(operations_.size());
  // A kill that had to wait lands on the first operation to arrive with signals no longer held
  // back. With KillAt(5) and signals held through 6, operations 5 and 6 are carried out and 7 is
  // recorded but does not happen.
  if (killPending_ && !SignalsAreHeldBack()) {
    killed_ = true;
    RemoveRegisteredTemporaries();
    throw ProcessKilled{};
  }
  if (k == killAt_) {
    if (refuseUnnamed_ && SignalsAreHeldBack()) {
      killPending_ = true;  // the handler waits; this operation goes ahead
      return true;
    }
    killed_ = true;
    if (refuseUnnamed_) RemoveRegisteredTemporaries();
    if (ClosesAnInput(name, writing)) {
      throwPending_ = true;
      errno = EIO;
      return false;
    }
    throw ProcessKilled{};
  }
  // Numbers never repeat, so an entry fires at most once and need not be erased.
  if (const auto fault = failAt_.find(k); fault != failAt_.end()) {
    errno = fault->second;
    return false;
  }
  return true;
}

// A descriptor that is not in open_ still takes a number, recorded with an empty path and as
// reading.
bool FaultyFileSystem::AllowOn(const std::string& name, int fd) {
  const auto it = open_.find(fd);
  if (it == open_.end()) return Allow(name, {}, false);
  return Allow(name, it->second.file, it->second.writing);
}

// A failed open (negative fd) leaves no entry. Assigning replaces an old entry, as the system
// hands out descriptor numbers again.
void FaultyFileSystem::Track(int fd, const std::filesystem::path& file, bool writing) {
  if (fd >= 0) open_[fd] = {file, writing};
}

// Goes past Allow: these closes must work after a kill and are not recorded as the program's own.
void FaultyFileSystem::CloseAll() {
  const std::lock_guard lock(mutex_);
  for (const auto& [fd, open] : open_) SystemFiles().Close(fd);
  open_.clear();
}

int FaultyFileSystem::PathStatus(const std::filesystem::path& path, FileStatus& status) {
  const std::lock_guard lock(mutex_);
  return Allow("status", path, false) ? SystemFiles().PathStatus(path, status) : -1;
}

int FaultyFileSystem::OpenForReading(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  if (!Allow("open", path, false)) return -1;
  const int fd = SystemFiles().OpenForReading(path);
  Track(fd, path, false);
  return fd;
}

int FaultyFileSystem::Status(int fd, FileStatus& status) {
  const std::lock_guard lock(mutex_);
  return AllowOn("status", fd) ? SystemFiles().Status(fd, status) : -1;
}

long long FaultyFileSystem::Read(int fd, std::byte* data, std::size_t size) {
  const std::lock_guard lock(mutex_);
  return AllowOn("read", fd) ? SystemFiles().Read(fd, data, size) : -1;
}

// An unnamed file has no path of its own, so it is recorded and tracked under its target. The
// refusal comes before Allow and so shifts no operation's number.
int FaultyFileSystem::CreateUnnamed(const std::filesystem::path& target) {
  const std::lock_guard lock(mutex_);
  if (refuseUnnamed_) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (!Allow("create", target, true)) return -1;
  const int fd = SystemFiles().CreateUnnamed(target);
  Track(fd, target, true);
  return fd;
}

// The file is made under its temporary name but recorded under its output, so a test can look for
// the output without knowing the random ending.
int FaultyFileSystem::CreateNew(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  if (!Allow("create", OutputOf(path), true)) return -1;
  const int fd = SystemFiles().CreateNew(path);
  Track(fd, OutputOf(path), true);
  return fd;
}

long long FaultyFileSystem::Write(int fd, const std::byte* data, std::size_t size) {
  const std::lock_guard lock(mutex_);
  return AllowOn("write", fd) ? SystemFiles().Write(fd, data, size) : -1;
}

int FaultyFileSystem::Seek(int fd, std::uint64_t position) {
  const std::lock_guard lock(mutex_);
  return AllowOn("seek", fd) ? SystemFiles().Seek(fd, position) : -1;
}

int FaultyFileSystem::Sync(int fd) {
  const std::lock_guard lock(mutex_);
  return AllowOn("sync", fd) ? SystemFiles().Sync(fd) : -1;
}

int FaultyFileSystem::StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) {
  const std::lock_guard lock(mutex_);
  writeBacks_.emplace_back(offset, length);
  return SystemFiles().StartWriteBack(fd, offset, length);
}

// Recorded under the file the descriptor was opened for, not under the new path.
int FaultyFileSystem::Link(int fd, const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  return AllowOn("link", fd) ? SystemFiles().Link(fd, path) : -1;
}

int FaultyFileSystem::LinkExisting(const std::filesystem::path& existing, const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  if (refuseHardLinks_) {
    FileStatus status;
    // Asked of the system directly, so that this look takes no number either.
    errno = SystemFiles().PathStatus(existing, status) == 0 ? EPERM : ENOENT;
    return -1;
  }
  return Allow("link existing", existing, true) ? SystemFiles().LinkExisting(existing, path) : -1;
}

// A descriptor is gone once close is called, whether or not it reports an
// error (as on POSIX systems).
int FaultyFileSystem::Close(int fd) {
  const std::lock_guard lock(mutex_);
  if (!AllowOn("close", fd)) {
    // An injected failure must still free the real descriptor. After a kill it stays open and in
    // open_, for CloseAll to close.
    if (!killed_) {
      // The real close may change errno, and the caller has to see the injected one.
      const int reason = errno;
      SystemFiles().Close(fd);
      open_.erase(fd);
      errno = reason;
    }
    return -1;
  }
  open_.erase(fd);
  return SystemFiles().Close(fd);
}

// Recorded under the destination, the name the output ends up with.
int FaultyFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::lock_guard lock(mutex_);
  return Allow("rename", to, true) ? SystemFiles().Rename(from, to) : -1;
}

int FaultyFileSystem::Remove(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  return Allow("remove", OutputOf(path), true) ? SystemFiles().Remove(path) : -1;
}

int FaultyFileSystem::SyncFolder(const std::filesystem::path& folder) {
  const std::lock_guard lock(mutex_);
  return Allow("sync folder", folder, true) ? SystemFiles().SyncFolder(folder) : -1;
}

// The folder is locked for the outputs' sake: its operations are on the
// writing side.
int FaultyFileSystem::OpenFolder(const std::filesystem::path& folder) {
  const std::lock_guard lock(mutex_);
  if (!Allow("open folder", folder, true)) return -1;
  const int fd = SystemFiles().OpenFolder(folder);
  // Tracked as writing, so a kill in the close of this descriptor is thrown at once and not put
  // off as for an input.
  Track(fd, folder, true);
  return fd;
}

int FaultyFileSystem::LockFolder(int fd, bool exclusive) {
  const std::lock_guard lock(mutex_);
  return AllowOn("lock folder", fd) ? SystemFiles().LockFolder(fd, exclusive) : -1;
}

}  // namespace tavrin::test
