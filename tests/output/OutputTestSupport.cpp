#include "OutputTestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "common/Error.h"
#include "output/AniFormat.h"
#include "output/AniWriter.h"

namespace tavrin::test {

void MemorySink::Write(std::span<const std::byte> bytes) {
  const auto at = static_cast<std::size_t>(position_);
  if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  position_ += bytes.size();
}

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
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint16_t> PatternPixels(std::size_t count) {
  std::vector<std::uint16_t> pixels(count);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint16_t>(kB15Flag | ((i * 37) & 0x7FFF));
  return pixels;
}

}  // namespace tavrin::test
