#pragma once
// A file that appears under its name only when it is complete. The bytes go
// to a temporary file in the target's folder (".<name>.tmp-XXXXXX"); Commit()
// flushes it to disk and renames it over the target in one step. Until then
// the previous file stays as it was, byte for byte, and an AtomicFile that is
// destroyed without Commit() (because an error ended the run) removes its
// temporary. Every failure throws FileError naming the target path and the
// system's reason.
//
// POSIX: rename() replaces an existing target atomically. Windows: the same
// temporary, flushed with _commit (FlushFileBuffers), replaces the target with
// MoveFileExW(..., MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "output/AniSink.h"

namespace tavrin {

class AtomicFile : public AniSink {
 public:
  // Creates the temporary. Throws FileError "Cannot create file "<target>". <reason>".
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Throws FileError "Cannot write file "<target>". <reason>".
  void Write(std::span<const std::byte> bytes) override;
  void Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }

  // Flushes, closes and puts the file in place of the target. Throws
  // FileError "Cannot write file ..." or "Cannot replace file ..."; the
  // temporary is removed then too.
  void Commit();

  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

 private:
  void FlushAndReplace();
  [[noreturn]] void Fail(const char* action, int errnoValue) const;
  void CloseAndRemove() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::uint64_t position_ = 0;
};

// Writes the whole file through an AtomicFile (the log file, for one).
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace tavrin
