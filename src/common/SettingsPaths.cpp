/*
 * Derives sibling paths by cutting the settings path's text, without touching the file system.
 */
#include "common/SettingsPaths.h"

namespace tavrin {
namespace {

// Where the file name starts: just after the last "\" or "/".
std::size_t FileNameStart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

std::string BaseDirOf(const std::string& settingsPath) { return settingsPath.substr(0, FileNameStart(settingsPath)); }

std::string LogPathFor(const std::string& settingsPath) {
  const std::size_t dot = settingsPath.rfind('.');
  // A dot before the file name belongs to a folder: in "a.b/c" it is at 1 and the name starts at
  // 4.
  const bool hasExtension = dot != std::string::npos && dot >= FileNameStart(settingsPath);
  return (hasExtension ? settingsPath.substr(0, dot) : settingsPath) + ".log";
}

}  // namespace tavrin
