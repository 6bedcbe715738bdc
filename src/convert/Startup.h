#pragma once
// The start-up sequence: settings, source list and frame checks. Problems the
// user must fix come back as data (one line each, in order); unexpected
// failures (a frame that cannot be read) are raised as tavrin::Error.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Text.h"
#include "raster/Raster.h"
#include "settings/RunState.h"
#include "sources/TimedSource.h"

namespace tavrin {

// What the start-up does with a frame that cannot be loaded.
enum class UnloadableFrames {
  Stop,  // its error leaves PrepareRun (the window shows it in its error box)
  List,  // its error message ("<file>: <what is wrong>") becomes a problem line
};

// Loads the settings at settingsPath into splash, sets BaseDir, lists the
// matched files into FileNames and Sources (marking those it could not read),
// and their frames into Screens: one for a still image, every frame of a timed
// source (a video or an animated image, probed without decoding a frame).
// Checks every frame's size (unless Resize; the files refused go to
// SizeProblems) and the frame rate, and gives every frame its VSync: from
// SourceFPS, or without it, when every file is a timed source, from the frames' own
// times (see SourceTiming.h), where a frame on the same tick as the next one
// is left out and counted in DroppedFrames. Returns the problem lines without
// line breaks, in the order they are found; an empty result means the run can
// start.
// Then a line for a Tolerance outside 0 .. 31, a negative MaxSize, and Fit
// without a MaxSize. Last, a line when the settings file is the very file the run would write
// (see OutputOverwritesSettings). encoding: how to read a settings file
// without a byte order mark, when the user said (see IniFile).
std::vector<std::string> PrepareRun(TSplash& splash, const std::string& settingsPath,
                                    UnloadableFrames unloadable = UnloadableFrames::Stop,
                                    const std::optional<Charset>& encoding = std::nullopt);

// Frame files the start-up may take as known without reading their headers:
// a watch's frame cache knows the files it kept, by their identity.
class FrameVouch {
 public:
  virtual ~FrameVouch() = default;
  // The size as stored of the still image at path, when it is vouched for
  // as unchanged since it was converted whole; nullopt: read it.
  virtual std::optional<RasterSize> VouchedStill(const std::filesystem::path& path) const = 0;
};

// The same with every choice a front end can make.
struct StartupOptions {
  UnloadableFrames unloadable = UnloadableFrames::Stop;
  std::optional<Charset> encoding;
  bool resize = false;  // the frames are scaled whatever the settings say (tavrin-cli --resize)
  // In place of the settings' Tolerance, MaxSize and Fit when given
  // (tavrin-cli --tolerance, --max-size, --fit).
  std::optional<int> tolerance = std::nullopt;
  std::optional<std::int64_t> maxSize = std::nullopt;
  bool fit = false;  // fits whatever the settings say
  // When given: every matched file's frame size as stored (0 x 0 for one that
  // could not be read), in the order of FileNames, for the frame list.
  std::vector<RasterSize>* sizes = nullptr;
  // When given: the frames it vouches for are not read.
  const FrameVouch* vouch = nullptr;
};
std::vector<std::string> PrepareRun(TSplash& splash, const std::string& settingsPath, const StartupOptions& options);

// A budget given for one run (RunOptions::maxBytes, 0 for none) as the
// start-up's MaxSize in place of the settings': nothing for none.
std::optional<std::int64_t> MaxSizeOption(std::uint64_t maxBytes);

// What is wrong with a frame of this size, each text ending in a full stop
// ("Width is not 256pixels."); empty when it may be converted. A frame that
// is scaled to the screen's width only needs to have pixels. The start-up
// reports each after the frame's name; the run, which checks the frame it
// encodes again, stops with them.
std::vector<std::string> FrameSizeProblems(int width, int height, FrameScaling scaling = FrameScaling::None);

// Whether the frames' timing needs SourceFPS: there is no frame, or a still
// image among them (or a file whose kind could not be told). Only timed
// sources alone come with times of their own.
bool NeedsSourceFps(const TSplash& splash);

// How the settings have the frames scaled (Resize).
FrameScaling ScalingOf(const TSplash& splash);

// True when a file (not a folder) exists at the settings path.
bool SettingsFileExists(const std::string& settingsPath);

// The problem line for a settings file that the run's own output would
// replace (a settings file ending in ".log" is its own log file; one named
// splash.ani is the animation), compared without regard to case; empty when
// there is no such clash.
std::string OutputOverwritesSettings(const std::string& settingsPath);

}  // namespace tavrin
