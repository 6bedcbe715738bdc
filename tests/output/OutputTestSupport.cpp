/*
 * Builds small animations as in-memory run states, runs them through AniWriter and reads the
 * result back through AniReader. KeyFrameRun starts a run state and AddDeltaFrame extends it,
 * keeping Screens, Data and FileNames the same length. WriteAni then feeds the frames to the
 * writer in index order, into whichever sink the test chose. ReadAni and LoadAni differ only in
 * where the reader gets its bytes; both decode through DecodeAll.
 */
#include "OutputTestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "common/Error.h"
#include "output/AniFormat.h"
#include "output/AniWriter.h"
#include "output/AtomicFile.h"

namespace tavrin::test {

// Writes at position_, so after a Seek back it overwrites in place and grows the buffer only for
// what passes the end. With 10 bytes held and position 8, writing 4 bytes replaces two and extends
// the buffer to 12.
void MemorySink::Write(std::span<const std::byte> bytes) {
  const auto at = static_cast<std::size_t>(position_);
  if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  position_ += bytes.size();
}

// The write that crosses the budget is split: with a budget of 10, writes of 6 and 8 bytes pass 6
// and then 4 before the throw. Seeking back refunds nothing, so rewritten bytes count again.
void FailingSink::Write(std::span<const std::byte> bytes) {
  if (bytes.size() <= budget_) {
    budget_ -= bytes.size();
    inner_.Write(bytes);
    return;
  }
  inner_.Write(bytes.first(static_cast<std::size_t>(budget_)));
  budget_ = 0;
  throw FileError("Cannot write file \"splash.ani\". No space left on device");
}

std::vector<std::uint8_t> ZlibStream(const std::vector<std::uint16_t>& words, int level) {
  Bytes raw;
  for (auto w : words) AppendLe16(raw, w);
  // The worst-case size goes in; compress2 replaces it with the real length, which the final
  // resize trims to.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> stream(size);
  if (compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  stream.resize(size);
  return stream;
}

std::vector<std::uint8_t> PadToFour(std::vector<std::uint8_t> stream) {
  // Rounds up: 5 becomes 8, while 8 stays 8.
  stream.resize((stream.size() + 3) / 4 * 4, 0);
  return stream;
}

TSplash KeyFrameRun(const std::vector<std::uint16_t>& pixels, int level) {
  TSplash splash;
  splash.FrameCount = 1;
  TSplashScreen& s = splash.Screens.emplace_back();
  TSplashData& data = splash.Data.emplace_back();
  splash.FileNames.push_back("f000.bmp");
  s.PixelCount = static_cast<std::int32_t>(pixels.size());
  data.Words = pixels;
  s.WordCount = s.PixelCount;
  data.CompData = PadToFour(ZlibStream(pixels, level));
  // Taken after padding, so CompSize counts the zero bytes too.
  s.CompSize = static_cast<std::int32_t>(data.CompData.size());
  return splash;
}

void AddDeltaFrame(TSplash& splash, std::int32_t vsync, std::int32_t pixelCount,
                   const std::vector<std::uint16_t>& stream) {
  TSplashScreen& s = splash.Screens.emplace_back();
  TSplashData& data = splash.Data.emplace_back();
  splash.FileNames.push_back("later.bmp");
  s.VSync = vsync;
  s.PixelCount = pixelCount;
  data.Words = stream;
  // The max keeps a stream longer than pixelCount from being cut. With 3 stream words and 8
  // pixels, 5 junk words follow, and WordCount stays 3.
  data.Words.resize(std::max<std::size_t>(stream.size(), static_cast<std::size_t>(pixelCount)), 0xBEEF);
  s.WordCount = static_cast<std::int32_t>(stream.size());
  ++splash.FrameCount;
}

Bytes WriteToMemory(TSplash& splash) {
  MemorySink sink;
  WriteAni(splash, sink);
  return sink.Contents();
}

std::span<const std::byte> AsBytes(std::string_view text) { return std::as_bytes(std::span(text)); }

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration order is unspecified, so tests need the sort to compare lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint16_t> PatternPixels(std::size_t count) {
  std::vector<std::uint16_t> pixels(count);
  // Neighbours differ by 37 modulo 32768: pixel 885 has low bits 32745, and pixel 886 wraps to 14.
  for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint16_t>(kB15Flag | ((i * 37) & 0x7FFF));
  return pixels;
}

}  // namespace tavrin::test

namespace tavrin {

void WriteAni(TSplash& splash, AniSink& sink, const std::filesystem::path& fileName) {
  if (splash.Data.size() != splash.Screens.size()) throw std::logic_error("every frame's data must be held");
  AniWriter writer(sink, splash.FrameCount, fileName);
  for (std::size_t k = 0; k < splash.Screens.size(); ++k) {
    TSplashScreen& screen = splash.Screens[k];
    const TSplashData& data = splash.Data[k];
    if (k == 0) {
      // A negative count becomes 0 here; cast directly, it would turn into a huge size.
      const auto size = static_cast<std::size_t>(std::max(screen.CompSize, 0));
      if (size > data.CompData.size()) throw std::logic_error("CompSize is larger than CompData");
      writer.WriteKeyFrame(screen, std::span(data.CompData).first(size));
    } else {
      const auto count = static_cast<std::size_t>(std::max(screen.WordCount, 0));
      if (count > data.Words.size()) throw std::logic_error("WordCount is larger than Words");
      writer.WriteDeltaFrame(screen, std::span(data.Words).first(count));
    }
  }
  writer.WriteHeaderAndTable(splash);
}

void WriteAniFile(TSplash& splash, const std::filesystem::path& path) {
  AtomicFile file(path);
  WriteAni(splash, file, path);
  // Reached only if WriteAni did not throw, so a failed write is never committed.
  file.Commit();
}

namespace {

AniFile DecodeAll(AniReader& reader) {
  AniFile ani;
  ani.flags = reader.Flags();
  ani.entries.reserve(reader.FrameCount());
  ani.frames.resize(reader.FrameCount());
  for (std::size_t k = 0; k < reader.FrameCount(); ++k) {
    ani.entries.push_back(reader.Entry(k));
    reader.DecodeFrame(k, ani.frames[k]);
  }
  return ani;
}

}  // namespace

AniFile ReadAni(std::span<const std::byte> bytes, const std::string& name) {
  AniReader reader(bytes, name);
  return DecodeAll(reader);
}

AniFile LoadAni(const std::filesystem::path& path) {
  AniReader reader(path);
  return DecodeAll(reader);
}

}  // namespace tavrin
