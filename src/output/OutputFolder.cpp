#include "output/OutputFolder.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/TemporaryName.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

// Another run holds the lock exclusively only while it sweeps, a matter of
// milliseconds; past this, the run goes on without its claim rather than
// wait on a lock held for some other reason.
constexpr int kSharedLockAttempts = 200;
constexpr auto kSharedLockPause = std::chrono::milliseconds(5);

bool IsLeftoverOf(const std::filesystem::path& fileName, std::span<const std::filesystem::path> outputNames) {
  const std::string name = PathUtf8(fileName);
  for (const std::filesystem::path& output : outputNames) {
    if (IsTemporaryNameOf(name, PathUtf8(output))) return true;
  }
  return false;
}

// Waits for the lock shared while another run sweeps. Returns 0, or the
// reason it could not be had.
int LockShared(FileSystem& files, int fd) {
  for (int attempt = 0; attempt < kSharedLockAttempts; ++attempt) {
    if (files.LockFolder(fd, false) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    std::this_thread::sleep_for(kSharedLockPause);
  }
  return EWOULDBLOCK;
}

}  // namespace

int SweepLeftoverTemporaries(const std::filesystem::path& folder, std::span<const std::filesystem::path> outputNames) {
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FolderOrCurrent(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // The name first, which costs no system call; links are not followed:
    // only the run's own kind of file goes.
    if (!IsLeftoverOf(it->path().filename(), outputNames)) continue;
    std::error_code typeError;
    if (it->symlink_status(typeError).type() != std::filesystem::file_type::regular) continue;
    if (Files().Remove(it->path()) == 0) ++removed;
  }
  return removed;
}

OutputFolderClaim::OutputFolderClaim(const std::filesystem::path& folder,
                                     std::span<const std::filesystem::path> outputNames) {
  FileSystem& files = Files();
  fd_ = files.OpenFolder(folder);
  if (fd_ < 0) return;  // no lock to be had here: nothing is swept
  if (files.LockFolder(fd_, true) == 0) {
    SweepLeftoverTemporaries(folder, outputNames);
  } else if (errno != EWOULDBLOCK) {
    Release();  // the folder's file system has no such lock
    return;
  }
  // Now shared, so other runs may start. flock does not turn an exclusive
  // lock shared in one step: another run may take it exclusively in between
  // and sweep, which is harmless while this run has no temporary yet; the
  // claim then waits for it as for any sweeping run.
  if (const int reason = LockShared(files, fd_); reason != 0) {
    Release();
    throw FileError(FormatText(Tr("Cannot lock the folder \"%1\" for the conversion: %2"),
                               PathUtf8(FolderOrCurrent(folder)),
                               reason == EWOULDBLOCK ? Tr("another program holds it.") : SystemReason(reason)));
  }
}

OutputFolderClaim::~OutputFolderClaim() {
  if (fd_ >= 0) Files().Close(fd_);
}

void OutputFolderClaim::Release() {
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0) Files().Close(fd);
}

}  // namespace tavrin
