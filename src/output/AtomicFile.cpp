#include "output/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/TemporaryName.h"
#include "common/Translate.h"
#include "output/TemporaryRegistry.h"

namespace tavrin {
namespace {

// Random names collide only by bad luck or a hostile folder; this many in a
// row means something else is wrong.
constexpr int kNameAttempts = 100;

// The bytes written are handed to the disk in pieces of about this size as
// they come, so that the flush before the commit waits only for the last
// piece: large enough to cost one system call every few hundred frames, small
// enough that the disk is never idle for long.
constexpr std::uint64_t kWriteBackPiece = std::uint64_t{4} << 20;

// The previous file is copied in pieces of this size where it cannot be linked.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

std::string Message(FileOperation operation, const std::filesystem::path& target, int errnoValue) {
  return FileErrorMessage(operation, target, SystemReason(errnoValue));
}

// Tries fresh temporary names for target until take(name) succeeds, or fails
// for another reason than the name being taken. Returns the name taken, or an
// empty path with the reason in errno.
template <typename Take>
std::filesystem::path TakeTemporaryName(const std::filesystem::path& target, Take take) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    auto candidate = TemporaryPathFor(target);
    if (take(candidate)) return candidate;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace

// What a target held before a commit replaced it, kept at hand until the
// commit ends under a temporary name of the target (so that a kill leaves it
// to the next run's sweep, and a handled signal removes it): a second name of
// the same file, which costs no copy and leaves the target under its name
// throughout; where no hard link can be made (FAT has none, a share may
// refuse them), a copy flushed to disk. PutBack() puts it in place of the new file again (with no previous
// file, it removes the new one); Discard() removes the kept name.
class PreviousFile {
 public:
  // Throws the copy's read and write errors.
  explicit PreviousFile(std::filesystem::path target) : files_(Files()), target_(std::move(target)) {
    linked_ = TakeTemporaryName(
        target_, [&](const std::filesystem::path& name) { return files_.LinkExisting(target_, name) == 0; });
    const int reason = errno;
    if (!linked_.empty()) {
      slot_ = RegisterTemporary(linked_);
    } else if (reason == ENOENT) {
      absent_ = true;
    } else {
      Copy();
    }
  }
  ~PreviousFile() { Discard(); }
  PreviousFile(const PreviousFile&) = delete;
  PreviousFile& operator=(const PreviousFile&) = delete;

  // Throws FileError "Cannot replace file ..." or "Cannot remove file ...";
  // the kept name is then removed.
  void PutBack() {
    if (copy_) {
      copy_->Replace();
    } else if (absent_) {
      if (files_.Remove(target_) != 0) throw FileError(Message(FileOperation::Remove, target_, errno));
    } else if (files_.Rename(linked_, target_) == 0) {
      Forget();
    } else {
      const int reason = errno;
      Discard();
      throw FileError(Message(FileOperation::Replace, target_, reason));
    }
  }

  void Discard() {
    if (copy_) copy_->Discard();
    if (linked_.empty()) return;
    files_.Remove(linked_);
    Forget();
  }

 private:
  void Copy() {
    copy_.emplace(target_);
    {
      InputFile previous(target_);
      ReadBuffer piece;
      while (previous.ReadInto(piece, kCopyPiece) > 0) {
        copy_->Write(piece.Bytes());
        piece.Clear();
      }
    }
    copy_->Prepare();
  }

  void Forget() noexcept {
    ForgetTemporary(slot_);
    slot_ = -1;
    linked_.clear();
  }

