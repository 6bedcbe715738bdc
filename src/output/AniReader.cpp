#include "output/AniReader.h"

#include <zlib.h>

#include <new>
#include <string>

#include "common/FileIO.h"
#include "output/AniFormat.h"

namespace tavrin {
namespace {

using std::to_string;

class AniParser {
 public:
  AniParser(std::span<const std::byte> bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  AniFile Parse() {
    AniFile ani;
    const std::uint32_t frameCount = ReadHeader(ani);
    ReadTable(ani, frameCount);
    CheckLayout(ani.Entries);
    ani.Frames.reserve(frameCount);
    ani.Frames.push_back(InflateKeyFrame(ani.Entries[0]));
    for (std::size_t k = 1; k < ani.Entries.size(); ++k) ani.Frames.push_back(ApplyDelta(ani, k));
    return ani;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw AniFormatError(name_ + ": " + what); }

  std::uint32_t ReadHeader(AniFile& ani) const {
    if (bytes_.size() < kHeaderSize) {
      Fail("the file is " + to_string(bytes_.size()) + " bytes, shorter than its " + to_string(kHeaderSize) +
           "-byte header");
    }
    ani.Flags = LoadLe32(bytes_, 0);
    const auto frameCount = static_cast<std::int32_t>(LoadLe32(bytes_, 4));
    if (frameCount < 1) Fail("the frame count is " + to_string(frameCount) + "; there must be at least one frame");
    return static_cast<std::uint32_t>(frameCount);
  }

  void ReadTable(AniFile& ani, std::uint32_t frameCount) const {
    const std::uint64_t tableEnd = FrameDataStart(frameCount);
    if (tableEnd > bytes_.size()) {
      Fail("the table of " + to_string(frameCount) + " frames ends at byte " + to_string(tableEnd) +
           ", past the end of the file (" + to_string(bytes_.size()) + " bytes)");
    }
    ani.Entries.resize(frameCount);
    for (std::size_t k = 0; k < frameCount; ++k) {
      const std::size_t at = kHeaderSize + kTableEntrySize * k;
      AniEntry& e = ani.Entries[k];
      e.VSync = static_cast<std::int32_t>(LoadLe32(bytes_, at));
      e.Offset = static_cast<std::int32_t>(LoadLe32(bytes_, at + 4));
      e.PixelCount = static_cast<std::int32_t>(LoadLe32(bytes_, at + 8));
      e.Size = static_cast<std::int32_t>(LoadLe32(bytes_, at + 12));
    }
  }

  // Frames follow the table back to back, in order, and fill the file exactly.
  void CheckLayout(const std::vector<AniEntry>& entries) const {
    std::uint64_t expectedOffset = FrameDataStart(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const AniEntry& e = entries[k];
      const std::string frame = "frame " + to_string(k);
      if (e.PixelCount < 1 || e.PixelCount > kMaxPixelCount || e.PixelCount % kScreenWidth != 0) {
        Fail(frame + ": the pixel count " + to_string(e.PixelCount) + " is not 1 to " + to_string(kMaxScreenHeight) +
             " whole rows of " + to_string(kScreenWidth) + " pixels");
      }
      if (k > 0 && e.PixelCount > entries[0].PixelCount) {
        Fail(frame + " has " + to_string(e.PixelCount) + " pixels, more than frame 0's " +
             to_string(entries[0].PixelCount));
      }
      if (e.Size < 0) Fail(frame + ": the data size " + to_string(e.Size) + " is negative");
      if (k == 0 && e.Size % kKeyFrameAlignment != 0) {
        Fail(frame + ": the compressed size " + to_string(e.Size) + " is not a multiple of " +
             to_string(kKeyFrameAlignment));
      }
      if (e.Offset < 0 || static_cast<std::uint64_t>(e.Offset) != expectedOffset) {
        Fail(frame + " starts at byte " + to_string(e.Offset) + "; it must start at byte " + to_string(expectedOffset) +
             (k == 0 ? ", right after the table" : ", right after the previous frame"));
      }
      const std::uint64_t byteCount = DataBytes(e, k);
      if (expectedOffset + byteCount > bytes_.size()) {
        Fail(frame + ": its " + to_string(byteCount) + " bytes at byte " + to_string(expectedOffset) +
             " run past the end of the file (" + to_string(bytes_.size()) + " bytes)");
      }
      expectedOffset += byteCount;
    }
    if (expectedOffset != bytes_.size()) {
      Fail(to_string(bytes_.size() - expectedOffset) + " bytes follow the last frame's data");
    }
  }

  static std::uint64_t DataBytes(const AniEntry& e, std::size_t k) {
    return k == 0 ? static_cast<std::uint64_t>(e.Size) : 2 * static_cast<std::uint64_t>(e.Size);
  }

  std::span<const std::byte> FrameData(const AniEntry& e, std::size_t k) const {
    return bytes_.subspan(static_cast<std::size_t>(e.Offset), static_cast<std::size_t>(DataBytes(e, k)));
  }

  std::vector<std::uint16_t> InflateKeyFrame(const AniEntry& e) const {
    const std::span<const std::byte> data = FrameData(e, 0);
    const auto expected = 2 * static_cast<std::size_t>(e.PixelCount);
    // One spare byte tells "inflates to more" apart from "inflates to exactly".
    std::vector<std::byte> out(expected + 1);

    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    const std::size_t consumed = z.total_in;
    const std::string zlibMessage = z.msg != nullptr ? z.msg : "";
    inflateEnd(&z);

    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
      Fail("frame 0: the zlib stream is damaged" + (zlibMessage.empty() ? "" : " (" + zlibMessage + ")"));
    }
    const std::string wanted = "; " + to_string(e.PixelCount) + " pixels need " + to_string(expected);
    if (produced > expected) Fail("frame 0: the zlib stream inflates to more than " + to_string(expected) + " bytes");
    if (result != Z_STREAM_END) {
      Fail("frame 0: the zlib stream stops after " + to_string(produced) + " of " + to_string(expected) + " bytes");
    }
    if (produced != expected) Fail("frame 0: the zlib stream inflates to " + to_string(produced) + " bytes" + wanted);
    CheckPadding(data.subspan(consumed));

    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(e.PixelCount));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = LoadLe16(out, 2 * i);
      if ((pixels[i] & kB15Flag) == 0) Fail("frame 0: pixel " + to_string(i) + " has bit 15 clear");
    }
    return pixels;
  }

