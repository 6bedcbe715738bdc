#include "convert/Hints.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "convert/Startup.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"
#include "sources/PngReader.h"

namespace tavrin {
namespace {

const std::string kSection = std::string("[") + kSettingsSection + "]";

bool StartsWith(std::span<const std::byte> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char p, std::byte b) { return std::byte(static_cast<unsigned char>(p)) == b; });
}

// What a settings file holds when it is no text (a NUL byte gives it away, except
// in UTF-16 text, which the reader takes), or nothing when it is text.
std::optional<std::string> NonTextContent(std::span<const std::byte> bytes) {
  if (HasPngSignature(bytes)) return "a PNG image";
  if (HasByteOrderMark(bytes)) return std::nullopt;
  if (std::find(bytes.begin(), bytes.end(), std::byte{0}) == bytes.end()) return std::nullopt;
  if (StartsWith(bytes, "BM")) return "a BMP image";
  return "binary data";
}

// The one explanation when the settings file gave no settings at all. The
// file's bytes and settings are kept for the other hints.
std::optional<std::string> SettingsFileHint(const std::string& settingsPath, const std::optional<Charset>& encoding,
                                            std::vector<std::byte>& bytes, std::optional<IniFile>& ini) {
  try {
    bytes = ReadWholeFile(NativePath(settingsPath), kSettingsFileLimit);
  } catch (const FileError& e) {
    return std::string("no setting was read: ") + e.what();
  }
  if (const auto content = NonTextContent(bytes)) {
    return settingsPath + " holds " + *content + ", not the text of a settings file (give the path of splash.ini)";
  }
  ini = IniFile::Parse(bytes, encoding);
  if (!ini->HasSection(kSettingsSection)) {
    return settingsPath + " has no section " + kSection + ", so no setting was read";
  }
  return std::nullopt;
}

std::string CountOf(std::size_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Where the frames were looked for, for "Image file not found.".
std::string MaskHint(const TSplash& splash, const IniFile& ini, const std::string& settingsPath) {
  const std::optional<std::string> written = ini.ReadString(kSettingsSection, "SourceFileMask");
  if (!written) return "SourceFileMask is missing from " + kSection + " in " + settingsPath;
  if (written->empty()) return "SourceFileMask has no value in " + kSection + " of " + settingsPath;

  const std::string& mask = splash.SourceFileMask;
  const std::string maskFolder = BaseDirOf(mask);
  const std::string folder = splash.BaseDir + maskFolder;
  const std::string pattern = "\"" + mask.substr(maskFolder.size()) + "\"";
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(NativePath(folder), ec)) {
    return "the folder " + folder + " does not exist (searched for " + pattern + ")";
  }
  NameList files;
  ListSourceFiles(folder, "*", files);
  const std::string settingsName = PathUtf8(NativePath(settingsPath).filename());
  std::size_t others = 0;  // the settings file is no frame candidate
  std::string_view example;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i] == settingsName) continue;
    if (others++ == 0) example = files[i];
  }
  std::string where = folder.empty() ? "the current folder" : folder;
  if (others == 0) return "no file in " + where + " matches " + pattern + " (the folder holds no other file)";
  return "no file in " + where + " matches " + pattern + " (the folder holds " + CountOf(others, "other file") +
         ", e.g. " + std::string(example) + ")";
}

bool IsDecimalInteger(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the file says instead of a frame rate, for "SourceFPS is zero."; nothing
// when it really says 0.
std::optional<std::string> FpsHint(const IniFile& ini, const std::string& settingsPath) {
  const std::optional<std::string> written = ini.ReadString(kSettingsSection, "SourceFPS");
  if (!written) return "SourceFPS is missing from " + kSection + " in " + settingsPath;
  if (written->empty()) return "SourceFPS has no value in " + kSection + " of " + settingsPath;
  if (ReadProfileInteger(written, 1) == 0) return std::nullopt;  // a zero, written as such
  const std::string advice = " (write the frames per second as a whole number, e.g. SourceFPS=30)";
  if (IsDecimalInteger(*written)) return "SourceFPS=" + *written + " is out of range" + advice;
  return "SourceFPS=" + *written + " is not a whole number" + advice;
}

// A settings file kept as bytes that are not UTF-8 most likely needs --encoding.
std::optional<std::string> EncodingHint(const std::string& settingsPath, std::span<const std::byte> bytes) {
  const std::optional<std::string> likely = LikelySettingsEncoding(bytes);
  if (!likely) return std::nullopt;
  const char* where = *likely == "CP932" ? "on Japanese Windows" : "on Windows with a Western code page";
  return settingsPath + " is not UTF-8 text; if it was saved " + where + ", add --encoding " + *likely;
}

}  // namespace

std::vector<std::string> StartupHints(const TSplash& splash, const std::string& settingsPath,
                                      const std::optional<Charset>& encoding) {
  const bool noFrames = splash.FrameCount == 0;
  const bool noRate = splash.SourceFPS == 0 && NeedsSourceFps(splash);
  if (!noFrames && !noRate) return {};
  std::vector<std::byte> bytes;
  std::optional<IniFile> ini;
  if (auto fileHint = SettingsFileHint(settingsPath, encoding, bytes, ini)) return {*fileHint};

  std::vector<std::string> hints;
  if (!encoding) {
    if (auto hint = EncodingHint(settingsPath, bytes)) hints.push_back(*hint);
  }
  if (noFrames) hints.push_back(MaskHint(splash, *ini, settingsPath));
  if (noRate) {
    if (auto hint = FpsHint(*ini, settingsPath)) hints.push_back(*hint);
  }
  return hints;
}

}  // namespace tavrin
