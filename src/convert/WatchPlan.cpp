#include "convert/WatchPlan.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string_view>
#include <system_error>

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "common/TemporaryName.h"
#include "common/Translate.h"
#include "output/AniFormat.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"

namespace tavrin {
namespace {

// Links followed on the way to a file, at most (as the system does).
constexpr int kMostLinkHops = 40;

std::vector<std::string> Components(const std::filesystem::path& path) {
  std::vector<std::string> components;
  for (const std::filesystem::path& part : path.relative_path()) {
    if (!part.empty()) components.push_back(PathUtf8(part));
  }
  return components;
}

std::vector<std::string> SplitFolders(std::string_view folders) {
  std::vector<std::string> components;
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find_first_of("\\/", at), folders.size());
    if (end > at) components.emplace_back(folders.substr(at, end - at));
    at = end + 1;
  }
  return components;
}

}  // namespace

WatchPlan::WatchPlan(const std::string& settingsPath, const std::optional<Charset>& encoding) {
  const std::filesystem::path settings = NativePath(settingsPath);
  logName_ = PathUtf8(NativePath(LogPathFor(settingsPath)).filename());
  const std::filesystem::path settingsFolder = settings.parent_path();
  // The folders above the settings folder may be out of reach (a folder that
  // can be passed but not read): watched where they can be.
  const std::vector<std::string> above = Components(settingsFolder);
  AddWay(settingsFolder.root_path(), above, false);
  Folder(settingsFolder).required = true;
  Folder(settingsFolder).writes = true;
  AddName(settingsFolder, PathUtf8(settings.filename()));
  // A settings file that is a link is read from its target.
  std::error_code linkError;
  if (std::filesystem::is_symlink(settings, linkError)) {
    if (const auto resolved = ResolvedFolder(settingsFolder)) AddWayThroughLinks(*resolved, settings.filename());
  }
  TSplash splash;
  try {
    LoadSettings(splash, settingsPath, encoding);
  } catch (const std::exception&) {
    return;  // the pass will tell what is wrong with it
  }
  const std::string& mask = splash.SourceFileMask;
  const std::size_t split = mask.find_last_of("\\/");
  const std::string pattern = split == std::string::npos ? mask : mask.substr(split + 1);
  const std::filesystem::path frames =
      AddWay(settingsFolder,
             split == std::string::npos ? std::vector<std::string>() : SplitFolders(mask.substr(0, split)), true);
  Folder(frames).mask = pattern;
  Folder(frames).writes = true;
  AddLinkTargets(frames, pattern);
}

std::vector<FolderToWatch> WatchPlan::Folders() const {
  std::vector<FolderToWatch> folders;
  for (const WatchedFolder& folder : folders_) folders.emplace_back(folder.path, !folder.writes);
  return folders;
}

bool WatchPlan::Matters(const ChangeSource::Change& change) const {
  const std::string& name = change.name;
  if (name.empty() || change.folder >= folders_.size()) return true;
  if (IsTemporaryName(name) || EqualIgnoringAsciiCase(name, kAniFileName) || EqualIgnoringAsciiCase(name, logName_)) {
    return false;
  }
  const WatchedFolder& folder = folders_[change.folder];
  for (const std::string& known : folder.names) {
    if (EqualIgnoringAsciiCase(name, known)) return true;
  }
  return !folder.mask.empty() && MatchesFileMask(name, folder.mask);
}

bool WatchPlan::AnyMatters(const std::vector<ChangeSource::Change>& changes) const {
  return std::any_of(changes.begin(), changes.end(), [&](const ChangeSource::Change& c) { return Matters(c); });
}

void WatchPlan::WatchThrough(ChangeSource& source) const {
  const std::vector<int> reasons = source.Watch(Folders());
  for (std::size_t i = 0; i < folders_.size() && i < reasons.size(); ++i) {
    const int reason = reasons[i];
    if (folders_[i].required && reason != 0 && reason != ENOENT && reason != ENOTDIR) {
      throw Error(FormatText(Tr("Cannot watch folder \"%1\". %2"), PathUtf8(FolderOrCurrent(folders_[i].path)),
                             SystemReason(reason)));
    }
  }
}

WatchedFolder& WatchPlan::Folder(const std::filesystem::path& path) {
  for (WatchedFolder& folder : folders_) {
    if (folder.path == path) return folder;
  }
  WatchedFolder& added = folders_.emplace_back();
  added.path = path;
  return added;
}

// Watches every folder on the way from `from` through components, each for
// the name of the next, so that one renamed, removed or replaced on the way
// is noticed. Returns the last folder.
std::filesystem::path WatchPlan::AddWay(std::filesystem::path from, const std::vector<std::string>& components,
                                        bool required) {
  for (const std::string& component : components) {
    AddName(from, component);
    Folder(from).required = Folder(from).required || required;
    from /= NativePath(component);
  }
  Folder(from).required = Folder(from).required || required;
  return from;
}

void WatchPlan::AddName(const std::filesystem::path& folder, std::string name) {
  std::vector<std::string>& names = Folder(folder).names;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

// The folder as the system finds it (absolute, no link on its way), with
// every folder from the root to it watched for the next's name; nullopt when
// there is none now.
std::optional<std::filesystem::path> WatchPlan::ResolvedFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(FolderOrCurrent(folder), ec);
  if (ec) return std::nullopt;
  AddWay(resolved.root_path(), Components(resolved), false);
  return resolved;
}

// A frame that is a symbolic link is read through its target.
void WatchPlan::AddLinkTargets(const std::filesystem::path& framesFolder, const std::string& mask) {
  std::optional<std::filesystem::path> resolved;
  std::error_code ec;
  for (auto entry = std::filesystem::directory_iterator(FolderOrCurrent(framesFolder), ec);
       !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    const std::string name = PathUtf8(entry->path().filename());
    std::error_code linkError;
    if (!entry->is_symlink(linkError) || IsTemporaryName(name) || !MatchesFileMask(name, mask)) continue;
    if (!resolved) resolved = ResolvedFolder(framesFolder);
    if (!resolved) return;
    AddWayThroughLinks(*resolved, entry->path().filename());
  }
}

// The way the system takes from folder (as ResolvedFolder gives it) through
// name: each entry on it watched for in its folder, and each link on it
// followed as the system follows it (from the link's folder; ".." from where
// the way has led), so that a link retargeted anywhere on the way (a folder
// link `current` on the way of `frame -> ../renders/current/r.bmp`) is
// noticed. The folder of the file the way ends at is watched for writes.
void WatchPlan::AddWayThroughLinks(std::filesystem::path folder, const std::filesystem::path& name) {
  std::deque<std::filesystem::path> way{name};
  for (int hops = 0; !way.empty();) {
    const std::filesystem::path part = std::move(way.front());
    way.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      folder = folder.parent_path();  // no link on its way: the parent is where ".." leads
      continue;
    }
    AddName(folder, PathUtf8(part));
    const std::filesystem::path entry = folder / part;
    std::error_code linkError;
    if (!std::filesystem::is_symlink(entry, linkError)) {
      if (way.empty()) {
        Folder(folder).writes = true;
      } else {
        folder = entry;
      }
      continue;
    }
    if (++hops > kMostLinkHops) return;
    const std::filesystem::path target = std::filesystem::read_symlink(entry, linkError);
    if (linkError) return;
    if (target.has_root_path()) folder = target.root_path();
    const std::filesystem::path rest = target.has_root_path() ? target.relative_path() : target;
    way.insert(way.begin(), rest.begin(), rest.end());
  }
}

}  // namespace tavrin
