#include "sources/GifCanvasChanges.h"

#include <algorithm>

#include "common/Bytes.h"

namespace tavrin {
namespace {

constexpr int kDisposeToBackground = 2;
constexpr int kDisposeToPrevious = 3;

// The smallest range holding both.
RowRange Union(RowRange a, RowRange b) {
  if (a.count == 0) return b;
  if (b.count == 0) return a;
  const int first = std::min(a.first, b.first);
  return {first, std::max(a.first + a.count, b.first + b.count) - first};
}

// Reads a packet's blocks as the decoder does, up to its image descriptor.
class PacketBlocks {
 public:
  explicit PacketBlocks(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::size_t Left() const { return bytes_.size() - at_; }
  unsigned Byte() { return std::to_integer<unsigned>(bytes_[at_++]); }
  unsigned Le16() {
    const unsigned value = LoadLe16(bytes_, at_);
    at_ += 2;
    return value;
  }
  void Skip(std::size_t count) { at_ += count; }
  bool StartsWithSignature() const { return StartsWith(bytes_, "GIF87a") || StartsWith(bytes_, "GIF89a"); }

 private:
  std::span<const std::byte> bytes_;
  std::size_t at_ = 0;
};

// The logical screen descriptor and the global colour table after the
// signature; false when the packet is too short for them.
bool SkipHeader(PacketBlocks& blocks) {
  if (blocks.Left() < 7) return false;
  blocks.Skip(4);
  const unsigned flags = blocks.Byte();
  blocks.Skip(2);
  if ((flags & 0x80) == 0) return true;
  const std::size_t table = 3u << ((flags & 7) + 1);
  if (blocks.Left() < table) return false;
  blocks.Skip(table);
  return true;
}

// An extension block after its introducer; a graphic control sets disposal.
// False where the decoder would stop with an error.
bool ReadExtension(PacketBlocks& blocks, int& disposal) {
  if (blocks.Left() < 2) return false;
  const unsigned label = blocks.Byte();
  unsigned length = blocks.Byte();
  if (label == 0xF9 && length == 4) {
    if (blocks.Left() < 5) return false;
    const int method = static_cast<int>((blocks.Byte() >> 2) & 7);
    disposal = method > kDisposeToPrevious ? 0 : method;
    blocks.Skip(3);
    length = blocks.Byte();
  }
  while (length != 0) {
    if (blocks.Left() < length + 1) return false;
    blocks.Skip(length);
    length = blocks.Byte();
  }
  return true;
}

}  // namespace

std::optional<RowRange> GifCanvasChanges::Next(std::span<const std::byte> packet, int canvasHeight) {
  if (lost_) return std::nullopt;
  PacketBlocks blocks(packet);
  const bool starts = blocks.StartsWithSignature();
  if (starts) {
    blocks.Skip(6);
    if (!SkipHeader(blocks)) return Lose();
    previousDisposal_ = 0;
  }
  for (;;) {
    if (blocks.Left() == 0) return Lose();
    const unsigned code = blocks.Byte();
    if (code == 0x21) {
      if (!ReadExtension(blocks, disposal_)) return Lose();
      continue;
    }
    if (code != 0x2C || blocks.Left() < 9) return Lose();
    break;
  }
  blocks.Skip(2);  // left: clipping it changes no row
  const int top = static_cast<int>(blocks.Le16());
  blocks.Skip(2);
  int height = static_cast<int>(blocks.Le16());
  if (top >= canvasHeight) return Lose();
  if (height == 0 || height > canvasHeight) height = canvasHeight;
  height = std::min(height, canvasHeight - top);
  const RowRange drawn{top, height};

  // Before drawing, the decoder restores the rows of the picture before when
  // that picture asked for it.
  const bool restores = previousDisposal_ == kDisposeToBackground || previousDisposal_ == kDisposeToPrevious;
  const RowRange changed = Union(drawn, restores ? disposed_ : RowRange{});
  previousDisposal_ = disposal_;
  if (disposal_ != 0) disposed_ = drawn;
  if (starts) return std::nullopt;
  return changed;
}

}  // namespace tavrin
