#pragma once
// What a pass of the watch reads, so what it watches, and which changes
// matter: the settings file's folder and every folder on the way to it, the
// folders the mask names, and, for a settings file or frames that are
// symbolic links, the way the system takes to each target, every link on it
// watched for in its folder; each folder with the entries in it whose change
// may change a pass. The folders that hold what a pass reads (the settings
// file, the frames, a link's target) are watched for writes to their files;
// the others, on the way to those, only for their entries' names.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/FolderWatcher.h"
#include "common/Text.h"

namespace tavrin {

// A folder a pass reads through, with the entries in it whose change may
// change what the pass does.
struct WatchedFolder {
  std::filesystem::path path;
  std::vector<std::string> names;  // by name: the next folder on a way, the settings file, a link's target
  std::string mask;                // by the mask's file name pattern; empty for none
  bool required = false;           // the settings folder and the mask's: what cannot be watched is an error
  bool writes = false;             // holds a file a pass reads: written files count, not only names
  bool operator==(const WatchedFolder&) const = default;
};

class WatchPlan {
 public:
  WatchPlan() = default;
  // The plan for the settings file as it is now, and the folders as they
  // are; a settings file that cannot be read plans its own folders only.
  WatchPlan(const std::string& settingsPath, const std::optional<Charset>& encoding);
  bool operator==(const WatchPlan&) const = default;

  std::vector<FolderToWatch> Folders() const;

  // Whether a change reported for the folders of Folders may change a pass.
  bool Matters(const ChangeSource::Change& change) const;
  bool AnyMatters(const std::vector<ChangeSource::Change>& changes) const;

  // Watches the folders through source. Throws tavrin::Error naming a
  // required folder that is there but cannot be watched; a folder not there
  // (now) is watched for in the folder before it on its way.
  void WatchThrough(ChangeSource& source) const;

 private:
  WatchedFolder& Folder(const std::filesystem::path& path);
  std::filesystem::path AddWay(std::filesystem::path from, const std::vector<std::string>& components, bool required);
  void AddName(const std::filesystem::path& folder, std::string name);
  std::optional<std::filesystem::path> ResolvedFolder(const std::filesystem::path& folder);
  void AddLinkTargets(const std::filesystem::path& framesFolder, const std::string& mask);
  void AddWayThroughLinks(std::filesystem::path folder, const std::filesystem::path& name);

  std::vector<WatchedFolder> folders_;
  std::string logName_;
};

}  // namespace tavrin
