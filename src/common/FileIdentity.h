#pragma once
// What tells one state of a file from another without reading it: the file
// (device and inode; on Windows the volume's serial number and the file's
// index), its size and its modification time. A file written again changes
// its modification time, and one put in place by rename is another file.
//
// The modification time has a granularity (a few milliseconds on Linux, up
// to two seconds on some file systems), so two writes close together can
// leave the same identity: an identity taken within that span of the file's
// last change is recent, and is not enough on its own to say the content is
// the same later.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavrin {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since 1970-01-01 UTC

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path; nullopt when there is none to be had
// (missing, unreadable folder, not a regular file).
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);

// Whether the file's last change is so close to now that a further change
// could keep the same identity.
bool IsRecentIdentity(const FileIdentity& identity);

}  // namespace tavrin
