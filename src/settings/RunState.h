#pragma once
// The run state: the settings read from splash.ini, the listed frames and
// each frame's table entry, carried through the whole conversion. Texts are
// byte strings, as the file system spells them.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/NameList.h"

namespace tavrin {

// One frame of the animation: what its entry in the animation's table says.
// A run holds one for every frame to the end, so it holds nothing else; the
// frame's name is in TSplash::FileNames, its data goes to the file as soon as
// it is encoded.
struct TSplashScreen {
  std::int32_t VSync = 0;       // due time in 1/60 s ticks from the start
  std::int32_t Offset = 0;      // byte position of the frame's data in splash.ani
  std::int32_t PixelCount = 0;  // width x height
  std::int32_t WordCount = 0;   // frame 0: PixelCount; later: delta stream length
  std::int32_t CompSize = 0;    // frame 0: byte length of its compressed data (multiple of 4); later: 0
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
  std::int32_t FrameCount = 0;
  std::vector<TSplashScreen> Screens;
  NameList FileNames;             // Screens[i]'s file as listed (relative to BaseDir)
  std::vector<TSplashData> Data;  // empty, or Screens' data for WriteAni
};

}  // namespace tavrin
