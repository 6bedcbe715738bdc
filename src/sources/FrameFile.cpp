/*
 * Reads a source file in two steps: Open loads the head, tells the format and probes a still's
 * header, then DecodeInto reads on as far as that header calls for and decodes. Both fill the same
 * buffer, so Open must come first.
 */
#include "sources/FrameFile.h"

#include <algorithm>
#include <stdexcept>

#include "common/Path.h"
#include "common/Translate.h"

namespace tavrin {

FrameHeader FrameReader::Open(const std::filesystem::path& path) {
  // Dropped first, so that a failed open or classification leaves format_ null and DecodeInto
  // refuses to run.
  file_.reset();
  format_ = nullptr;
  file_.emplace(path);
  name_ = PathUtf8(path);
  buffer_.Clear();
  fileSize_ = file_->Size();
  // With wholeFrames_, the last frame's length is the guess for this one, which can spare
  // DecodeInto a second read.
  const std::uint64_t first = wholeFrames_ ? std::max<std::uint64_t>(kFrameHeadBytes, lastReadBytes_) : kFrameHeadBytes;
  const auto want = static_cast<std::size_t>(std::min(fileSize_, first));
  // A file that shrank since fstat ends where the read ended.
  if (file_->ReadInto(buffer_, want) < want) fileSize_ = buffer_.Size();
  format_ = &ClassifySource(buffer_.Bytes(), name_);
  header_ = format_->timed ? FrameHeader{} : format_->probe({buffer_.Bytes(), fileSize_}, name_);
  return header_;
}

TimedSourceInfo FrameReader::ProbeTimed() {
  if (format_ == nullptr || !format_->timed) throw std::logic_error("no timed source open");
  return ProbeTimedSource(*file_, buffer_.Bytes(), name_, *format_);
}

void FrameReader::DecodeInto(Raster& raster) {
  if (format_ == nullptr) throw std::logic_error("no frame file open");
  if (format_->timed) {
    throw SourceError(SourceErrorCode::NotASource, name_,
                      FormatText(Tr("the file is %1, a video or an animation, not a still image"), format_->name));
  }
  const std::uint64_t limit = std::min(fileSize_, header_.decodeBytes + kFrameReadMargin);
  if (buffer_.Size() < limit) {
    // With 4096 bytes buffered and a limit of 10000, 5904 more are read.
    const auto want = static_cast<std::size_t>(limit - buffer_.Size());
    if (file_->ReadInto(buffer_, want) < want) fileSize_ = buffer_.Size();
  }
  lastReadBytes_ = limit;
  const auto bytes = buffer_.Bytes();
  // The buffer may hold more than limit after a long first read, or less if the file shrank.
  format_->decode({bytes.first(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(limit))), fileSize_}, name_,
                  raster);
}

Raster LoadStillFrame(const std::filesystem::path& path) {
  FrameReader reader;
  Raster raster;
  reader.Open(path);
  reader.DecodeInto(raster);
  return raster;
}

}  // namespace tavrin
