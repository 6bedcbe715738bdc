#include "output/AniReader.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "common/FileIO.h"
#include "common/Path.h"
#include "common/Translate.h"
#include "output/AniFormat.h"

namespace tavrin {

using std::to_string;

// Random access to the file's bytes, from memory or from an open file.
class AniByteSource {
 public:
  virtual ~AniByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills out from position at; the caller keeps the range within Size().
  virtual void Read(std::uint64_t at, std::span<std::byte> out) = 0;
};

namespace {

// Table entries and key frame data are read in pieces of this size, so a
// forged count or size never decides how much memory is taken.
constexpr std::size_t kChunkBytes = 64 * 1024;

class MemorySource : public AniByteSource {
 public:
  explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t at, std::span<std::byte> out) override {
    const auto from = bytes_.subspan(static_cast<std::size_t>(at), out.size());
    std::copy(from.begin(), from.end(), out.begin());
  }

 private:
  std::span<const std::byte> bytes_;
};

// Reads go through two windows of the file kept in memory: inspecting a file
// alternates between its table and its frame data, each read in order, so
// nearly every small read is served from a window instead of the disk.
class FileSource : public AniByteSource {
 public:
  // Through the file layer: only a regular file is opened, so a FIFO or a
  // device is refused at once instead of being waited on.
  explicit FileSource(const std::filesystem::path& path) : file_(path) {}

  std::uint64_t Size() const override { return file_.Size(); }

  void Read(std::uint64_t at, std::span<std::byte> out) override {
    if (out.size() > kChunkBytes) {
      file_.ReadAt(at, out);
      return;
    }
    Window* window = nullptr;
    for (Window& w : windows_) {
      if (at >= w.start && at + out.size() <= w.start + w.bytes.size()) window = &w;
    }
    if (window == nullptr) {
      // Refill the window used least recently, from this position on.
      window = windows_[0].lastUse <= windows_[1].lastUse ? &windows_[0] : &windows_[1];
      window->start = at;
      window->bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, Size() - at)));
      file_.ReadAt(at, window->bytes);
    }
    window->lastUse = ++uses_;
    const auto from = window->bytes.begin() + static_cast<std::ptrdiff_t>(at - window->start);
    std::copy(from, from + static_cast<std::ptrdiff_t>(out.size()), out.begin());
  }

 private:
  struct Window {
    std::uint64_t start = 0;
    std::vector<std::byte> bytes;
    std::uint64_t lastUse = 0;
  };

  InputFile file_;
  Window windows_[2];
  std::uint64_t uses_ = 0;
};

}  // namespace

AniReader::AniReader(const std::filesystem::path& path)
    : source_(std::make_unique<FileSource>(path)), name_(PathUtf8(path)) {
  ReadHeaderAndTable();
}

AniReader::AniReader(std::span<const std::byte> bytes, std::string name)
    : source_(std::make_unique<MemorySource>(bytes)), name_(std::move(name)) {
  ReadHeaderAndTable();
}

AniReader::~AniReader() = default;
AniReader::AniReader(AniReader&&) noexcept = default;
AniReader& AniReader::operator=(AniReader&&) noexcept = default;

std::uint64_t AniReader::FileSize() const { return source_->Size(); }

void AniReader::Fail(const std::string& what) const { throw AniFormatError(name_ + ": " + what); }

// Header, then the table in chunks: every entry is checked and where its data
// lies, without keeping the table.
void AniReader::ReadHeaderAndTable() {
  const std::uint64_t fileSize = source_->Size();
  if (fileSize < kHeaderSize) {
    Fail(FormatText(Tr("the file is %1 bytes, shorter than its %2-byte header"), fileSize, kHeaderSize));
  }
  if (fileSize > kMaxAniFileSize) {
    Fail(FormatText(Tr("the file is %1 bytes; a splash.ani is at most %2"), fileSize, kMaxAniFileSize));
  }
  std::byte header[kHeaderSize];
  source_->Read(0, header);
  flags_ = LoadLe32(header, 0);
  const auto frameCount = static_cast<std::int32_t>(LoadLe32(header, 4));
  if (frameCount < 1) Fail(FormatText(Tr("the frame count is %1; there must be at least one frame"), frameCount));
  const std::uint64_t tableEnd = FrameDataStart(static_cast<std::uint64_t>(frameCount));
  if (tableEnd > fileSize) {
    Fail(FormatText(Tr("the table of %1 frames ends at byte %2, past the end of the file (%3 bytes)"), frameCount,
                    tableEnd, fileSize));
  }
  frameCount_ = static_cast<std::size_t>(frameCount);

  std::uint64_t expectedOffset = tableEnd;
  buffer_.resize(kChunkBytes);
  for (std::size_t first = 0; first < frameCount_; first += kChunkBytes / kTableEntrySize) {
    const std::size_t count = std::min(kChunkBytes / kTableEntrySize, frameCount_ - first);
    const std::span<std::byte> chunk(buffer_.data(), count * kTableEntrySize);
    source_->Read(kHeaderSize + kTableEntrySize * first, chunk);
    for (std::size_t i = 0; i < count; ++i) {
      const AniEntry e = LoadEntry(chunk, kTableEntrySize * i);
      CheckEntry(e, first + i, expectedOffset);
      expectedOffset += StoredBytes(e, first + i);
    }
  }
  if (expectedOffset != fileSize) {
    Fail(FormatText(Tr("%1 bytes follow the last frame's data"), fileSize - expectedOffset));
  }
}

