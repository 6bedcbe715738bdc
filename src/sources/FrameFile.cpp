#include "sources/FrameFile.h"

#include <algorithm>
#include <stdexcept>

#include "common/Path.h"
#include "sources/BmpReader.h"
#include "sources/PngReader.h"

namespace tavrin {
namespace {

enum class FrameFormat { Bmp, Png };

// BMP is also what anything unknown is read as: its reader reports a file that
// is no picture at all ("Bitmap image is not valid").
FrameFormat FormatOf(std::span<const std::byte> head) {
  return HasPngSignature(head) ? FrameFormat::Png : FrameFormat::Bmp;
}

}  // namespace

FrameHeader ProbeFrame(FrameBytes bytes, const std::string& name) {
  switch (FormatOf(bytes.head)) {
    case FrameFormat::Bmp:
      return ProbeBmp(bytes, name);
    case FrameFormat::Png: {
      // The header holds the size; an error can hide anywhere in the
      // compressed rows, so the whole file is decoded to check it.
      const RasterSize size = ProbePng(bytes.head, name);
      return {size.width, size.height, true, bytes.fileSize};
    }
  }
  throw std::logic_error("no reader for the frame format");
}

void DecodeFrameInto(FrameBytes bytes, const std::string& name, Raster& raster) {
  switch (FormatOf(bytes.head)) {
    case FrameFormat::Bmp:
      return DecodeBmpInto(bytes, name, raster);
    case FrameFormat::Png:
      if (bytes.head.size() != bytes.fileSize) throw std::logic_error("PNG decode given part of the file");
      return DecodePng(bytes.head, name, raster);
  }
  throw std::logic_error("no reader for the frame format");
}

FrameHeader FrameReader::Open(const std::filesystem::path& path) {
  file_.reset();
  file_.emplace(path);
  name_ = PathUtf8(path);
  buffer_.Clear();
  fileSize_ = file_->Size();
  const std::uint64_t first = wholeFrames_ ? std::max<std::uint64_t>(kFrameHeadBytes, lastReadBytes_) : kFrameHeadBytes;
  const auto want = static_cast<std::size_t>(std::min(fileSize_, first));
  // A file that shrank since fstat ends where the read ended.
  if (file_->ReadInto(buffer_, want) < want) fileSize_ = buffer_.Size();
  header_ = ProbeFrame({buffer_.Bytes(), fileSize_}, name_);
  return header_;
}

void FrameReader::DecodeInto(Raster& raster) {
  const std::uint64_t limit = std::min(fileSize_, header_.decodeBytes + kFrameReadMargin);
  if (buffer_.Size() < limit) {
    const auto want = static_cast<std::size_t>(limit - buffer_.Size());
    if (file_->ReadInto(buffer_, want) < want) fileSize_ = buffer_.Size();
  }
  lastReadBytes_ = limit;
  const auto bytes = buffer_.Bytes();
  DecodeFrameInto({bytes.first(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(limit))), fileSize_}, name_,
                  raster);
}

}  // namespace tavrin