  void CheckPadding(std::span<const std::byte> padding) const {
    if (padding.size() >= kKeyFrameAlignment) {
      Fail("frame 0: " + to_string(padding.size()) + " bytes follow the zlib stream; padding is at most " +
           to_string(kKeyFrameAlignment - 1));
    }
    for (std::byte b : padding) {
      if (b != std::byte{0}) Fail("frame 0: the padding after the zlib stream is not zero");
    }
  }

  // Frame k is frame 0 with its delta stream applied; positions the stream
  // does not reach keep frame 0's colour.
  std::vector<std::uint16_t> ApplyDelta(const AniFile& ani, std::size_t k) const {
    const AniEntry& e = ani.Entries[k];
    const std::span<const std::byte> data = FrameData(e, k);
    const auto pixelCount = static_cast<std::size_t>(e.PixelCount);
    std::vector<std::uint16_t> pixels(ani.Frames[0].begin(), ani.Frames[0].begin() + e.PixelCount);

    const std::string frame = "frame " + to_string(k);
    std::size_t position = 0;
    for (std::size_t i = 0; i < data.size() / 2; ++i) {
      const std::uint16_t word = LoadLe16(data, 2 * i);
      const bool isPixel = (word & kB15Flag) != 0;
      if (!isPixel && word == 0) Fail(frame + ": word " + to_string(i) + " is a run of 0 pixels");
      const std::size_t advance = isPixel ? 1 : word;
      if (position + advance > pixelCount) {
        Fail(frame + ": word " + to_string(i) + " of the delta stream goes past the frame's " + to_string(pixelCount) +
             " pixels");
      }
      if (isPixel) pixels[position] = word;
      position += advance;
    }
    return pixels;
  }

  std::span<const std::byte> bytes_;
  const std::string& name_;
};

}  // namespace

AniFile ReadAni(std::span<const std::byte> bytes, const std::string& name) { return AniParser(bytes, name).Parse(); }

AniFile LoadAni(const std::filesystem::path& path) { return ReadAni(ReadWholeFile(path), path.string()); }

}  // namespace tavrin
