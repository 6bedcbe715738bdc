/*
 * Opens a video or animation, and lets the format told by its first bytes choose between libwebp
 * and FFmpeg, both for the probe and for the decoder. Either way CheckTimedFile runs before the
 * chosen library gets the file, so a still image or a file shorter than it declares is refused
 * alike in both. The decoder keeps the open file for its whole life; each Next call takes one
 * frame from whichever reader was set up, through the one converter.
 */
#include "sources/TimedSource.h"

#include <algorithm>
#include <optional>

#include "common/FileIO.h"
#include "common/Path.h"
#include "common/Translate.h"
#include "sources/DeclaredLength.h"
#include "sources/FFmpegSource.h"
#include "sources/FrameConverter.h"
#include "sources/SourceFormats.h"
#include "sources/StillFrame.h"
#include "sources/TimedSourceLimits.h"
#include "sources/WebPAnimation.h"

namespace tavrin {

void CheckTimedSourceSize(int width, int height, const std::string& name) {
  // Signs are settled before the 64-bit product below: there -1 x -1 would wrap round to 1 pixel
  // and pass.
  if (width <= 0 || height <= 0) {
    throw SourceError(SourceErrorCode::Corrupt, name, Tr("the frames' size is missing or invalid"));
  }
  // Both limits are needed: 16384 x 4096 is exactly 2^26 pixels and passes, while 16384 x 4097
  // keeps to the sides and fails on the pixels.
  if (width > kMaxTimedSourceSide || height > kMaxTimedSourceSide ||
      std::uint64_t(width) * std::uint64_t(height) > kMaxTimedSourcePixels) {
    throw SourceError(SourceErrorCode::TooLarge, name,
                      FormatText(Tr("the frames' size %1x%2 is too large (at most %3 pixels a side and %4 pixels a "
                                    "frame)"),
                                 width, height, kMaxTimedSourceSide, kMaxTimedSourcePixels));
  }
}

void ThrowFrameError(const std::string& name, std::int64_t index, const std::string& what) {
  throw SourceError(SourceErrorCode::FrameUndecodable, name, FormatText(Tr("frame %1: %2"), index, what));
}

namespace {

std::vector<std::byte> ReadHead(InputFile& file, std::size_t count) {
  // The smaller size is chosen in 64 bits before the cast, so a huge file's size is not cut off
  // where size_t has 32. A 100-byte file asked for 4096 bytes gives 100, and the read stays inside
  // the file.
  std::vector<std::byte> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), count)));
  file.ReadAt(0, head);
  return head;
}

// A source opened: its name for messages, the file, its first bytes and
// the kind they tell.
struct OpenedSource {
  std::string name;
  std::unique_ptr<InputFile> file;
  std::vector<std::byte> head;
  const SourceFormat* format = nullptr;
};

OpenedSource OpenSource(const std::filesystem::path& path) {
  OpenedSource source{PathUtf8(path), std::make_unique<InputFile>(path), {}};
  source.head = ReadHead(*source.file, kFrameHeadBytes);
  source.format = &ClassifySource(source.head, source.name);
  return source;
}

// Refuses a still image, and a file shorter than its outer structure says.
void CheckTimedFile(InputFile& file, std::span<const std::byte> head, const std::string& name,
                    const SourceFormat& format) {
  // Tested ahead of the length, so a still image that is also cut short is reported as a still
  // image.
  if (!format.timed) {
    throw SourceError(SourceErrorCode::NotASource, name,
                      FormatText(Tr("the file is a still image (%1), not a video or an animation"), format.name));
  }
  // A head that declares no length passes, and so does a file with extra bytes after its declared
  // end.
  const auto declared = DeclaredLength(head);
  if (declared && *declared > file.Size()) {
    throw SourceError(SourceErrorCode::Truncated, name,
                      FormatText(Tr("the file is truncated (%1 of the %2 bytes it declares)"), file.Size(), *declared));
  }
}

std::vector<std::byte> ReadWebP(InputFile& file, const std::string& name) {
  // Checked before the whole file is loaded into memory; the limit of 2^28 bytes also makes the
  // cast to size_t below lossless.
  if (file.Size() > kMaxWebPFileBytes) {
    throw InputFileError(FileTooLargeMessage(name, kMaxWebPFileBytes));
  }
  return ReadHead(file, static_cast<std::size_t>(file.Size()));
}

}  // namespace

TimedSourceInfo ProbeTimedSource(InputFile& file, std::span<const std::byte> head, const std::string& name,
                                 const SourceFormat& format) {
  CheckTimedFile(file, head, name, format);
  // head may be just the start of the file, so WebP is read again from offset 0, whole.
  if (format.reader == TimedReader::WebP) return ProbeWebP(ReadWebP(file, name), name);
  return ProbeFFmpegSource(file, head, name, format.demuxer);
}

TimedSourceInfo ProbeTimedSource(const std::filesystem::path& path) {
  OpenedSource source = OpenSource(path);
  return ProbeTimedSource(*source.file, source.head, source.name, *source.format);
}

struct TimedSourceDecoder::Impl {
  FrameConverter converter;
  OpenedSource source;  // read by the decoder below
  // Once the constructor has finished exactly one of these two is set, and Next chooses by it.
  // They stand after source so that they are destroyed first, while the file is still open.
  std::optional<WebPFrames> webp;
  std::optional<FFmpegSourceFrames> media;
  Impl(FrameScaling scaling, OpenedSource opened) : converter(scaling), source(std::move(opened)) {}
};

TimedSourceDecoder::TimedSourceDecoder(const std::filesystem::path& path, FrameScaling scaling,
                                       const std::atomic<bool>* cancelled, int threads)
    : impl_(std::make_unique<Impl>(scaling, OpenSource(path))) {
  OpenedSource& source = impl_->source;
  CheckTimedFile(*source.file, source.head, source.name, *source.format);
  if (source.format->reader == TimedReader::WebP) {
    impl_->webp.emplace(ReadWebP(*source.file, source.name), source.name);
  } else {
    impl_->media.emplace(*source.file, source.head, source.name, source.format->demuxer, cancelled, threads);
  }
}
TimedSourceDecoder::~TimedSourceDecoder() = default;

bool TimedSourceDecoder::Next(Raster& raster) {
  if (impl_->webp) {
    const std::uint8_t* canvas = impl_->webp->Next();
    if (canvas == nullptr) return false;
    const int width = impl_->webp->Width();
    // The canvas rows follow each other without padding: a 640 wide canvas has 2560 bytes a row.
    impl_->converter.ConvertBgra(canvas, width * 4, width, impl_->webp->Height(), raster);
    return true;
  }
  return impl_->media->Next(impl_->converter, raster);
}

}  // namespace tavrin
