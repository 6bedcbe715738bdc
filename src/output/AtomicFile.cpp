#include "output/AtomicFile.h"

#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/TemporaryName.h"
#include "output/TemporaryRegistry.h"

namespace tavrin {
namespace {

// Random names collide only by bad luck or a hostile folder; this many in a
// row means something else is wrong.
constexpr int kNameAttempts = 100;

std::string Message(const char* operation, const std::filesystem::path& target, int errnoValue) {
  return std::string("Cannot ") + operation + " file \"" + PathUtf8(target) + "\". " + SystemReason(errnoValue);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : files_(Files()), target_(std::move(target)) {
  fd_ = files_.CreateUnnamed(target_);
  if (fd_ >= 0) return;
  if (errno != EOPNOTSUPP) Fail("create", errno);
  CreateNamed();
}

AtomicFile::~AtomicFile() { CloseAndRemove(); }

void AtomicFile::CreateNamed() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    auto candidate = TemporaryPathFor(target_);
    fd_ = files_.CreateNew(candidate);
    if (fd_ >= 0) {
      SetTemporary(std::move(candidate));
      return;
    }
    if (errno != EEXIST) Fail("create", errno);
  }
  Fail("create", EEXIST);
}

// Registered only once it exists, so a signal never removes a file that
// another run created under the same name.
void AtomicFile::SetTemporary(std::filesystem::path path) {
  temporary_ = std::move(path);
  registrySlot_ = RegisterTemporary(temporary_);
}

void AtomicFile::DropTemporary() noexcept {
  ForgetTemporary(registrySlot_);
  registrySlot_ = -1;
  temporary_.clear();
}

void AtomicFile::CloseAndRemove() noexcept {
  if (fd_ >= 0) files_.Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    files_.Remove(temporary_);
    DropTemporary();
  }
}

void AtomicFile::Fail(const char* operation, int errnoValue) {
  CloseAndRemove();
  throw FileError(Message(operation, target_, errnoValue));
}

void AtomicFile::Write(std::span<const std::byte> bytes) {
  flushed_ = false;
  while (!bytes.empty()) {
    const long long written = files_.Write(fd_, bytes.data(), bytes.size());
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
  flushed_ = false;
  if (files_.Seek(fd_, position) != 0) Fail("write", errno);
  position_ = position;
}

void AtomicFile::Flush() {
  if (fd_ < 0) throw FileError(Message("write", target_, EBADF));
  if (files_.Sync(fd_) != 0) Fail("flush", errno);
  flushed_ = true;
}

void AtomicFile::Prepare() {
  if (!flushed_) Flush();
  if (temporary_.empty()) NameUnnamed();
  const int fd = std::exchange(fd_, -1);
  if (files_.Close(fd) != 0) Fail("close", errno);
  prepared_ = true;
}

// A link cannot replace an existing file, so the unnamed file gets a
// temporary name of its own, which Replace() then renames over the target.
void AtomicFile::NameUnnamed() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    auto candidate = TemporaryPathFor(target_);
    if (files_.Link(fd_, candidate) == 0) {
      SetTemporary(std::move(candidate));
      return;
    }
    if (errno != EEXIST) Fail("create", errno);
  }
  Fail("create", EEXIST);
}

void AtomicFile::Replace() {
  if (!prepared_) throw FileError(Message("replace", target_, EBADF));
  if (files_.Rename(temporary_, target_) != 0) Fail("replace", errno);
  DropTemporary();
  prepared_ = false;
}

void AtomicFile::Commit() {
  Prepare();
  Replace();
  files_.SyncFolder(target_.parent_path());
}

void CommitPair(AtomicFile& first, AtomicFile& second) {
  first.Flush();
  second.Flush();
  first.Prepare();
  second.Prepare();
  {
    const SignalsHeldBack held;
    first.Replace();
    try {
      second.Replace();
    } catch (const FileError& e) {
      throw PartlyReplacedError(std::string(e.what()) + ". The new \"" + PathUtf8(first.Target()) +
                                "\" is in place; \"" + PathUtf8(second.Target()) + "\" is still the previous one.");
    }
  }
  // Failures leave the new files in place; only their survival of a power cut
  // is in question, so they are not reported.
  const std::set<std::filesystem::path> folders{first.Target().parent_path(), second.Target().parent_path()};
  for (const auto& folder : folders) Files().SyncFolder(folder);
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace tavrin
