/*
 * Runs a watch on its own thread over a project that a test edits, and checks the outputs against
 * a conversion made from scratch. To know when the watch has caught up, SettlingChanges sits
 * between it and the system's change source: Settle writes a marker file into each marker folder,
 * and the watch counts as settled once the markers have come through and it waits with nothing
 * queued. A test edits, calls Settle, then hands the result to CheckOutputs. Two threads meet
 * here, so each class guards its shared state with its own mutex.
 */
#include "WatchedProject.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "TempDir.h"
#include "common/TemporaryName.h"
#include "convert/ConversionRun.h"
#include "convert/Startup.h"

namespace tavrin::test {
namespace {

// A missing file gives nullopt and an empty one an empty string, so comparing pairs tells them
// apart.
std::optional<std::string> ReadIfThere(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  return ReadFileText(path);
}

// Named so that no mask of the tests matches it.
std::string MarkerName(long long number, std::size_t folder) {
  // The number keeps a marker of an earlier Settle from answering a later one; the second part is
  // the folder's place in markerFolders_.
  return "settle-" + std::to_string(number) + "-" + std::to_string(folder) + ".marker";
}

// The settings file's folder first, then folders.
std::vector<std::filesystem::path> WithFolderOf(const std::string& settingsPath,
                                                std::vector<std::filesystem::path> folders) {
  folders.insert(folders.begin(), std::filesystem::path(settingsPath).parent_path());
  return folders;
}

// Copies a project as a pass reads it: links as the files and folders they
// lead to, and no temporary of the outputs (the splash.ani a pass replaced is
// removed only after the pass was reported, so it may be going as we copy).
void CopyAsAPassReads(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directory(to);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (IsTemporaryName(name)) continue;
    if (std::filesystem::is_directory(entry.path())) {
      CopyAsAPassReads(entry.path(), to / name);
    } else {
      std::filesystem::copy(entry.path(), to / name);
    }
  }
}

}  // namespace

OutputPair ReadOutputs(const std::filesystem::path& settingsFolder) {
  return {ReadIfThere(settingsFolder / "splash.ani"), ReadIfThere(settingsFolder / "splash.log")};
}

