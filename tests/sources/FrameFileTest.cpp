#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BmpBuilder.h"
#include "TempDir.h"
#include "sources/FrameFile.h"

namespace tavrin {
namespace {

const std::filesystem::path kData = std::filesystem::path(TAVRIN_TEST_DATA_DIR);

// A decode's result: the raster, or the error's message.
struct Outcome {
  std::optional<Raster> raster;
  std::string error;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::vector<std::byte> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto bytes = std::as_bytes(std::span(chars));
  return {bytes.begin(), bytes.end()};
}

std::span<const std::byte> HeadOf(const std::vector<std::byte>& bytes) {
  return std::span(bytes).first(std::min(bytes.size(), kFrameHeadBytes));
}

// A decode of the whole file in memory by the reader of the table's row.
Raster DecodeWhole(const std::filesystem::path& path) {
  const std::vector<std::byte> bytes = FileBytes(path);
  const std::string name = path.string();
  Raster raster;
  ClassifySource(HeadOf(bytes), name).decode({bytes, bytes.size()}, name, raster);
  return raster;
}

// The reader the run uses (header first, bounded reads, one raster reused for
// every file) against a decode of the whole file in memory, over every
// fixture: the same pixels, or the same error. Errors found without decoding
// come only from the header, except where the pixel data can hide one.
TEST(FrameReader, GivesWhatADecodeOfTheWholeFileGivesForEveryFixture) {
  FrameReader reader(FrameReader::Reads::WholeFrames);
  Raster reused;
  int checked = 0;
  for (const char* folder : {"bmp/good", "bmp/bad", "png/good", "png/bad"}) {
    if (!std::filesystem::is_directory(kData / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(kData / folder)) {
      if (entry.path().extension() != ".bmp" && entry.path().extension() != ".png") continue;
      SCOPED_TRACE(entry.path().filename().string());
      // A GIF named .bmp is a timed source, not a still image.
      const SourceFormat* format = FindSourceFormat(HeadOf(FileBytes(entry.path())));
      if (format != nullptr && format->timed) continue;
      Outcome whole;
      try {
        whole.raster = DecodeWhole(entry.path());
      } catch (const Error& e) {
        whole.error = e.what();
      }
      Outcome read;
      bool headerPassed = false;
      try {
        const FrameHeader header = reader.Open(entry.path());
        headerPassed = true;
        EXPECT_FALSE(!whole.error.empty() && !header.checkByDecoding) << "error hidden from the header checks";
        reader.DecodeInto(reused);
        read.raster = reused;
        EXPECT_EQ(header.width, reused.Width());
        EXPECT_EQ(header.height, reused.Height());
      } catch (const Error& e) {
        read.error = e.what();
      }
      EXPECT_EQ(read, whole);
      EXPECT_TRUE(headerPassed || !whole.error.empty());
      ++checked;
    }
  }
  EXPECT_GE(checked, 40);
}

#ifdef __linux__
// Bytes this process has read from files so far.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

void Write(const std::filesystem::path& path, std::vector<std::byte> bytes, std::size_t junk) {
  bytes.resize(bytes.size() + junk, std::byte{0x5A});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(FrameReader, NeverReadsFarPastWhatTheHeaderPromises) {
  test::TempDir dir;
  constexpr std::size_t kJunk = 8 << 20;
  // 256 x 4 at 24 bits (3 KiB of rows), then 8 MiB the header knows nothing of.
  const std::vector<std::uint8_t> rows(256 * 3 * 4, 0x40);
  Write(dir / "long.bmp", test::BuildBmp({.width = 256, .height = 4, .bitCount = 24, .pixels = rows}), kJunk);
  // A run-length file that claims 4096 x 4096: its header is all that is read.
  Write(dir / "claims.bmp",
        test::BuildBmp(
            {.width = 4096, .height = 4096, .bitCount = 8, .compression = 1, .palette = {0}, .pixels = {0, 1}}),
        kJunk);

  FrameReader reader(FrameReader::Reads::WholeFrames);
  Raster raster;
  long long before = BytesReadSoFar();
  ASSERT_GE(before, 0);
  reader.Open(dir / "long.bmp");
  reader.DecodeInto(raster);
  EXPECT_EQ(raster.Height(), 4);
  EXPECT_LE(BytesReadSoFar() - before, 3 * 1024 + 54 + kFrameReadMargin + 1024);  // reading /proc takes a little too

  before = BytesReadSoFar();
  const FrameHeader header = FrameReader().Open(dir / "claims.bmp");
  EXPECT_EQ(header.width, 4096);
  EXPECT_TRUE(header.checkByDecoding);
  EXPECT_LE(BytesReadSoFar() - before, kFrameHeadBytes + 1024);
}
#endif

}  // namespace
}  // namespace tavrin
