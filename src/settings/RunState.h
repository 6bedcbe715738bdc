#pragma once
// The run state: the settings read from splash.ini, the listed frames and
// each frame's table entry, carried through the whole conversion. Texts are
// byte strings, as the file system spells them.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/NameList.h"

namespace tavrin {

// One frame of the animation: what its entry in the animation's table says,
// and where the frame comes from. A run holds one for every frame to the end,
// so it holds nothing else; the frame's file name is in TSplash::FileNames,
// its data goes to the file as soon as it is encoded.
struct TSplashScreen {
  std::int32_t VSync = 0;        // due time in 1/60 s ticks from the start
  std::int32_t Offset = 0;       // byte position of the frame's data in splash.ani
  std::int32_t PixelCount = 0;   // width x height
  std::int32_t WordCount = 0;    // frame 0: PixelCount; later: delta stream length
  std::int32_t CompSize = 0;     // frame 0: byte length of its compressed data (multiple of 4); later: 0
  std::int32_t Source = 0;       // its file: the index in TSplash::FileNames and Sources
  std::int32_t SourceFrame = 0;  // its number within that file, from 0 (0 for a still image)
};

// One file the mask matched. A still image gives one frame; a timed source (a
// video or an animated image) gives every frame it holds, in presentation
// order. Which kinds are which is the table of formats' (SourceFormats.h).
struct TSplashSource {
  bool Timed = false;
  bool Unrecognised = false;  // its content is no kind of source the build reads
  bool Unreadable = false;    // the start-up could not read it (its problem line or error says why)
};

// A matched file whose frame size the start-up refused, and that size.
struct TSplashSizeProblem {
  std::int32_t Source = 0;  // the index in TSplash::FileNames
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// One frame's data held in memory, for writing a whole animation at once
// (WriteAni). A conversion keeps none: it writes each frame's data as soon as
// the frame is encoded.
struct TSplashData {
  std::vector<std::uint16_t> Words;    // later frames: the delta stream, WordCount words
  std::vector<std::uint8_t> CompData;  // frame 0: zlib stream + zero padding, CompSize bytes
};

// Bits of TSplash::Flags, written unchanged into splash.ani.
inline constexpr std::uint32_t kFlagWaitForTerminate = 1u << 0;
inline constexpr std::uint32_t kFlagAlreadyAllDraw = 1u << 1;

struct TSplash {
  std::string BaseDir;         // settings file's folder with its trailing separator, or empty
  std::string SourceFileMask;  // source frame pattern, relative to BaseDir
  std::int32_t SourceFPS = 0;
  std::uint32_t Flags = 0;
  bool Resize = false;  // every frame scaled to 256 wide, the middle 192 rows of a taller one kept
  // A later frame's pixel whose 5-bit channels are each within this many
  // steps of frame 0's is stored as unchanged (0 .. 31; 0: exact).
  std::int32_t Tolerance = 0;
  std::int64_t MaxSize = 0;  // the largest splash.ani allowed, in bytes; 0: no limit
  bool Fit = false;          // over MaxSize: the least tolerance that fits, from Tolerance up
  std::int32_t FrameCount = 0;
  std::vector<TSplashScreen> Screens;
  NameList FileNames;                  // the matched files as listed (relative to BaseDir), in order
  std::vector<TSplashSource> Sources;  // FileNames[k]'s kind
  std::vector<TSplashData> Data;       // empty, or Screens' data for WriteAni
  // Frames of timed sources that are not in Screens: each fell on the same
  // tick as the frame after it, which is what the screen shows at that tick.
  std::int32_t DroppedFrames = 0;
  // The files refused for their frame size, in order (none when all fit).
  std::vector<TSplashSizeProblem> SizeProblems;

  // Screens[index]'s name in the log and the frame lists: its file as listed,
  // and for a frame of a timed source its number within the file ("clip.mkv:12").
  std::string ScreenName(std::size_t index) const {
    const TSplashScreen& screen = Screens[index];
    const auto source = static_cast<std::size_t>(screen.Source);
    std::string name(FileNames[source]);
    if (source < Sources.size() && Sources[source].Timed) name += ":" + std::to_string(screen.SourceFrame);
    return name;
  }
};

}  // namespace tavrin
