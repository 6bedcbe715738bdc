#pragma once
// Writes splash.ani (layout in AniFormat.h) in two passes: zeroed header and
// table first, then each frame's data as soon as the frame is encoded, so
// memory does not grow with the number of frames; at the end the header and
// the table, now that every Offset is known.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "output/AniFormat.h"
#include "output/AniSink.h"
#include "settings/RunState.h"

namespace tavrin {

class AniWriter {
 public:
  // Writes the placeholders for the header and frameCount table entries.
  // fileName only names the file in error messages. Throws tavrin::Error when
  // the table alone would make the file too large for the format.
  AniWriter(AniSink& sink, std::int32_t frameCount, std::filesystem::path fileName = kAniFileName);

  // Set screen.Offset and write the frame's data, each in one large write
  // straight from where it lies: frame 0's zlib stream followed by the zero
  // padding that makes screen.CompSize bytes; a later frame's words,
  // little-endian (on a little-endian processor the array is the file's byte
  // order already). Throw tavrin::Error, before writing anything, when the
  // data would take the file past 2^31 - 1 bytes.
  void WriteKeyFrame(TSplashScreen& screen, std::span<const std::uint8_t> stream);
  // A later frame's words that lie in place until the file is complete (a
  // stream kept in the mapped previous file) go through AniSink::WriteLasting.
  enum class Words { Transient, Lasting };
  void WriteDeltaFrame(TSplashScreen& screen, std::span<const std::uint16_t> words, Words lifetime = Words::Transient);

  // After the last frame: Flags, N and every table entry, from position 0.
  void WriteHeaderAndTable(const TSplash& splash);

 private:
  void Reserve(std::uint64_t byteCount) const;
  void WriteZeros(std::uint64_t byteCount);
  void StartFrame(TSplashScreen& screen, bool keyFrame, std::uint64_t byteCount);

  AniSink& sink_;
  std::int32_t frameCount_;
  std::int32_t framesWritten_ = 0;
  std::filesystem::path fileName_;
  std::vector<std::byte> buffer_;
};

}  // namespace tavrin
