#pragma once
// The frames a settings file would convert, in order, without converting
// them: the facts behind `tavrin-cli list`, and the check that the frame
// names' numbers sort as numbers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/Text.h"
#include "settings/RunState.h"

namespace tavrin {

struct ListedFrame {
  std::string fileName;               // as the log names it: the file as listed, "clip.mkv:12" in a timed source
  std::optional<std::int32_t> vsync;  // none when nothing gives the timing (SourceFPS 0 and a still image)
  int width = 0;                      // as stored in the file
  int height = 0;
};

struct FrameListing {
  TSplash settings;  // BaseDir, SourceFileMask, SourceFPS, Flags, Resize and DroppedFrames as the run would use them
  std::vector<ListedFrame> frames;
  std::vector<std::string> problems;  // the start-up problems; a conversion would stop on them
  std::string orderWarning;           // see NumberOrderWarning
};

// Reads the settings (encoding and resize as PrepareRun takes them) and every
// frame as a conversion's start-up would. Throws tavrin::Error when a frame
// cannot be read.
FrameListing ListFrames(const std::string& settingsPath, const std::optional<Charset>& encoding = std::nullopt,
                        bool resize = false);

// The listed frames of a prepared run are in file order. When two neighbours
// carry numbers of different widths that this order puts out of numeric order
// ("frame10.bmp" before "frame2.bmp"), a warning naming the first such pair;
// otherwise empty.
std::string NumberOrderWarning(const TSplash& splash);

}  // namespace tavrin
