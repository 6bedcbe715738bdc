#include "convert/Hints.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>

#include "common/Bytes.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/SettingsPaths.h"
#include "common/Translate.h"
#include "convert/Startup.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"
#include "sources/PngReader.h"

namespace tavrin {
namespace {

const std::string kSection = std::string("[") + kSettingsSection + "]";

// What a settings file holds when it is no text (a NUL byte gives it away, except
// in UTF-16 text, which the reader takes), or nothing when it is text.
const char* NonTextContent(std::span<const std::byte> bytes) {
  if (HasPngSignature(bytes)) return TrNoop("a PNG image");
  if (HasByteOrderMark(bytes)) return nullptr;
  if (std::find(bytes.begin(), bytes.end(), std::byte{0}) == bytes.end()) return nullptr;
  if (StartsWith(bytes, "BM")) return TrNoop("a BMP image");
  return TrNoop("binary data");
}

// The one explanation when the settings file gave no settings at all. The
// file's bytes and settings are kept for the other hints.
std::optional<std::string> SettingsFileHint(const std::string& settingsPath, const std::optional<Charset>& encoding,
                                            std::vector<std::byte>& bytes, std::optional<IniFile>& ini) {
  try {
    bytes = ReadWholeFile(NativePath(settingsPath), kSettingsFileLimit);
  } catch (const FileError& e) {
    return FormatText(Tr("no setting was read: %1"), e.what());
  }
  if (const char* content = NonTextContent(bytes)) {
    return FormatText(Tr("%1 holds %2, not the text of a settings file (give the path of splash.ini)"), settingsPath,
                      Tr(content));
  }
  ini = IniFile::Parse(bytes, encoding);
  if (!ini->HasSection(kSettingsSection)) {
    return FormatText(Tr("%1 has no section %2, so no setting was read"), settingsPath, kSection);
  }
  return std::nullopt;
}

// Why key gave nothing, when it is missing or empty in the settings file.
std::optional<std::string> UnwrittenKeyHint(const std::optional<std::string>& written, const char* key,
                                            const std::string& settingsPath) {
  if (!written) return FormatText(Tr("%1 is missing from %2 in %3"), key, kSection, settingsPath);
  if (written->empty()) return FormatText(Tr("%1 has no value in %2 of %3"), key, kSection, settingsPath);
  return std::nullopt;
}

// Where the frames were looked for, for "Image file not found.".
std::string MaskHint(const TSplash& splash, const IniFile& ini, const std::string& settingsPath) {
  const std::optional<std::string> written = ini.ReadString(kSettingsSection, "SourceFileMask");
  if (auto hint = UnwrittenKeyHint(written, "SourceFileMask", settingsPath)) return *hint;

  const std::string& mask = splash.SourceFileMask;
  const std::string maskFolder = BaseDirOf(mask);
  const std::string folder = splash.BaseDir + maskFolder;
  const std::string pattern = "\"" + mask.substr(maskFolder.size()) + "\"";
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(NativePath(folder), ec)) {
    return FormatText(Tr("the folder %1 does not exist (searched for %2)"), folder, pattern);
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
  const std::string where = folder.empty() ? Tr("the current folder") : folder;
  if (others == 0) {
    return FormatText(Tr("no file in %1 matches %2 (the folder holds no other file)"), where, pattern);
  }
  return FormatText(TrN("no file in %1 matches %2 (the folder holds %3 other file, e.g. %4)",
                        "no file in %1 matches %2 (the folder holds %3 other files, e.g. %4)", others),
                    where, pattern, others, example);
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
  if (auto hint = UnwrittenKeyHint(written, "SourceFPS", settingsPath)) return *hint;
  if (ReadProfileInteger(written, 1) == 0) return std::nullopt;  // a zero, written as such
  if (IsDecimalInteger(*written)) {
    return FormatText(
        Tr("SourceFPS=%1 is out of range (write the frames per second as a whole number, e.g. SourceFPS=30)"),
        *written);
  }
  return FormatText(
      Tr("SourceFPS=%1 is not a whole number (write the frames per second as a whole number, e.g. SourceFPS=30)"),
      *written);
}

// A settings file kept as bytes that are not UTF-8 most likely needs --encoding.
std::optional<std::string> EncodingHint(const std::string& settingsPath, std::span<const std::byte> bytes) {
  const std::optional<std::string> likely = LikelySettingsEncoding(bytes);
  if (!likely) return std::nullopt;
  if (*likely == "CP932") {
    return FormatText(Tr("%1 is not UTF-8 text; if it was saved on Japanese Windows, add --encoding %2"), settingsPath,
                      *likely);
  }
  return FormatText(Tr("%1 is not UTF-8 text; if it was saved on Windows with a Western code page, add --encoding %2"),
                    settingsPath, *likely);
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
