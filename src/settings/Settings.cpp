/*
 * Fills the run state's settings from one parse of the settings file, and separately guesses the
 * encoding of a file that is not UTF-8. Loading overwrites its fields on each call, so a key gone
 * from the file returns to its default.
 */
#include "settings/Settings.h"

#include "common/Error.h"
#include "common/FileIO.h"
#include "settings/IniFile.h"
#include "settings/SourceList.h"

namespace tavrin {

namespace {

IniFile ReadSettingsFile(const std::string& path, const std::optional<Charset>& encoding) {
  try {
    // Only FileError becomes an empty result; other exceptions reach the caller.
    return IniFile::Parse(ReadWholeFile(NativePath(path), kSettingsFileLimit), encoding);
  } catch (const FileError&) {
    return IniFile{};  // every key falls back to its default
  }
}

}  // namespace

void LoadSettings(TSplash& splash, const std::string& path, const std::optional<Charset>& encoding) {
  const IniFile ini = ReadSettingsFile(path, encoding);
  splash.SourceFileMask = ini.ReadString(kSettingsSection, "SourceFileMask").value_or("");
  splash.SourceFPS = ReadProfileInteger(ini.ReadString(kSettingsSection, "SourceFPS"), 0);
  // UseDither24to15bit may also be present; every frame is dithered whatever it says.
  splash.Flags = 0;
  // Values are read as integers: "-1" sets the flag, while "yes" is no number and leaves it clear.
  if (ReadProfileBool(ini.ReadString(kSettingsSection, "WaitForTerminate"), false)) {
    splash.Flags |= kFlagWaitForTerminate;
  }
  if (ReadProfileBool(ini.ReadString(kSettingsSection, "AlreadyAllDraw"), false)) {
    splash.Flags |= kFlagAlreadyAllDraw;
  }
  splash.Resize = ReadProfileBool(ini.ReadString(kSettingsSection, "Resize"), false);
  splash.Tolerance = ReadProfileInteger(ini.ReadString(kSettingsSection, "Tolerance"), 0);
  splash.MaxSize = ReadProfileInteger(ini.ReadString(kSettingsSection, "MaxSize"), 0);
  splash.Fit = ReadProfileBool(ini.ReadString(kSettingsSection, "Fit"), false);
}

std::optional<std::string> LikelySettingsEncoding(std::span<const std::byte> bytes) {
  if (!Charset::SystemAnsi().IsUtf8()) return std::nullopt;  // read in the code page already
  // Plain ASCII is valid UTF-8, so it needs no guess.
  if (HasByteOrderMark(bytes) || IsValidUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
    return std::nullopt;
  }
  const std::optional<Charset> japanese = Charset::Named("CP932");
  // CP932 goes first because only this guess is tested against the bytes; CP1252 is the untested
  // fallback, also when CP932 is unavailable.
  if (japanese && japanese->DecodesCleanly(bytes)) return "CP932";
  return "CP1252";
}

}  // namespace tavrin
