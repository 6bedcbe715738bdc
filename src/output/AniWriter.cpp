/*
 * Turns encoded frames into a splash.ani on an AniSink, front to back except for one final return
 * to the start. The constructor fills the header and table area with zeros, so the sink's position
 * is already where frame 0's data belongs. Each frame call then takes that position as the frame's
 * Offset, stores it in the caller's TSplashScreen and appends the data. WriteHeaderAndTable must
 * come last, with a TSplash holding those same updated screens, since it copies their offsets into
 * the table. Calls out of order throw std::logic_error.
 */
#include "output/AniWriter.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

// Bytes of table entries written at once.
constexpr std::size_t kTablePiece = 16 * 1024;

}  // namespace

AniWriter::AniWriter(AniSink& sink, std::int32_t frameCount, std::filesystem::path fileName)
    : sink_(sink), frameCount_(frameCount), fileName_(std::move(fileName)) {
  if (frameCount < 1) throw std::invalid_argument("splash.ani needs at least one frame");
  const std::uint64_t placeholders = FrameDataStart(static_cast<std::uint64_t>(frameCount));
  Reserve(placeholders);
  WriteZeros(placeholders);
}

// Stops before the data that would make an Offset or the file size overflow
// its signed 32-bit range; nothing past the limit is ever written.
void AniWriter::Reserve(std::uint64_t byteCount) const {
  if (sink_.Position() + byteCount > kMaxAniFileSize) {
    throw Error(FileErrorMessage(
        FileOperation::Write, fileName_,
        FormatText(Tr("The animation is too large for the format: the file would pass %1 bytes."), kMaxAniFileSize)));
  }
}

void AniWriter::WriteZeros(std::uint64_t byteCount) {
  static constexpr std::byte kZeros[16 * 1024] = {};
  for (std::uint64_t left = byteCount; left > 0;) {
    // The last piece may be shorter: 40,000 bytes go out as 16,384, 16,384 and 7,232.
    const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros));
    sink_.Write(std::span(kZeros).first(now));
    left -= now;
  }
}

// Checks the frame's place in the sequence and the file's size limit, and
// records where its data starts.
void AniWriter::StartFrame(TSplashScreen& screen, bool keyFrame, std::uint64_t byteCount) {
  if (framesWritten_ >= frameCount_) throw std::logic_error("more frames written than announced");
  if (keyFrame != (framesWritten_ == 0)) throw std::logic_error("only the first frame is the key frame");
  Reserve(byteCount);
  // The cast cannot overflow, because Reserve has just checked that even the end of the data is
  // within the limit.
  screen.Offset = static_cast<std::int32_t>(sink_.Position());
}

void AniWriter::WriteKeyFrame(TSplashScreen& screen, std::span<const std::uint8_t> stream) {
  const auto size = static_cast<std::size_t>(std::max(screen.CompSize, 0));
  // The first test keeps the unsigned subtraction from wrapping. A 10-byte stream passes with
  // CompSize 12 (2 bytes of padding) and fails with 16.
  if (size < stream.size() || size - stream.size() >= kKeyFrameAlignment) {
    throw std::logic_error("CompSize is not the stream padded to a multiple of 4");
  }
  StartFrame(screen, true, size);
  sink_.Write(std::as_bytes(stream));
  static constexpr std::byte kPadding[kKeyFrameAlignment] = {};
  if (size > stream.size()) sink_.Write(std::span(kPadding).first(size - stream.size()));
  // Counted only once the writes have returned, so after a throw the frame is missing from the
  // count and WriteHeaderAndTable refuses to run.
  ++framesWritten_;
}

void AniWriter::WriteDeltaFrame(TSplashScreen& screen, std::span<const std::uint16_t> words, Words lifetime) {
  StartFrame(screen, false, words.size_bytes());
  if constexpr (std::endian::native == std::endian::little) {
    if (lifetime == Words::Lasting) {
      sink_.WriteLasting(std::as_bytes(words));
    } else {
      sink_.Write(std::as_bytes(words));
    }
  } else {
    buffer_.clear();
    buffer_.reserve(words.size_bytes());
    for (const std::uint16_t word : words) AppendLe16(buffer_, word);
    sink_.Write(buffer_);
  }
  ++framesWritten_;
}

void AniWriter::WriteHeaderAndTable(const TSplash& splash) {
  if (framesWritten_ != frameCount_ || splash.FrameCount != frameCount_ ||
      splash.Screens.size() != static_cast<std::size_t>(frameCount_)) {
    throw std::logic_error("the table must describe exactly the frames written");
  }
  buffer_.clear();
  // The size is tested after an entry is appended, so the buffer can pass kTablePiece by part of
  // an entry; the extra room avoids a reallocation.
  buffer_.reserve(kTablePiece + kTableEntrySize);
  AppendLe32(buffer_, splash.Flags);
  AppendLe32(buffer_, static_cast<std::uint32_t>(frameCount_));
  // Also ends the time for which bytes given to WriteLasting must stay in place.
  sink_.Seek(0);
  // In pieces of a few thousand entries, so the table of a long animation is
  // never held whole.
  for (std::size_t k = 0; k < splash.Screens.size(); ++k) {
    const TSplashScreen& s = splash.Screens[k];
    AppendEntry(buffer_, {s.VSync, s.Offset, s.PixelCount, k == 0 ? s.CompSize : s.WordCount});
    if (buffer_.size() >= kTablePiece) {
      sink_.Write(buffer_);
      buffer_.clear();
    }
  }
  if (!buffer_.empty()) sink_.Write(buffer_);
}

}  // namespace tavrin
