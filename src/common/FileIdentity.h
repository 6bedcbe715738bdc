#pragma once
// What tells one state of a file from another without reading it: the file
// (device and inode; on Windows the volume's serial number and the file's
// index), its size, its modification time and its change time. A file
// written again changes both times, and one put in place by rename is
// another file. The modification time can be set back by any user tool (tar,
// rsync -t, touch -d, an editor keeping times); the change time (the inode's
// ctime, Windows' ChangeTime) cannot: every write, truncation, rename or
// change of times moves it on.
//
// The times have a granularity (a few milliseconds on Linux, up to two
// seconds on some file systems), so two writes close together can leave the
// same identity: an identity taken within that span of the file's last change
// is recent, and is not enough on its own to say the content is the same
// later.
//
// What was read from a file is described by the identity of the open file,
// taken once the bytes are read (IdentifyOpenFile): a path can lead to another
// file by then.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavrin {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since 1970-01-01 UTC
  std::int64_t changedNs = 0;   // the same; 0 where the file system keeps none

  bool operator==(const FileIdentity&) const = default;

  // The same file with the same size and modification time, whatever its
  // change time: what a rename or a new link of the file leaves.
  bool SameFileAndContentTimes(const FileIdentity& other) const;
};

// The identity of the file at path (links followed); nullopt when there is
// none to be had (missing, unreadable folder, not a regular file).
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);

// The identity of the open file behind fd (a descriptor of the file layer,
// FileSystem.h); nullopt when the system cannot tell it or it is no regular
// file.
std::optional<FileIdentity> IdentifyOpenFile(int fd);

// Whether the file's last change is so close to now that a further change
// could keep the same identity.
bool IsRecentIdentity(const FileIdentity& identity);

}  // namespace tavrin
