// Feeds arbitrary bytes to the settings reader the way a splash.ini reaches it:
// parse the profile, read every setting, convert the numbers and match the
// source mask against a frame name. Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  const tavrin::IniFile ini = tavrin::ParseIniFile(bytes);
  const auto mask = ini.ReadString(tavrin::kSettingsSection, "SourceFileMask");
  (void)tavrin::ReadProfileInteger(ini.ReadString(tavrin::kSettingsSection, "SourceFPS"), 0);
  (void)tavrin::ReadProfileBool(ini.ReadString(tavrin::kSettingsSection, "WaitForTerminate"), false);
  (void)tavrin::ReadProfileBool(ini.ReadString(tavrin::kSettingsSection, "AlreadyAllDraw"), false);
  if (mask) {
    (void)tavrin::MatchesFileMask("frame001.bmp", *mask);
    (void)tavrin::CompareFileNames(*mask, "frame001.bmp");
  }
  return 0;
}