// Frames follow the table back to back, in order, and fill the file exactly.
void AniReader::CheckEntry(const AniEntry& e, std::size_t k, std::uint64_t expectedOffset) const {
  if (e.pixelCount < 1 || e.pixelCount > kMaxPixelCount || e.pixelCount % kScreenWidth != 0) {
    Fail(FormatText(Tr("frame %1: the pixel count %2 is not 1 to %3 whole rows of %4 pixels"), k, e.pixelCount,
                    kMaxScreenHeight, kScreenWidth));
  }
  if (e.size < 0) Fail(FormatText(Tr("frame %1: the data size %2 is negative"), k, e.size));
  if (k == 0 && e.size % kKeyFrameAlignment != 0) {
    Fail(FormatText(Tr("frame %1: the compressed size %2 is not a multiple of %3"), k, e.size, kKeyFrameAlignment));
  }
  // Every word of a delta stream moves on by at least one pixel.
  if (k > 0 && e.size > e.pixelCount) {
    Fail(
        FormatText(Tr("frame %1: its delta stream of %2 words is longer than its %3 pixels"), k, e.size, e.pixelCount));
  }
  if (e.offset < 0 || static_cast<std::uint64_t>(e.offset) != expectedOffset) {
    Fail(FormatText(k == 0 ? Tr("frame %1 starts at byte %2; it must start at byte %3, right after the table")
                           : Tr("frame %1 starts at byte %2; it must start at byte %3, right after the previous frame"),
                    k, e.offset, expectedOffset));
  }
  const std::uint64_t byteCount = StoredBytes(e, k);
  if (expectedOffset + byteCount > source_->Size()) {
    Fail(FormatText(Tr("frame %1: its %2 bytes at byte %3 run past the end of the file (%4 bytes)"), k, byteCount,
                    expectedOffset, source_->Size()));
  }
}

AniEntry AniReader::Entry(std::size_t k) const {
  std::byte bytes[kTableEntrySize];
  source_->Read(kHeaderSize + kTableEntrySize * k, bytes);
  return LoadEntry(bytes, 0);
}

const std::vector<std::uint16_t>& AniReader::KeyFrame() {
  if (!keyFrameRead_) {
    InflateKeyFrame(Entry(0));
    keyFrameRead_ = true;
  }
  return keyFrame_;
}

// Inflates frame 0's data piece by piece into room for exactly its pixels plus
// one byte: a stream that would inflate to more (a zlib bomb) stops there.
void AniReader::InflateKeyFrame(const AniEntry& e) {
  const auto expected = 2 * static_cast<std::size_t>(e.pixelCount);
  std::vector<std::byte> out(expected + 1);
  buffer_.resize(kChunkBytes);

  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  std::uint64_t position = static_cast<std::uint64_t>(e.offset);
  std::uint64_t remaining = static_cast<std::uint64_t>(e.size);
  int result = Z_OK;
  try {
    for (;;) {
      if (z.avail_in == 0 && remaining > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunkBytes));
        source_->Read(position, std::span(buffer_.data(), n));
        position += n;
        remaining -= n;
        z.next_in = reinterpret_cast<Bytef*>(buffer_.data());
        z.avail_in = static_cast<uInt>(n);
      }
      result = inflate(&z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_BUF_ERROR) break;
      if (z.avail_out == 0 || (z.avail_in == 0 && remaining == 0)) break;
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  const std::size_t produced = z.total_out;
  const std::uint64_t consumed = z.total_in;
  const std::string zlibMessage = z.msg != nullptr ? z.msg : "";
  inflateEnd(&z);

  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
    Fail(zlibMessage.empty() ? Tr("frame 0: the zlib stream is damaged")
                             : FormatText(Tr("frame 0: the zlib stream is damaged (%1)"), zlibMessage));
  }
  if (produced > expected) Fail(FormatText(Tr("frame 0: the zlib stream inflates to more than %1 bytes"), expected));
  if (result != Z_STREAM_END) {
    Fail(FormatText(Tr("frame 0: the zlib stream stops after %1 of %2 bytes"), produced, expected));
  }
  if (produced != expected) {
    Fail(FormatText(Tr("frame 0: the zlib stream inflates to %1 bytes; %2 pixels need %3"), produced, e.pixelCount,
                    expected));
  }
  const std::uint64_t padding = static_cast<std::uint64_t>(e.size) - consumed;
  if (padding >= kKeyFrameAlignment) {
    Fail(FormatText(Tr("frame 0: %1 bytes follow the zlib stream; padding is at most %2"), padding,
                    kKeyFrameAlignment - 1));
  }
  std::byte pad[kKeyFrameAlignment] = {};
  source_->Read(static_cast<std::uint64_t>(e.offset) + consumed, std::span(pad, static_cast<std::size_t>(padding)));
  for (std::byte b : pad) {
    if (b != std::byte{0}) Fail(Tr("frame 0: the padding after the zlib stream is not zero"));
  }

  keyFrame_.resize(static_cast<std::size_t>(e.pixelCount));
  for (std::size_t i = 0; i < keyFrame_.size(); ++i) {
    keyFrame_[i] = LoadLe16(out, 2 * i);
    if ((keyFrame_[i] & kB15Flag) == 0) Fail(FormatText(Tr("frame 0: pixel %1 has bit 15 clear"), i));
  }
}

