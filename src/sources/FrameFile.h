#pragma once
// A frame file, whatever its format: what the start-up learns from its head,
// and the decode the run makes of it. The file's kind is told once, from its
// head, by the table of formats (SourceFormats.h); a still image is then
// probed and decoded by its row's reader, and a timed source probed from the
// same open file and head (TimedSource.h).
//
// Reads are bounded: first the head of the file (kFrameHeadBytes, or a whole
// frame of the size the previous one had), then at most what the header
// promises for the pixels plus kFrameReadMargin. A large file is never read
// whole for being large, and a frame whose header fails is never decoded.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/FileIO.h"
#include "raster/Raster.h"
#include "sources/SourceFormats.h"
#include "sources/StillFrame.h"
#include "sources/TimedSource.h"

namespace tavrin {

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

  // Opens the file, reads its head and tells its kind from it (see
  // ClassifySource); for a still image, also checks its header (a timed
  // source gets an empty header: see ProbeTimed). Throws FileError,
  // InputFileError or the reader's SourceError.
  FrameHeader Open(const std::filesystem::path& path);

  // The kind of the file opened last; null when Open failed before telling it.
  const SourceFormat* Format() const { return format_; }

  // The probe of the timed source opened last, reading on from its head.
  TimedSourceInfo ProbeTimed();

  // Reads what the header of the still image opened last promises (bounded)
  // and decodes it into raster. A timed source raises SourceError (NotASource).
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
  const SourceFormat* format_ = nullptr;
  FrameHeader header_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t lastReadBytes_ = 0;
};

// Reads a still frame file whole and decodes it, whatever its format, as the
// run does. A missing or unreadable file raises FileError naming the path.
Raster LoadStillFrame(const std::filesystem::path& path);

}  // namespace tavrin
