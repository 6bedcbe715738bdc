#pragma once
// The run state: the settings read from splash.ini and every per-frame result,
// carried through the whole conversion. Texts are byte strings, as the file
// system spells them.
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

// One frame of the animation.
struct TSplashScreen {
  std::string FileName;                // as listed (relative to BaseDir)
  std::int32_t VSync = 0;              // due time in 1/60 s ticks from the start
  std::int32_t Offset = 0;             // byte position of the frame's data in splash.ani
  std::int32_t PixelCount = 0;         // width x height
  std::vector<std::uint16_t> Words;    // frame 0: b15 pixels; later: delta stream
  std::int32_t WordCount = 0;          // frame 0: PixelCount; later: delta stream length
  std::int32_t CompSize = 0;           // frame 0: byte length of CompData (multiple of 4)
  std::vector<std::uint8_t> CompData;  // frame 0: zlib stream + zero padding
};

// Bits of TSplash::Flags, written unchanged into splash.ani.
inline constexpr std::uint32_t kFlagWaitForTerminate = 1u << 0;
inline constexpr std::uint32_t kFlagAlreadyAllDraw = 1u << 1;

struct TSplash {
  std::string BaseDir;         // settings file's folder with its trailing separator, or empty
  std::string SourceFileMask;  // source frame pattern, relative to BaseDir
  std::int32_t SourceFPS = 0;
  std::uint32_t Flags = 0;
  std::int32_t FrameCount = 0;
  std::vector<TSplashScreen> Screens;
};

}  // namespace tavrin
