#pragma once
// Reads splash.ani back (layout in AniFormat.h): checks every field against
// what the writer makes and decodes each frame as the shell will show it.
//
// AniReader works one frame at a time against frame 0, reading the file by
// position instead of holding it: whatever the file's frame count, it needs
// memory for frame 0, the frame being decoded and a few fixed buffers. A
// forged file fails with a message naming the entry and the fault before any
// size it claims is allocated, and the work stays proportional to the file's
// length.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/Error.h"
#include "output/AniFormat.h"

namespace tavrin {

// The file is not a well-formed splash.ani. The message reads
// "<name>: <what is wrong>".
class AniFormatError : public Error {
 public:
  using Error::Error;
};

class AniByteSource;  // where the reader's bytes come from (AniReader.cpp)

class AniReader {
 public:
  // Opens the file and checks its header, its table and where every frame's
  // data lies. Throws FileError when it cannot be read, AniFormatError when it
  // is malformed.
  explicit AniReader(const std::filesystem::path& path);
  // The same over bytes in memory, which must outlive the reader; name is
  // only used in messages.
  AniReader(std::span<const std::byte> bytes, std::string name);
  ~AniReader();
  AniReader(AniReader&&) noexcept;
  AniReader& operator=(AniReader&&) noexcept;

  const std::string& Name() const { return name_; }
  std::uint32_t Flags() const { return flags_; }
  std::size_t FrameCount() const { return frameCount_; }
  std::uint64_t FileSize() const;

  // Frame k's table entry, read from the file (the table is not kept).
  AniEntry Entry(std::size_t k) const;

  // Frame 0's b15 pixels, inflated and checked on first use, then kept.
  const std::vector<std::uint16_t>& KeyFrame();

  // Checks frame k's data without building the frame and returns how many
  // pixels it sets: frame 0's pixel count, or the pixel words of a delta
  // stream. Throws AniFormatError.
  std::size_t CheckFrame(std::size_t k);

  // For a later frame (k >= 1): checks its delta stream as CheckFrame does
  // and adds 1 to counts[p] for every pixel p the stream sets, that is every
  // pixel where frame k differs from frame 0. counts holds at least frame k's
  // PixelCount entries. Returns the number of pixels set.
  std::size_t CountDeltaPixels(std::size_t k, std::span<std::uint32_t> counts);

  // Frame k as the shell shows it: PixelCount b15 words, frame 0 with frame
  // k's delta stream applied. Rows below frame 0's that the stream leaves
  // unset are black. Throws AniFormatError.
  void DecodeFrame(std::size_t k, std::vector<std::uint16_t>& pixels);

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  void ReadHeaderAndTable();
  void CheckEntry(const AniEntry& e, std::size_t k, std::uint64_t expectedOffset) const;
  void InflateKeyFrame(const AniEntry& e);
  std::span<const std::byte> ReadDelta(std::size_t k, AniEntry& e);

  std::unique_ptr<AniByteSource> source_;
  std::string name_;
  std::uint32_t flags_ = 0;
  std::size_t frameCount_ = 0;
  std::vector<std::uint16_t> keyFrame_;
  bool keyFrameRead_ = false;
  std::vector<std::byte> buffer_;
};

// Whether the first bytes of a file look like a splash.ani: a frame count of
// at least 1 and frame 0's data right after the table. A settings file (text)
// never does; a damaged animation usually still does, so it is recognised and
// its fault reported instead of being read as settings.
bool LooksLikeAni(std::span<const std::byte> head);
bool FileLooksLikeAni(const std::filesystem::path& path);

}  // namespace tavrin
