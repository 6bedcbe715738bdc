#pragma once
// Tells of changes in a few folders: files created, written, renamed in or
// out, removed (inotify on Linux, ReadDirectoryChangesW on Windows). Only the
// folders' own entries are watched, not their sub-folders' contents; a folder
// watched for its names only tells of entries made, removed and renamed, not
// of writes to its files.
//
// A folder is watched as the folder its path led to when it was named; to
// follow a path that now leads elsewhere (the folder renamed, removed,
// replaced), name the folders again (Watch): a folder still the same keeps its
// watch, and nothing it saw meanwhile is lost.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {

// A folder to watch, and what of it.
struct FolderToWatch {
  // Not explicit: a path alone is a folder watched for everything.
  FolderToWatch(std::filesystem::path folder, bool onlyNames = false) : path(std::move(folder)), namesOnly(onlyNames) {}

  std::filesystem::path path;
  // Only its entries' names: made, removed, renamed in or out (on Linux also
  // a change of an entry's mode or owner), and not writes to its files; what
  // a folder on the way to others needs, at no cost while files in it are
  // written (a log growing in a parent folder).
  bool namesOnly = false;
};

// Where a watch gets its changes and its time: the system's folders and clock
// (FolderWatcher), or a test's script of them.
class ChangeSource {
 public:
  // One changed entry. An empty name says that changes were lost (the
  // system's queue overflowed, or the folder itself went away): anything in
  // that folder may have changed.
  struct Change {
    std::size_t folder = 0;  // index into the folders of the latest Watch
    std::string name;        // the entry's name, UTF-8 on Windows
  };

  virtual ~ChangeSource() = default;

  // Watches these folders from now on, and no others; a folder named twice,
  // or two paths of one folder, are watched once, under every index, for
  // everything any of them asks. For each folder, 0 when it is watched, or
  // the reason it is not (an errno value: ENOENT or ENOTDIR for a path that
  // leads to no folder now).
  virtual std::vector<int> Watch(const std::vector<FolderToWatch>& folders) = 0;

  // Waits up to timeout (forever when nullopt) for changes, and returns
  // every change seen by then; empty after the timeout, or once Interrupt was
  // called (then at once, every time).
  virtual std::vector<Change> Wait(std::optional<std::chrono::milliseconds> timeout) = 0;

  // From any thread: the current Wait and every later one return at once.
  virtual void Interrupt() = 0;
  virtual bool Interrupted() const = 0;

  // The time the timeouts of Wait are measured in.
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

class FolderWatcher final : public ChangeSource {
 public:
  // Watches nothing yet. Throws tavrin::Error when the system gives no watcher.
  FolderWatcher();
  ~FolderWatcher() override;
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  std::vector<int> Watch(const std::vector<FolderToWatch>& folders) override;
  std::vector<Change> Wait(std::optional<std::chrono::milliseconds> timeout) override;
  void Interrupt() override;
  bool Interrupted() const override;
  std::chrono::steady_clock::time_point Now() const override { return std::chrono::steady_clock::now(); }

 private:
  struct System;
  std::unique_ptr<System> system_;
};

}  // namespace tavrin
