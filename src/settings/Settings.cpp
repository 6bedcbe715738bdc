#include "settings/Settings.h"

#include "common/Error.h"
#include "common/FileIO.h"
#include "settings/IniFile.h"
#include "settings/SourceList.h"

namespace tavrin {

namespace {

IniFile ReadSettingsFile(const std::string& path) {
  try {
    return IniFile::Parse(ReadWholeFile(NativePath(path), kSettingsFileLimit));
  } catch (const FileError&) {
    return IniFile{};  // every key falls back to its default
  }
}

}  // namespace

void LoadSettings(TSplash& splash, const std::string& path) {
  const IniFile ini = ReadSettingsFile(path);
  splash.SourceFileMask = ini.ReadString(kSettingsSection, "SourceFileMask").value_or("");
  splash.SourceFPS = ReadProfileInteger(ini.ReadString(kSettingsSection, "SourceFPS"), 0);
  // UseDither24to15bit may also be present; every frame is dithered whatever it says.
  splash.Flags = 0;
  if (ReadProfileBool(ini.ReadString(kSettingsSection, "WaitForTerminate"), false)) {
    splash.Flags |= kFlagWaitForTerminate;
  }
  if (ReadProfileBool(ini.ReadString(kSettingsSection, "AlreadyAllDraw"), false)) {
    splash.Flags |= kFlagAlreadyAllDraw;
  }
}

}  // namespace tavrin
