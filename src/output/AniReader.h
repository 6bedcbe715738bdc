#pragma once
// Reads splash.ani back (layout in AniFormat.h): checks every field against
// what the writer makes and decodes each frame as the shell will show it.
// Used to verify conversions and by commands that inspect an animation.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/Error.h"

namespace tavrin {

// The file is not a well-formed splash.ani. The message reads
// "<name>: <what is wrong>".
class AniFormatError : public Error {
 public:
  using Error::Error;
};

struct AniEntry {
  std::int32_t VSync = 0;
  std::int32_t Offset = 0;
  std::int32_t PixelCount = 0;
  std::int32_t Size = 0;  // frame 0: bytes (CompSize); later frames: words (WordCount)
};

struct AniFile {
  std::uint32_t Flags = 0;
  std::vector<AniEntry> Entries;
  // Every frame's b15 pixels, PixelCount each: frame 0 inflated, later frames
  // frame 0 with their delta stream applied.
  std::vector<std::vector<std::uint16_t>> Frames;
};

// name is only used in error messages.
AniFile ReadAni(std::span<const std::byte> bytes, const std::string& name);

// Throws FileError when the file cannot be read, AniFormatError when it is malformed.
AniFile LoadAni(const std::filesystem::path& path);

}  // namespace tavrin
