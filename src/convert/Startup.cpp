#include "convert/Startup.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/FileIO.h"
#include "common/SettingsPaths.h"
#include "common/Translate.h"
#include "convert/SourceTiming.h"
#include "encode/Delta.h"
#include "output/AniFormat.h"
#include "output/AniTiming.h"
#include "settings/Settings.h"
#include "settings/SourceList.h"
#include "sources/FrameFile.h"

namespace tavrin {

std::vector<std::string> FrameSizeProblems(int width, int height, FrameScaling scaling) {
  std::vector<std::string> problems;
  // Scaled, any size but an empty one becomes 256 wide and at most 192 high.
  const bool scaled = scaling == FrameScaling::ToScreenWidth;
  if (scaled ? width == 0 : width != kScreenWidth) problems.emplace_back("Width is not 256pixels.");
  if (height == 0) problems.emplace_back("Height is 0pixel.");
  if (!scaled && height > kMaxScreenHeight) problems.emplace_back("Height is over 192pixels.");
  return problems;
}

bool NeedsSourceFps(const TSplash& splash) {
  return splash.Sources.empty() ||
         std::any_of(splash.Sources.begin(), splash.Sources.end(),
                     [](const TSplashSource& source) { return !source.Timed && !source.Unrecognised; });
}

FrameScaling ScalingOf(const TSplash& splash) {
  return splash.Resize ? FrameScaling::ToScreenWidth : FrameScaling::None;
}

namespace {

// The frame times of a timed source, kept from its probe until the frames'
// ticks are known.
struct TimedFile {
  std::int32_t source = 0;
  std::vector<Seconds> frameTimes;
  Seconds duration;
};

// What the start-up found in the matched files.
struct ProbedFiles {
  std::vector<TimedFile> timed;
  std::size_t unloadable = 0;
  std::vector<RasterSize>* sizes = nullptr;  // when asked for: every file's frame size as stored