// Frame k's delta stream, at most one word per pixel (checked with the table).
std::span<const std::byte> AniReader::ReadDelta(std::size_t k, AniEntry& e) {
  e = Entry(k);
  const auto bytes = static_cast<std::size_t>(StoredBytes(e, k));
  buffer_.resize(std::max(bytes, kChunkBytes));
  source_->Read(static_cast<std::uint64_t>(e.offset), std::span(buffer_.data(), bytes));
  return {buffer_.data(), bytes};
}

namespace {

// Walks a delta stream over a frame of pixelCount pixels and calls
// setPixel(position, word) for every pixel word; returns their number.
// A run word moves on by its length, a pixel word by one.
template <typename SetPixel, typename FailFn>
std::size_t WalkDelta(std::span<const std::byte> data, std::size_t pixelCount, std::size_t frame, SetPixel&& setPixel,
                      FailFn&& fail) {
  std::size_t position = 0;
  std::size_t pixelWords = 0;
  for (std::size_t i = 0; i < data.size() / 2; ++i) {
    const std::uint16_t word = LoadLe16(data, 2 * i);
    const bool isPixel = (word & kB15Flag) != 0;
    if (!isPixel && word == 0) fail(FormatText(Tr("frame %1: word %2 is a run of 0 pixels"), frame, i));
    const std::size_t advance = isPixel ? 1 : word;
    if (position + advance > pixelCount) {
      fail(FormatText(Tr("frame %1: word %2 of the delta stream goes past the frame's %3 pixels"), frame, i,
                      pixelCount));
    }
    if (isPixel) {
      setPixel(position, word);
      ++pixelWords;
    }
    position += advance;
  }
  return pixelWords;
}

}  // namespace

std::size_t AniReader::CheckFrame(std::size_t k) {
  if (k == 0) return KeyFrame().size();
  AniEntry e;
  const std::span<const std::byte> data = ReadDelta(k, e);
  return WalkDelta(
      data, static_cast<std::size_t>(e.pixelCount), k, [](std::size_t, std::uint16_t) {},
      [this](const std::string& what) { Fail(what); });
}

std::size_t AniReader::CountDeltaPixels(std::size_t k, std::span<std::uint32_t> counts) {
  if (k == 0) throw std::invalid_argument("CountDeltaPixels: frame 0 is the key frame, not a delta stream");
  AniEntry e;
  const std::span<const std::byte> data = ReadDelta(k, e);
  const auto pixelCount = static_cast<std::size_t>(e.pixelCount);
  if (counts.size() < pixelCount) {
    throw std::invalid_argument("CountDeltaPixels: room for " + to_string(counts.size()) + " pixels, frame " +
                                to_string(k) + " has " + to_string(pixelCount));
  }
  return WalkDelta(
      data, pixelCount, k, [counts](std::size_t at, std::uint16_t) { ++counts[at]; },
      [this](const std::string& what) { Fail(what); });
}

void AniReader::DecodeFrame(std::size_t k, std::vector<std::uint16_t>& pixels) {
  const std::vector<std::uint16_t>& key = KeyFrame();
  if (k == 0) {
    pixels = key;
    return;
  }
  AniEntry e;
  const std::span<const std::byte> data = ReadDelta(k, e);
  const auto pixelCount = static_cast<std::size_t>(e.pixelCount);
  const std::size_t fromKey = std::min(pixelCount, key.size());
  pixels.assign(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(fromKey));
  pixels.resize(pixelCount, kB15Flag);
  WalkDelta(
      data, pixelCount, k, [&pixels](std::size_t at, std::uint16_t word) { pixels[at] = word; },
      [this](const std::string& what) { Fail(what); });
}

bool LooksLikeAni(std::span<const std::byte> head) {
  if (head.size() < kHeaderSize + kTableEntrySize) return false;
  const auto frameCount = static_cast<std::int32_t>(LoadLe32(head, 4));
  const auto offset0 = static_cast<std::int32_t>(LoadLe32(head, kHeaderSize + 4));
  return frameCount >= 1 && frameCount <= (std::numeric_limits<std::int32_t>::max() - 8) / 16 &&
         static_cast<std::uint64_t>(offset0) == FrameDataStart(static_cast<std::uint64_t>(frameCount));
}

bool FileLooksLikeAni(const std::filesystem::path& path) {
  try {
    InputFile file(path);
    ReadBuffer head;
    file.ReadInto(head, kHeaderSize + kTableEntrySize);
    return LooksLikeAni(head.Bytes());
  } catch (const std::exception&) {
    return false;  // not a file that could be read, let alone played
  }
}

}  // namespace tavrin
