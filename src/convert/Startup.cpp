#include "convert/Startup.h"

#include <algorithm>
#include <filesystem>

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "output/AniFormat.h"
#include "raster/FrameFile.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"

namespace tavrin {
namespace {

// Where the file name starts: just after the last "\" or "/".
std::size_t FileNameStart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

std::vector<std::string> FrameSizeProblems(int width, int height) {
  std::vector<std::string> problems;
  if (width != kScreenWidth) problems.emplace_back("Width is not 256pixels.");
  if (height == 0) problems.emplace_back("Height is 0pixel.");
  if (height > kMaxScreenHeight) problems.emplace_back("Height is over 192pixels.");
  return problems;
}

std::vector<std::string> PrepareRun(TSplash& splash, const std::string& settingsPath, UnloadableFrames unloadable,
                                    const std::optional<Charset>& encoding) {
  LoadSettings(splash, settingsPath, encoding);
  splash.BaseDir = BaseDirOf(settingsPath);

  const NameList& names = splash.FileNames;
  ListSourceFiles(splash.BaseDir, splash.SourceFileMask, splash.FileNames);
  splash.FrameCount = static_cast<std::int32_t>(names.size());
  splash.Screens.assign(names.size(), TSplashScreen{});
  splash.Data.clear();

  std::vector<std::string> problems;
  FrameReader reader;
  Raster scratch;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The header tells the size and whether the file holds the pixels it
    // promises; only where an error can hide inside the pixel data is the
    // frame decoded now, so a corrupt file is reported before anything is
    // written. A frame of the wrong size is never decoded.
    try {
      const std::string name(names[i]);
      const FrameHeader header = reader.Open(NativePath(splash.BaseDir + name));
      const std::vector<std::string> sizeProblems = FrameSizeProblems(header.width, header.height);
      if (sizeProblems.empty() && header.checkByDecoding) reader.DecodeInto(scratch);
      for (const std::string& text : sizeProblems) problems.push_back(name + " " + text);
    } catch (const Error& e) {
      if (unloadable == UnloadableFrames::Stop) throw;
      problems.push_back(e.what());
    }
  }
  if (splash.FrameCount == 0) problems.push_back("Image file not found.");
  if (splash.SourceFPS == 0) problems.push_back("SourceFPS is zero.");
  const std::string clash = OutputOverwritesSettings(settingsPath);
  if (!clash.empty()) problems.push_back(clash);
  return problems;
}

bool SettingsFileExists(const std::string& settingsPath) {
  std::error_code ec;
  const std::filesystem::path path = NativePath(settingsPath);
  return !settingsPath.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

std::string OutputOverwritesSettings(const std::string& settingsPath) {
  // Compared without regard to case: on a case-insensitive file system
  // "splash.LOG" and "splash.log" are one file.
  if (EqualIgnoringAsciiCase(LogPathFor(settingsPath), settingsPath)) {
    return settingsPath + " Settings file would be overwritten by its log file (give it another extension).";
  }
  if (EqualIgnoringAsciiCase(settingsPath.substr(FileNameStart(settingsPath)), std::string(kAniFileName))) {
    return settingsPath + " Settings file would be overwritten by splash.ani (give it another name).";
  }
  return {};
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string BaseDirOf(const std::string& settingsPath) { return settingsPath.substr(0, FileNameStart(settingsPath)); }

std::string LogPathFor(const std::string& settingsPath) {
  const std::size_t dot = settingsPath.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot >= FileNameStart(settingsPath);
  return (hasExtension ? settingsPath.substr(0, dot) : settingsPath) + ".log";
}

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
    return message + ".";
  }
  return message;
}

}  // namespace tavrin
