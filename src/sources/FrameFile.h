#pragma once
// A frame file, whatever its format: what the start-up learns from its header,
// and the decode the run makes of it. The format is chosen here, in one place,
// by the file's signature (its first bytes); each format's reader supplies a
// probe (the header checks) and a decode.
//
// Reads are bounded: first the head of the file (kFrameHeadBytes, or a whole
// frame of the size the previous one had), then at most what the header
// promises for the pixels plus kFrameReadMargin. A large file is never read
// whole for being large, and a frame whose header fails is never decoded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "common/FileIO.h"
#include "raster/Raster.h"

namespace tavrin {

// What a frame's header tells before its pixels are read.
struct FrameHeader {
  int width = 0;
  int height = 0;
  // An error can hide inside the pixel data (a run-length stream), so the
  // start-up decodes the frame to check it; otherwise the header checks and
  // the file's size already show every fault.
  bool checkByDecoding = false;
  // The bytes from the start of the file that decoding reads at most.
  std::uint64_t decodeBytes = 0;
};

// A frame's bytes as far as they were read, and the size of the whole file.
// head holds the whole file, or at least kFrameHeadBytes and then everything
// decoding reads.
struct FrameBytes {
  std::span<const std::byte> head;
  std::uint64_t fileSize = 0;
};

// Enough for every header and palette of the formats read.
inline constexpr std::size_t kFrameHeadBytes = 4096;
// Read beyond what the header promises, so a stream's end marker or a last
// row's padding is never cut off.
inline constexpr std::size_t kFrameReadMargin = 4096;

// The header checks of the frame's format. Throws the format reader's error
// (naming the file) for anything wrong before the pixels, and for a file too
// short for the pixels its header promises.
FrameHeader ProbeFrame(FrameBytes bytes, const std::string& name);

// Decodes the frame into raster, reusing its storage.
void DecodeFrameInto(FrameBytes bytes, const std::string& name, Raster& raster);

// Reads frame files one after the other through one buffer it reuses; the
// file's path names it in every error.
class FrameReader {
 public:
  // How much of each file Open reads in one go.
  enum class Reads {
    Heads,        // only the head: the start-up, which mostly needs the header alone
    WholeFrames,  // as far as the previous file's decode needed: the run, one read per frame
  };
  explicit FrameReader(Reads reads = Reads::Heads) : wholeFrames_(reads == Reads::WholeFrames) {}

  // Opens the file, reads its head and checks its header. Throws FileError,
  // InputFileError or the format reader's error.
  FrameHeader Open(const std::filesystem::path& path);

  // Reads what the header of the file opened last promises (bounded) and
  // decodes it into raster.
  void DecodeInto(Raster& raster);

  // What the last DecodeInto decoded: the bytes read, the file's size.
  FrameBytes Decoded() const { return {buffer_.Bytes(), fileSize_}; }
  // The identity of the file they were read from (InputFile::IdentityOfRead).
  std::optional<FileIdentity> IdentityOfRead() const { return file_ ? file_->IdentityOfRead() : std::nullopt; }

 private:
  bool wholeFrames_;
  std::optional<InputFile> file_;
  std::string name_;
  ReadBuffer buffer_;
  FrameHeader header_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t lastReadBytes_ = 0;
};

}  // namespace tavrin
