#pragma once
// Sinks and run-state builders for the animation file tests.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/AniFormat.h"
#include "output/AniReader.h"
#include "output/AniSink.h"
#include "settings/RunState.h"

namespace tavrin::test {

using Bytes = std::vector<std::byte>;

// Keeps the file in memory.
class MemorySink : public AniSink {
 public:
  void Write(std::span<const std::byte> bytes) override;
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  const Bytes& Contents() const { return bytes_; }

 private:
  Bytes bytes_;
  std::uint64_t position_ = 0;
};

// Only counts, so a file of gigabytes can be "written" in a test.
class CountingSink : public AniSink {
 public:
  void Write(std::span<const std::byte> bytes) override { position_ += bytes.size(); }
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }

 private:
  std::uint64_t position_ = 0;
};

// Passes the first `budget` bytes on, then fails like a full disk.
class FailingSink : public AniSink {
 public:
  FailingSink(AniSink& inner, std::uint64_t budget) : inner_(inner), budget_(budget) {}
  void Write(std::span<const std::byte> bytes) override;
  void Seek(std::uint64_t position) override { inner_.Seek(position); }
  std::uint64_t Position() const override { return inner_.Position(); }

 private:
  AniSink& inner_;
  std::uint64_t budget_;
};

// A zlib stream of the words (little-endian) at the given level.
std::vector<std::uint8_t> ZlibStream(const std::vector<std::uint16_t>& words, int level);
// The stream followed by zero bytes up to a multiple of 4, as frame 0 stores it.
std::vector<std::uint8_t> PadToFour(std::vector<std::uint8_t> stream);

// A run state with only the key frame, its CompData compressed at `level`;
// its Words hold the pixels.
TSplash KeyFrameRun(const std::vector<std::uint16_t>& pixels, int level = 1);
// Appends a later frame. Its Words hold the stream and then junk up to
// pixelCount entries, which must never reach the file.
void AddDeltaFrame(TSplash& splash, std::int32_t vsync, std::int32_t pixelCount,
                   const std::vector<std::uint16_t>& stream);

// The file the writer makes of the run state, written to memory.
Bytes WriteToMemory(TSplash& splash);

std::span<const std::byte> AsBytes(std::string_view text);

// The names in a folder, sorted: shows that no temporary file was left.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

// Pixels that differ from their neighbours, all with bit 15 set.
std::vector<std::uint16_t> PatternPixels(std::size_t count);

}  // namespace tavrin::test

// Whole animations at once, from a run state that holds every frame's data
// (TSplash::Data) and back into memory: for tests and their small files.
namespace tavrin {

// Writes the animation (Data: frame 0's first CompSize bytes of CompData,
// later frames' first WordCount words of Words), filling each Offset.
void WriteAni(TSplash& splash, AniSink& sink, const std::filesystem::path& fileName = kAniFileName);

// WriteAni into the file at path, which is replaced only once it is complete.
void WriteAniFile(TSplash& splash, const std::filesystem::path& path);

// The whole file in memory, every frame decoded.
struct AniFile {
  std::uint32_t flags = 0;
  std::vector<AniEntry> entries;
  std::vector<std::vector<std::uint16_t>> frames;
};

// name is only used in error messages. Throw as AniReader does.
AniFile ReadAni(std::span<const std::byte> bytes, const std::string& name);
AniFile LoadAni(const std::filesystem::path& path);

}  // namespace tavrin
