#pragma once
// Tells of changes in a few folders: files created, written, renamed in or
// out, removed (inotify on Linux, ReadDirectoryChangesW on Windows). Only the
// folders' own entries are watched, not their sub-folders' contents.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class FolderWatcher {
 public:
  // One changed entry. An empty name says that changes were lost (the
  // system's queue overflowed, or the folder itself went away): anything in
  // that folder may have changed.
  struct Change {
    std::size_t folder = 0;  // index into the folders watched
    std::string name;        // the entry's name, UTF-8 on Windows
  };

  // Starts watching; a folder named twice is watched once, under both
  // indices. Throws tavrin::Error naming a folder that cannot be watched.
  explicit FolderWatcher(const std::vector<std::filesystem::path>& folders);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Waits up to timeout (forever when nullopt) for changes, and returns
  // every change seen by then; empty after the timeout, or once Interrupt was
  // called (then at once, every time).
  std::vector<Change> Wait(std::optional<std::chrono::milliseconds> timeout);

  // From any thread: the current Wait and every later one return at once.
  void Interrupt();
  bool Interrupted() const;

 private:
  struct System;
  std::unique_ptr<System> system_;
};

}  // namespace tavrin