// Afterwards the same path names a different directory, while anything holding the old one open is
// left with a folder that was renamed and deleted. Links inside are copied as links.
void ReplaceFolder(const std::filesystem::path& folder) {
  const std::filesystem::path old = folder.string() + ".old";
  std::filesystem::rename(folder, old);
  std::filesystem::create_directory(folder);
  for (const auto& entry : std::filesystem::directory_iterator(old)) {
    std::filesystem::copy(entry.path(), folder / entry.path().filename(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }
  std::filesystem::remove_all(old);
}

// Gives nullopt when the run is refused or throws. The outputs are read into memory before the
// temporary copy is removed on return.
std::optional<OutputPair> FreshConversion(const std::filesystem::path& projectFolder,
                                          const std::filesystem::path& settingsInProject) {
  TempDir fresh;
  const std::filesystem::path copy = fresh / "project";
  CopyAsAPassReads(projectFolder, copy);
  // settingsInProject has to be relative: joining an absolute path would drop the copy's, and the
  // removals below would hit the real outputs.
  const std::filesystem::path settings = copy / settingsInProject;
  // Outputs copied along with the project must go, or an old pair could pass for a fresh one.
  std::filesystem::remove(settings.parent_path() / "splash.ani");
  std::filesystem::remove(settings.parent_path() / "splash.log");
  try {
    TSplash splash;
    if (!PrepareRun(splash, settings.string()).empty()) return std::nullopt;
    ConversionRun(splash, settings.string(), {.jobs = 1}).Run();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return ReadOutputs(settings.parent_path());
}

std::vector<int> SettlingChanges::Watch(const std::vector<FolderToWatch>& folders) {
  // Watching comes before the search for markers: one made earlier is found by the search, one
  // made later arrives as a change, and none falls in between.
  std::vector<int> watched = system_.Watch(folders);
  // Markers made before their folder was watched (the folder was being
  // replaced) are found here instead.
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < markerFolders_.size(); ++i) {
    std::error_code ec;
    if (std::filesystem::exists(markerFolders_[i] / MarkerName(asked_, i), ec)) Marked(i);
  }
  return watched;
}

// The caller holds mutex_. Only when the last folder's marker is seen does marked_ move up to the
// current number; seeing one twice does no harm.
void SettlingChanges::Marked(std::size_t folder) {
  if (folder >= seen_.size()) return;
  seen_[folder] = true;
  if (std::find(seen_.begin(), seen_.end(), false) == seen_.end()) marked_ = asked_;
}

// Only looks at the changes and hands them on whole, markers included. Names with an older number,
// such as from the removal of the last markers, match nothing.
std::vector<ChangeSource::Change> SettlingChanges::Seen(std::vector<Change> changes) {
  std::lock_guard lock(mutex_);
  for (const Change& change : changes) {
    for (std::size_t i = 0; i < markerFolders_.size(); ++i) {
      if (change.name == MarkerName(asked_, i)) Marked(i);
    }
  }
  return changes;
}

std::vector<ChangeSource::Change> SettlingChanges::Wait(std::optional<std::chrono::milliseconds> timeout) {
  // A wait without a timeout is the watch waiting for the next change, with
  // every pass finished: idle, once nothing is queued.
  if (timeout) return Seen(system_.Wait(timeout));
  std::vector<Change> queued = Seen(system_.Wait(std::chrono::milliseconds(0)));
  if (!queued.empty() || system_.Interrupted()) return queued;
  {
    std::lock_guard lock(mutex_);
    // Takes marked_, not asked_: if 3 was asked and only one of two folders has shown its marker,
    // marked_ is still below 3 and Settle goes on waiting.
    answered_ = marked_;
  }
  settled_.notify_all();
  return Seen(system_.Wait(std::nullopt));
}

// Returns false if the watch has not answered within a minute.
bool SettlingChanges::Settle() {
  long long ask = 0;
  {
    std::lock_guard lock(mutex_);
    // The new number and the cleared seen_ must be in place before any marker is written, or a
    // quick change would be matched against the old number and lost.
    ask = ++asked_;
    seen_.assign(markerFolders_.size(), false);
  }
  for (std::size_t i = 0; i < markerFolders_.size(); ++i) {
    std::error_code ec;
    // For ask 3 this removes settle-2-0.marker before settle-3-0.marker is written. The error is
    // ignored, as there may be no earlier marker.
    std::filesystem::remove(markerFolders_[i] / MarkerName(ask - 1, i), ec);
    std::ofstream(markerFolders_[i] / MarkerName(ask, i)).put('\n');
  }
  std::unique_lock lock(mutex_);
  return settled_.wait_for(lock, std::chrono::minutes(1), [&] { return answered_ >= ask; });
}

// The thread has to start last: it enters Run at once, which uses changes_ and reports to this
// object.
WatchedProject::WatchedProject(const std::string& settingsPath, std::vector<std::filesystem::path> markerFolders,
                               std::chrono::milliseconds quiet)
    : settingsPath_(settingsPath),
      changes_(WithFolderOf(settingsPath, std::move(markerFolders))),
      watch_(std::make_unique<tavrin::Watch>(
          WatchOptions{.settingsPath = settingsPath, .run = {.jobs = 2}, .quiet = quiet, .changes = &changes_}, *this)),
      thread_([this] { watch_->Run(); }) {}

WatchedProject::~WatchedProject() {
  // Stop, then join, while the members the thread uses still exist.
  watch_->Stop();
  thread_.join();
}

void WatchedProject::PassFinished(const PassReport& report) {
  std::lock_guard lock(mutex_);
  passes_.push_back(report);
  // Read right at the report, before a later pass can replace the files. A failed pass leaves
  // lastWritten_ at the last good pair.
  if (report.ok) lastWritten_ = ReadOutputs(settingsPath_.parent_path());
}

WatchedProject::Settled WatchedProject::Settle() {
  // Called without holding mutex_: PassFinished needs it for the passes that are still to end.
  if (!changes_.Settle()) throw std::runtime_error("the watch did not settle within a minute");
  std::lock_guard lock(mutex_);
  Settled settled{std::move(passes_), std::move(lastWritten_)};
  passes_.clear();
  // An optional that was moved from still holds a value, so without the reset the next Settle
  // would report a pair no pass had written since.
  lastWritten_.reset();
  return settled;
}

// Returns an empty string when all is as it must be, otherwise what is wrong. Only the last pass
// is judged, as an earlier one may have read the project between two edits.
std::string WatchedProject::CheckOutputs(const Settled& settled, const OutputPair& before,
                                         const std::filesystem::path& projectFolder) const {
  const OutputPair now = ReadOutputs(settingsPath_.parent_path());
  // Where the settings file is named in the project, not where a link leads.
  const std::filesystem::path settingsInProject =
      std::filesystem::absolute(settingsPath_).lexically_relative(std::filesystem::absolute(projectFolder));
  // For /t/p/sub/splash.ini in project /t/p the relative path is sub/splash.ini, which finds the
  // same file in the copy.
  const std::optional<OutputPair> fresh = FreshConversion(projectFolder, settingsInProject);
  if (settled.passes.empty()) {
    // Nothing that matters changed: what stood still stands.
    if (now != (fresh ? *fresh : before)) return "no pass, and the outputs are not what they must be";
    return "";
  }
  const PassReport& last = settled.passes.back();
  if (last.ok) {
    if (!fresh) return "pass " + std::to_string(last.number) + " succeeded where a fresh conversion fails";
    if (now.ani != fresh->ani) return "splash.ani differs from a fresh conversion's";
    if (now.log != fresh->log) return "the log differs from a fresh conversion's";
    return "";
  }
  if (fresh) return "pass " + std::to_string(last.number) + " failed where a fresh conversion succeeds: " + last.error;
  // If a good pass came before the failed one, its pair must still stand; if none did, the pair
  // from before the edits must.
  if (now != settled.written.value_or(before)) return "a failed pass did not leave the previous pair whole";
  return "";
}

}  // namespace tavrin::test
