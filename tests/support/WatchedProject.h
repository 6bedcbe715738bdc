#pragma once
// A watch running on the system's folder watcher, for tests of what it does
// with real folders: Settle waits, without any guessed sleep, until the watch
// has seen every change made so far and finished the passes they started.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/FolderWatcher.h"
#include "convert/Watch.h"

namespace tavrin::test {

// splash.ani and its log as they are on disk; nullopt for a missing one.
struct OutputPair {
  std::optional<std::string> ani;
  std::optional<std::string> log;
  bool operator==(const OutputPair&) const = default;
};

OutputPair ReadOutputs(const std::filesystem::path& settingsFolder);

// mv folder folder.old && mkdir folder && cp -a folder.old/* folder/ &&
// rm -r folder.old: the folder replaced by a copy, links copied as links.
void ReplaceFolder(const std::filesystem::path& folder);

// What a conversion without any cache writes from the project as it is now
// (links followed), in a folder of its own: nullopt when it fails.
std::optional<OutputPair> FreshConversion(const std::filesystem::path& projectFolder,
                                          const std::filesystem::path& settingsInProject);

// The system's watcher, telling the test when the watch is idle: it saw the
// marker files Settle made in the marker folders (so every change made there
// before them, where the system tells of changes late, as Wine does, and
// only in order within a folder), or found them there when it watched the
// folders again; then looked once more for changes before it waited for the
// next, and found none.
class SettlingChanges : public ChangeSource {
 public:
  explicit SettlingChanges(std::vector<std::filesystem::path> markerFolders)
      : markerFolders_(std::move(markerFolders)) {}

  std::vector<int> Watch(const std::vector<FolderToWatch>& folders) override;
  std::vector<Change> Wait(std::optional<std::chrono::milliseconds> timeout) override;
  void Interrupt() override { system_.Interrupt(); }
  bool Interrupted() const override { return system_.Interrupted(); }
  std::chrono::steady_clock::time_point Now() const override { return system_.Now(); }

  // Returns once the watch, after this call began, was idle; false after a
  // minute (a guard against a hang, not a timing).
  bool Settle();

 private:
  std::vector<Change> Seen(std::vector<Change> changes);
  // With mutex_ held: the markers of the latest Settle all seen.
  void Marked(std::size_t folder);

  FolderWatcher system_;
  std::vector<std::filesystem::path> markerFolders_;
  std::mutex mutex_;
  std::condition_variable settled_;
  long long asked_ = 0;     // Settle calls so far
  std::vector<bool> seen_;  // of the latest Settle's markers, by folder
  long long marked_ = 0;    // the last Settle whose markers the watch saw
  long long answered_ = 0;  // the last marker seen before the watch found nothing left
};

// A watch of a settings file on its own thread, with every pass recorded
// and the outputs each successful pass left.
class WatchedProject : public WatchObserver {
 public:
  // The settings folder and markerFolders (where the changes of a test
  // happen) are settled on.
  explicit WatchedProject(const std::string& settingsPath, std::vector<std::filesystem::path> markerFolders = {},
                          std::chrono::milliseconds quiet = std::chrono::milliseconds(20));
  ~WatchedProject() override;

  // The passes finished since the previous Settle, and what the last
  // successful one among them left.
  struct Settled {
    std::vector<PassReport> passes;
    std::optional<OutputPair> written;
  };

  // Settles the watch (SettlingChanges::Settle); throws std::runtime_error
  // when it does not.
  Settled Settle();

  // After Settle: whether the outputs are what they must be after those
  // passes: a fresh conversion's when the last pass succeeded; when it failed
  // (as a fresh conversion must), those of the last successful pass among
  // them or, with none, `before`. Without a pass (nothing that matters
  // changed), a fresh conversion's, or `before` where that fails. Empty when
  // they are; otherwise what is wrong. projectFolder holds everything the
  // settings file reads.
  std::string CheckOutputs(const Settled& settled, const OutputPair& before,
                           const std::filesystem::path& projectFolder) const;

  void PassFinished(const PassReport& report) override;

 private:
  std::filesystem::path settingsPath_;
  SettlingChanges changes_;
  std::unique_ptr<tavrin::Watch> watch_;
  std::mutex mutex_;
  std::vector<PassReport> passes_;
  std::optional<OutputPair> lastWritten_;  // by the last successful pass since the previous Settle
  std::thread thread_;
};

}  // namespace tavrin::test