  FileSystem& files_;
  std::filesystem::path target_;
  std::filesystem::path linked_;  // the second name, while it exists
  int slot_ = -1;
  std::optional<AtomicFile> copy_;
  bool absent_ = false;  // there was no previous file
};

namespace {

// first is replaced and second cannot be: first's previous file goes back,
// or when that fails too, PartlyReplacedError says which file is which.
void PutBackOrReport(PreviousFile& previous, const AtomicFile& first, const AtomicFile& second,
                     const FileError& failure) {
  try {
    previous.PutBack();
  } catch (const FileError& restoring) {
    throw PartlyReplacedError(
        FormatText(Tr("%1. The new \"%2\" is in place, and the previous one could not be put back "
                      "(%3); \"%4\" is still the previous one."),
                   failure.what(), PathUtf8(first.Target()), restoring.what(), PathUtf8(second.Target())));
  }
}

// first, then second replace their targets while signals wait. Should second
// fail, first's previous file goes back before they are acted on, and
// second's failure is returned.
std::exception_ptr ReplaceOrPutBack(AtomicFile& first, AtomicFile& second, PreviousFile& previous) {
  const SignalsHeldBack held;
  first.Replace();
  try {
    second.Replace();
  } catch (const FileError& e) {
    PutBackOrReport(previous, first, second, e);
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

ReplacedFile::ReplacedFile(std::unique_ptr<PreviousFile> previous) : previous_(std::move(previous)) {}
ReplacedFile::ReplacedFile() = default;
ReplacedFile::ReplacedFile(ReplacedFile&&) noexcept = default;
ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) {
  Remove();
  previous_ = std::move(other.previous_);
  return *this;
}
ReplacedFile::~ReplacedFile() { Remove(); }

void ReplacedFile::Remove() {
  if (const std::unique_ptr<PreviousFile> previous = std::move(previous_)) previous->Discard();
}

AtomicFile::AtomicFile(std::filesystem::path target, std::size_t gather)
    : files_(Files()), target_(std::move(target)), gather_(gather) {
  fd_ = files_.CreateUnnamed(target_);
  if (fd_ >= 0) return;
  if (errno != EOPNOTSUPP) Fail(FileOperation::Create, errno);
  CreateNamed();
}

AtomicFile::~AtomicFile() { CloseAndRemove(); }

void AtomicFile::Discard() { CloseAndRemove(); }

void AtomicFile::CreateNamed() {
  auto name = TakeTemporaryName(target_, [&](const std::filesystem::path& candidate) {
    fd_ = files_.CreateNew(candidate);
    return fd_ >= 0;
  });
  if (name.empty()) Fail(FileOperation::Create, errno);
  SetTemporary(std::move(name));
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

void AtomicFile::CloseAndRemove() {
  gathered_ = 0;
  lasting_ = {};
  if (fd_ >= 0) files_.Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    files_.Remove(temporary_);
    DropTemporary();
  }
}

void AtomicFile::Fail(FileOperation operation, int errnoValue) {
  CloseAndRemove();
  throw FileError(Message(operation, target_, errnoValue));
}

void AtomicFile::Write(std::span<const std::byte> bytes) {
  flushed_ = false;
  position_ += bytes.size();
  if (!lasting_.empty()) WriteHeld();
  if (gathered_ + bytes.size() > gather_) WriteGathered();
  if (bytes.size() >= gather_) {
    WriteThrough(bytes);
    return;
  }
  if (gathering_ == nullptr) gathering_ = AllocatePageAlignedBytes(gather_);
  std::memcpy(gathering_.get() + gathered_, bytes.data(), bytes.size());
  gathered_ += bytes.size();
}

void AtomicFile::WriteLasting(std::span<const std::byte> bytes) {
  flushed_ = false;
  position_ += bytes.size();
  if (!lasting_.empty() && lasting_.data() + lasting_.size() == bytes.data()) {
    lasting_ = {lasting_.data(), lasting_.size() + bytes.size()};
    return;
  }
  WriteHeld();
  lasting_ = bytes;
}

void AtomicFile::WriteHeld() {
  WriteGathered();
  const std::span<const std::byte> lasting = std::exchange(lasting_, {});
  if (!lasting.empty()) WriteThrough(lasting);
}

void AtomicFile::WriteGathered() {
  const std::size_t count = std::exchange(gathered_, 0);
  if (count > 0) WriteThrough({gathering_.get(), count});
}

void AtomicFile::WriteThrough(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const long long written = files_.Write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(FileOperation::Write, errno);
    }
    if (written == 0) Fail(FileOperation::Write, ENOSPC);
    const auto count = static_cast<std::size_t>(written);
    bytes = bytes.subspan(count);
    filePosition_ += count;
  }
  if (filePosition_ >= writeBackFrom_ + kWriteBackPiece) {
    files_.StartWriteBack(fd_, writeBackFrom_, filePosition_ - writeBackFrom_);
    writeBackFrom_ = filePosition_;
  }
}

void AtomicFile::Seek(std::uint64_t position) {
  flushed_ = false;
  WriteHeld();
  if (files_.Seek(fd_, position) != 0) Fail(FileOperation::Write, errno);
  position_ = position;
  filePosition_ = position;
  writeBackFrom_ = position;
}

std::optional<FileIdentity> AtomicFile::Identity() {
  if (fd_ < 0) return std::nullopt;
  WriteHeld();
  return IdentifyOpenFile(fd_);
}

void AtomicFile::Flush() {
  if (fd_ < 0) throw FileError(Message(FileOperation::Write, target_, EBADF));
  WriteHeld();
  if (files_.Sync(fd_) != 0) Fail(FileOperation::Flush, errno);
  flushed_ = true;
}

void AtomicFile::Prepare() {
  if (!flushed_) Flush();
  if (temporary_.empty()) NameUnnamed();
  const int fd = std::exchange(fd_, -1);
  if (files_.Close(fd) != 0) Fail(FileOperation::Close, errno);
  prepared_ = true;
}

// A link cannot replace an existing file, so the unnamed file gets a
// temporary name of its own, which Replace() then renames over the target.
void AtomicFile::NameUnnamed() {
  auto name = TakeTemporaryName(
      target_, [&](const std::filesystem::path& candidate) { return files_.Link(fd_, candidate) == 0; });
  if (name.empty()) Fail(FileOperation::Create, errno);
  SetTemporary(std::move(name));
}

void AtomicFile::Replace() {
  if (!prepared_) throw FileError(Message(FileOperation::Replace, target_, EBADF));
  if (files_.Rename(temporary_, target_) != 0) Fail(FileOperation::Replace, errno);
  DropTemporary();
  prepared_ = false;
}

void AtomicFile::Commit() {
  Prepare();
  Replace();
  files_.SyncFolder(target_.parent_path());
}

ReplacedFile CommitPair(AtomicFile& first, AtomicFile& second) {
  first.Flush();
  second.Flush();
  first.Prepare();
  second.Prepare();
  auto previous = std::make_unique<PreviousFile>(first.Target());
  if (const std::exception_ptr failure = ReplaceOrPutBack(first, second, *previous)) {
    // Both as they were, also after a power cut.
    Files().SyncFolder(first.Target().parent_path());
    std::rethrow_exception(failure);
  }
  // Failures leave the new files in place; only their survival of a power cut
  // is in question, so they are not reported.
  const std::set<std::filesystem::path> folders{first.Target().parent_path(), second.Target().parent_path()};
  for (const auto& folder : folders) Files().SyncFolder(folder);
  return ReplacedFile(std::move(previous));
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace tavrin
