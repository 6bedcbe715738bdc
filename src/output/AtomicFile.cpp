#include "output/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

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

// Makes the rename itself durable; a folder that cannot be synced still has
// the new file, so failures here are not reported.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = TemporaryCandidate(target_, random);
    // O_EXCL makes the name ours alone; mode 0666 lets the umask decide, as
    // for any file the user creates.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  if (fd_ >= 0) ::close(fd_);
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
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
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
  if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) Fail("write", EOVERFLOW);
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) Fail("write", errno);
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
  if (::fsync(fd_) != 0) Fail("write", errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail("write", errno);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("replace", errno);
  temporary_.clear();
  SyncFolder(target_.parent_path());
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace tavrin