  void AddSize(std::size_t source, int width, int height) {
    if (sizes != nullptr) (*sizes)[source] = {width, height};
  }
};

void AddScreens(TSplash& splash, std::size_t source, std::size_t frames) {
  for (std::size_t k = 0; k < frames; ++k) {
    TSplashScreen screen;
    screen.Source = static_cast<std::int32_t>(source);
    screen.SourceFrame = static_cast<std::int32_t>(k);
    splash.Screens.push_back(screen);
  }
}

// The size of a file refused for it, for the hints.
void KeepSizeProblem(TSplash& splash, std::size_t source, int width, int height,
                     const std::vector<std::string>& sizeProblems) {
  if (!sizeProblems.empty()) splash.SizeProblems.push_back({static_cast<std::int32_t>(source), width, height});
}

// A still image: its header tells its size and whether the file holds the
// pixels it promises; only where an error can hide inside the pixel data is
// the frame decoded now, so a corrupt file is reported before anything is
// written. A frame of the wrong size is never decoded.
void CheckStill(TSplash& splash, std::size_t source, FrameReader& reader, const FrameHeader& header, Raster& scratch,
                ProbedFiles& probed, std::vector<std::string>& problems) {
  const std::string name(splash.FileNames[source]);
  probed.AddSize(source, header.width, header.height);
  const std::vector<std::string> sizeProblems = FrameSizeProblems(header.width, header.height, ScalingOf(splash));
  if (sizeProblems.empty() && header.checkByDecoding) reader.DecodeInto(scratch);
  for (const std::string& text : sizeProblems) problems.push_back(name + " " + text);
  KeepSizeProblem(splash, source, header.width, header.height, sizeProblems);
  AddScreens(splash, source, 1);
}

// A timed source: its headers and packets tell its size and every frame's
// time; no frame is decoded. A size problem says the size, which no file
// manager shows for a video.
void CheckTimedSource(TSplash& splash, std::size_t source, FrameReader& reader, ProbedFiles& probed,
                      std::vector<std::string>& problems) {
  const std::string name(splash.FileNames[source]);
  splash.Sources[source].Timed = true;
  TimedSourceInfo info = reader.ProbeTimed();
  probed.AddSize(source, info.width, info.height);
  const std::string size = " (" + std::to_string(info.width) + " x " + std::to_string(info.height) + ")";
  const std::vector<std::string> sizeProblems = FrameSizeProblems(info.width, info.height, ScalingOf(splash));
  for (const std::string& text : sizeProblems) problems.push_back(name + " " + text + size);
  KeepSizeProblem(splash, source, info.width, info.height, sizeProblems);
  AddScreens(splash, source, info.frameTimes.size());
  probed.timed.push_back({static_cast<std::int32_t>(source), std::move(info.frameTimes), info.duration});
}

// Every matched file in order, opened once and its head read once: its kind
// told from the head, then one frame for a still image, every frame of a
// timed source. A file of no kind this build reads needs no SourceFPS. A
// still image vouched for is not read: its header is as it was.
ProbedFiles CheckSources(TSplash& splash, UnloadableFrames unloadable, std::vector<RasterSize>* sizes,
                         const FrameVouch* vouch, std::vector<std::string>& problems) {
  ProbedFiles probed;
  probed.sizes = sizes;
  if (sizes != nullptr) sizes->assign(splash.FileNames.size(), RasterSize{});
  FrameReader reader;
  Raster scratch;
  for (std::size_t i = 0; i < splash.FileNames.size(); ++i) {
    try {
      const std::filesystem::path path = NativePath(splash.BaseDir + std::string(splash.FileNames[i]));
      const std::optional<RasterSize> vouched = vouch != nullptr ? vouch->VouchedStill(path) : std::nullopt;
      if (vouched) {
        CheckStill(splash, i, reader, {vouched->width, vouched->height}, scratch, probed, problems);
        continue;
      }
      const FrameHeader header = reader.Open(path);
      if (reader.Format()->timed) {
        CheckTimedSource(splash, i, reader, probed, problems);
      } else {
        CheckStill(splash, i, reader, header, scratch, probed, problems);
      }
    } catch (const Error& e) {
      const auto* sourceError = dynamic_cast<const SourceError*>(&e);
      splash.Sources[i].Unrecognised =
          reader.Format() == nullptr && sourceError != nullptr && sourceError->code() == SourceErrorCode::NotASource;
      splash.Sources[i].Unreadable = true;
      if (unloadable == UnloadableFrames::Stop) throw;
      problems.push_back(e.what());
      AddScreens(splash, i, 1);  // a frame all the same, which the problem line names
      ++probed.unloadable;
    }
  }
  return probed;
}

// The frames' ticks from their own times, running on across the files; of
// frames that fall on the same tick only the last is kept, since it is what
// the screen shows at that tick.
void TimeFromSources(TSplash& splash, const std::vector<TimedFile>& files) {
  std::vector<TSplashScreen> kept;
  kept.reserve(splash.Screens.size());
  splash.DroppedFrames = 0;
  SourceClock clock;
  for (const TimedFile& file : files) {
    const std::string name(splash.FileNames[static_cast<std::size_t>(file.source)]);
    for (std::size_t k = 0; k < file.frameTimes.size(); ++k) {
      TSplashScreen screen;
      screen.Source = file.source;
      screen.SourceFrame = static_cast<std::int32_t>(k);
      screen.VSync = clock.TickAt(file.frameTimes[k], name + ":" + std::to_string(k));
      if (!kept.empty() && kept.back().VSync == screen.VSync) {
        kept.back() = screen;
        ++splash.DroppedFrames;
      } else {
        kept.push_back(screen);
      }
    }
    clock.StartNextFile(file.duration, name);
  }
  splash.Screens = std::move(kept);
}

// Every frame's VSync: from SourceFPS when it is given, else from the
// timed sources' own times when every file is one (and each could be read).
// A tick beyond 32 bits is a problem line.
void TimeFrames(TSplash& splash, const ProbedFiles& probed, std::vector<std::string>& problems) {
  try {
    if (splash.SourceFPS != 0) {
      for (std::size_t i = 0; i < splash.Screens.size(); ++i) {
        splash.Screens[i].VSync = FrameVSync(splash.SourceFPS, static_cast<std::int32_t>(i));
      }
    } else if (NeedsSourceFps(splash)) {
      problems.push_back("SourceFPS is zero.");
    } else if (probed.unloadable == 0) {
      TimeFromSources(splash, probed.timed);
    }
  } catch (const Error& e) {
    problems.push_back(e.what());
  }
}

// Tolerance, MaxSize and Fit as the run can use them.
void CheckSizeChoices(const TSplash& splash, std::vector<std::string>& problems) {
  if (splash.Tolerance < 0 || splash.Tolerance > kToleranceMax) {
    problems.push_back(
        FormatText(Tr("Tolerance is %1, not a whole number from 0 to %2."), splash.Tolerance, kToleranceMax));
  }
  if (splash.MaxSize < 0) problems.push_back(FormatText(Tr("MaxSize is %1, not a number of bytes."), splash.MaxSize));
  if (splash.Fit && splash.MaxSize <= 0) problems.push_back(Tr("Fit needs MaxSize, the size to fit within."));
}

}  // namespace

std::vector<std::string> PrepareRun(TSplash& splash, const std::string& settingsPath, UnloadableFrames unloadable,
                                    const std::optional<Charset>& encoding) {
  return PrepareRun(splash, settingsPath, {.unloadable = unloadable, .encoding = encoding});
}

std::vector<std::string> PrepareRun(TSplash& splash, const std::string& settingsPath, const StartupOptions& options) {
  LoadSettings(splash, settingsPath, options.encoding);
  splash.Resize = splash.Resize || options.resize;
  if (options.tolerance) splash.Tolerance = *options.tolerance;
  if (options.maxSize) splash.MaxSize = *options.maxSize;
  splash.Fit = splash.Fit || options.fit;
  splash.BaseDir = BaseDirOf(settingsPath);
  ListSourceFiles(splash.BaseDir, splash.SourceFileMask, splash.FileNames);
  splash.Sources.assign(splash.FileNames.size(), TSplashSource{});
  splash.Screens.clear();
  splash.Screens.reserve(splash.FileNames.size());
  splash.Data.clear();
  splash.DroppedFrames = 0;
  splash.SizeProblems.clear();

  std::vector<std::string> problems;
  const ProbedFiles probed = CheckSources(splash, options.unloadable, options.sizes, options.vouch, problems);
  if (splash.FileNames.empty()) problems.push_back("Image file not found.");
  TimeFrames(splash, probed, problems);
  splash.FrameCount = static_cast<std::int32_t>(splash.Screens.size());
  CheckSizeChoices(splash, problems);
  const std::string clash = OutputOverwritesSettings(settingsPath);
  if (!clash.empty()) problems.push_back(clash);
  return problems;
}

std::optional<std::int64_t> MaxSizeOption(std::uint64_t maxBytes) {
  if (maxBytes == 0) return std::nullopt;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(maxBytes, INT64_MAX));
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
  if (EqualIgnoringAsciiCase(settingsPath.substr(BaseDirOf(settingsPath).size()), std::string(kAniFileName))) {
    return settingsPath + " Settings file would be overwritten by splash.ani (give it another name).";
  }
  return {};
}

}  // namespace tavrin
