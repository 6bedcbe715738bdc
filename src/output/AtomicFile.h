#pragma once
// A file that appears under its name only when it is complete. The bytes go
// to a temporary in the target's folder: an unnamed file where the system has
// them (Linux O_TMPFILE), so that no interruption, not even a kill, can leave
// it behind; otherwise a file named "<target name>.tmp-XXXXXX" (see
// TemporaryName.h), which the registry removes on SIGINT, SIGTERM and SIGHUP
// (on Windows it is also marked for deletion until it is closed complete, so
// a killed process leaves nothing there either).
// The previous target stays as it was, byte for byte, until the temporary
// replaces it in one step (rename); an AtomicFile destroyed before that
// removes its temporary. Every failure throws FileError naming the target,
// the operation and the system's reason.
//
// The bytes are handed to the disk as they are written, a few MiB at a time
// without waiting for them (FileSystem::StartWriteBack), so the flush before
// the commit waits only for the last of them.
//
// Committing happens in two stages so that two files can be committed as a
// pair (CommitPair): Prepare() does everything that can fail short of
// replacing (flush to disk, name the temporary, close it); Replace() renames.
//
// All file operations go through Files() (FileSystem.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "common/FileIO.h"
#include "common/FileIdentity.h"
#include "common/FileSystem.h"
#include "common/PageAligned.h"
#include "output/AniSink.h"

namespace tavrin {

class AtomicFile : public AniSink {
 public:
  // Creates the temporary. Throws FileError "Cannot create file "<target>". <reason>".
  // With gather > 0, writes smaller than gather bytes are gathered in memory
  // (page-aligned) and go to the system gather bytes at a time: the system
  // takes a few large writes far faster than many small ones (61 MB in 60 KB
  // writes took 38 to 64 ms, in 1 MiB writes 17 ms, where its cache holds
  // large pieces of a file together). Their failures then come from the
  // write that passes them on, a Seek, Identity or Flush.
  explicit AtomicFile(std::filesystem::path target, std::size_t gather = 0);
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Throws FileError "Cannot write file "<target>". <reason>".
  void Write(std::span<const std::byte> bytes) override;
  // Bytes that lie in place until the next Seek, Identity or Flush: held,
  // and written in one go with the lasting bytes right after them in memory
  // (consecutive streams of a mapped file), never copied.
  void WriteLasting(std::span<const std::byte> bytes) override;
  void Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }

  // Flushes the bytes to disk ("Cannot flush file ..."); on failure the
  // temporary is removed. Prepare() does it too, unless done already.
  void Flush();

  // Flushes the bytes to disk unless Flush() did, gives an unnamed temporary
  // its name ("Cannot create file ...") and closes it ("Cannot close file
  // ..."). On failure the temporary is removed.
  void Prepare();

  // After Prepare: puts the temporary in place of the target. Throws
  // FileError "Cannot replace file ..."; the temporary is then removed.
  void Replace();

  // Removes the temporary now, as destruction does.
  void Discard();

  // Prepare, Replace, then flush the folder so the new name survives a power
  // cut (where that fails the file is still in place; it is not reported).
  void Commit();

  const std::filesystem::path& Target() const { return target_; }
  // The identity of the bytes written so far (FileIdentity.h); nullopt once
  // prepared, or when the system cannot tell it.
  std::optional<FileIdentity> Identity();
  // The temporary's name; empty while it is unnamed.
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

 private:
  void CreateNamed();
  void NameUnnamed();
  void SetTemporary(std::filesystem::path path);
  void DropTemporary() noexcept;
  void CloseAndRemove();
  void WriteGathered();
  void WriteHeld();  // the gathered bytes, then the lasting ones
  void WriteThrough(std::span<const std::byte> bytes);
  [[noreturn]] void Fail(FileOperation operation, int errnoValue);

  FileSystem& files_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int registrySlot_ = -1;
  bool flushed_ = false;
  bool prepared_ = false;
  std::uint64_t position_ = 0;       // where the next byte goes, gathered bytes counted
  std::uint64_t filePosition_ = 0;   // the open file's: where the gathered bytes go
  std::uint64_t writeBackFrom_ = 0;  // the bytes before it were handed to the disk
  std::size_t gather_;
  PageAlignedBytes gathering_;
  std::size_t gathered_ = 0;
  std::span<const std::byte> lasting_;  // held lasting bytes, after the gathered ones
};

class PreviousFile;

// The file a commit replaced, kept under a temporary name until Remove or
// destruction. Removing a large file costs the system a while (it frees each
// of its blocks and cached pages: 165 ms for 243 MB), and nothing depends on
// it once the new file is in place, so a caller that reports the commit
// keeps this until after its report. A handled signal removes it as any
// temporary; what a kill leaves, the next conversion in the folder removes.
class ReplacedFile {
 public:
  ReplacedFile();  // none
  explicit ReplacedFile(std::unique_ptr<PreviousFile> previous);
  ~ReplacedFile();
  ReplacedFile(ReplacedFile&&) noexcept;
  ReplacedFile& operator=(ReplacedFile&& other);  // removes the one held before

  // Throws nothing the system reports; only what a test's file layer throws
  // in place of a killed process.
  void Remove();

 private:
  std::unique_ptr<PreviousFile> previous_;
};

// Commits two files together, so that after any one failure both targets are
// the previous ones or both new: both are flushed, then both prepared, before
// either replaces its target; first's previous file is kept at hand under a
// temporary name (a hard link; a copy where none can be made); then
// first replaces its target, then second; should second fail, first's
// previous file goes back in its place (where there was none, the new one is
// removed). Then the folders are flushed to disk, and the kept file is
// returned, to be removed when the caller is done reporting (dropping it
// removes it at once). Signals wait while the targets are replaced or put
// back. (The slow flushes come first, so that the named temporaries live only
// for a few system calls; what a kill leaves, the next conversion in the
// folder removes: OutputFolder.h.) Throws FileError when both targets are as
// they were (every temporary removed), and PartlyReplacedError only when
// second could not replace its target and first's previous file could not be
// put back either.
ReplacedFile CommitPair(AtomicFile& first, AtomicFile& second);

// Writes the whole file through an AtomicFile (the log file, for one).
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace tavrin
