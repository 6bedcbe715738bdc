#include "convert/WatchPlan.h"

#include <algorithm>
#include <cerrno>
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

// Links followed from a frame to its file, at most (as the system does).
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
  Folder(settingsFolder).names.push_back(PathUtf8(settings.filename()));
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
  AddLinkTargets(frames, pattern);
}

std::vector<std::filesystem::path> WatchPlan::Paths() const {
  std::vector<std::filesystem::path> paths;
  for (const WatchedFolder& folder : folders_) paths.push_back(folder.path);
  return paths;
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
  const std::vector<int> reasons = source.Watch(Paths());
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
    WatchedFolder& folder = Folder(from);
    folder.names.push_back(component);
    folder.required = folder.required || required;
    from /= NativePath(component);
  }
  Folder(from).required = Folder(from).required || required;
  return from;
}

// A frame that is a symbolic link is read through its target: each link on
// the way is watched for in its folder.
void WatchPlan::AddLinkTargets(const std::filesystem::path& framesFolder, const std::string& mask) {
  std::error_code ec;
  for (auto entry = std::filesystem::directory_iterator(FolderOrCurrent(framesFolder), ec);
       !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    const std::string name = PathUtf8(entry->path().filename());
    std::error_code linkError;
    if (!entry->is_symlink(linkError) || IsTemporaryName(name) || !MatchesFileMask(name, mask)) continue;
    std::filesystem::path link = framesFolder / entry->path().filename();
    for (int hop = 0; hop < kMostLinkHops && std::filesystem::is_symlink(link, linkError); ++hop) {
      std::filesystem::path target = std::filesystem::read_symlink(link, linkError);
      if (linkError) break;
      if (target.is_relative()) target = link.parent_path() / target;
      // The target's folder where the system finds it, and every folder on
      // the way there, as for the settings folder.
      const std::filesystem::path folder = std::filesystem::weakly_canonical(target.parent_path(), linkError);
      if (linkError) break;
      const std::filesystem::path targetFolder = AddWay(folder.root_path(), Components(folder), false);
      Folder(targetFolder).names.push_back(PathUtf8(target.filename()));
      link = targetFolder / target.filename();
    }
  }
}

}  // namespace tavrin
