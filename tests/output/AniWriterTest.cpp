/*
 * Checks the exact bytes of a written ANI file and what remains on disk when writing fails. The
 * layout tests write into memory and compare with bytes put together by hand, without using the
 * reader. The disk tests go through a temporary file that takes the target's name only at the
 * commit, so an error must leave the folder as it was. The last test drives AniWriter directly on
 * a sink that counts bytes, to reach the format's size limit without a file of 2 GiB.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "OutputTestSupport.h"
#include "TempDir.h"
#include "common/Error.h"
#include "output/AniFormat.h"
#include "output/AniWriter.h"
#include "output/AtomicFile.h"

namespace tavrin {
namespace {

using test::Bytes;
using test::NamesIn;
using test::ReadFileText;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

Bytes Literal(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

// Copies count bytes from at on; at + count must not pass the end, as nothing checks it.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

Bytes AsByteVector(const std::vector<std::uint8_t>& data) {
  Bytes bytes;
  for (auto b : data) bytes.push_back(std::byte{b});
  return bytes;
}

TEST(AniWriter, SingleFullScreenFrameIsHeaderOneEntryAndTheCompressedData) {
  TSplash splash = test::KeyFrameRun(test::PatternPixels(kMaxPixelCount));
  splash.Flags = kFlagWaitForTerminate;
  const TSplashScreen& s = splash.Screens[0];
  const auto comp = static_cast<std::uint32_t>(s.CompSize);
  ASSERT_EQ(comp % 4, 0u);

  const Bytes file = test::WriteToMemory(splash);

  // The 8-byte header and one 16-byte entry put the data at byte 24. Only 20 bytes stand here; the
  // compressed size, appended below, is the entry's last field.
  Bytes expected = Literal({1,
                            0,
                            0,
                            0,
                            /* N */ 1,
                            0,
                            0,
                            0,
                            /* VSync */ 0,
                            0,
                            0,
                            0,
                            /* Offset 24 */ 24,
                            0,
                            0,
                            0,
                            /* 49152 */ 0x00,
                            0xC0,
                            0,
                            0});
  AppendLe32(expected, comp);
  const Bytes data = AsByteVector(splash.Data[0].CompData);
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(file, expected);
  // The writer also stores the offset in the run it was given.
  EXPECT_EQ(splash.Screens[0].Offset, 24);
}

TEST(AniWriter, LaterFramesAreTheirDeltaWordsLittleEndianBackToBack) {
  const auto pixels = test::PatternPixels(kMaxPixelCount);
  TSplash splash = test::KeyFrameRun(pixels);
  splash.Flags = kFlagWaitForTerminate | kFlagAlreadyAllDraw;
  // A frame equal to the key frame. A run word must keep bit 15 clear, so it covers at most 32767
  // pixels, and 49152 takes a second run of 16385.
  test::AddDeltaFrame(splash, 2, kMaxPixelCount, {32767, 16385});
  // Flipping the low 15 bits changes every pixel and keeps bit 15 set, so each word still counts
  // as a pixel. The stream then has as many words as the frame has pixels, the longest allowed.
  std::vector<std::uint16_t> allDifferent(kMaxPixelCount);
  for (std::size_t i = 0; i < allDifferent.size(); ++i)
    allDifferent[i] = static_cast<std::uint16_t>(pixels[i] ^ 0x7FFF);
  test::AddDeltaFrame(splash, 4, kMaxPixelCount, allDifferent);

  const Bytes file = test::WriteToMemory(splash);

  const std::uint32_t comp = static_cast<std::uint32_t>(splash.Screens[0].CompSize);
  // Frame 1 has two words, so frame 2 starts 4 bytes after it, with no padding between.
  const std::uint32_t frame0 = 8 + 3 * 16, frame1 = frame0 + comp, frame2 = frame1 + 4;
  ASSERT_EQ(file.size(), frame2 + 2u * kMaxPixelCount);
  EXPECT_EQ(Slice(file, 0, 8), Literal({3, 0, 0, 0, 3, 0, 0, 0}));
  struct Entry {
    std::uint32_t vsync, offset, pixels, size;
  };
  const Entry entries[] = {
      {0, frame0, kMaxPixelCount, comp}, {2, frame1, kMaxPixelCount, 2}, {4, frame2, kMaxPixelCount, kMaxPixelCount}};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const std::size_t at = 8 + 16 * k;
    EXPECT_EQ(LoadLe32(file, at), entries[k].vsync);
    EXPECT_EQ(LoadLe32(file, at + 4), entries[k].offset);
    EXPECT_EQ(LoadLe32(file, at + 8), entries[k].pixels);
    EXPECT_EQ(LoadLe32(file, at + 12), entries[k].size);
    EXPECT_EQ(static_cast<std::uint32_t>(splash.Screens[k].Offset), entries[k].offset);
  }
  EXPECT_EQ(Slice(file, frame0, comp), AsByteVector(splash.Data[0].CompData));
  // 32767 is 0x7FFF and 16385 is 0x4001, each with its low byte first.
  EXPECT_EQ(Slice(file, frame1, 4), Literal({0xFF, 0x7F, 0x01, 0x40}));
  EXPECT_EQ(LoadLe16(file, frame2), allDifferent[0]);
  EXPECT_EQ(LoadLe16(file, file.size() - 2), allDifferent.back());
}

TEST(AniWriter, ExistingLongerFileIsReplacedNotOverwrittenInPlace) {
  TempDir dir;
  // Longer than the new animation, so that bytes left over from the old file would show in the
  // comparison.
  const std::string old(300000, 'o');
  const auto target = dir.Write("splash.ani", old);
  // A second name for the old file: an in-place rewrite would show through it.
  std::filesystem::create_hard_link(target, dir / "old.ani");
  TSplash splash = test::KeyFrameRun(test::PatternPixels(256));

  WriteAniFile(splash, target);

  const Bytes expected = test::WriteToMemory(splash);
  const std::string written = ReadFileText(target);
  EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(expected.data()), expected.size()));
  EXPECT_EQ(ReadFileText(dir / "old.ani"), old);
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("old.ani", "splash.ani"));
}

// The device fails after `budget` bytes at three stages: the placeholders,
// the frame data and the final header and table.
TEST(AniWriter, WriteFailureKeepsThePreviousFileAndLeavesNoTemporary) {
  TSplash splash = test::KeyFrameRun(test::PatternPixels(512));
  test::AddDeltaFrame(splash, 2, 512, {3, 0x8123, 508});
  const std::uint64_t dataEnd = test::WriteToMemory(splash).size();
  // With two frames the placeholders take 8 + 2 * 16 = 40 bytes. A budget of 10 ends among them
  // and 50 in the key frame's data, while dataEnd + 4 lets all the data through and ends inside
  // the header written again at the start.
  for (std::uint64_t budget : {std::uint64_t{10}, std::uint64_t{50}, dataEnd + 4}) {
    SCOPED_TRACE(budget);
    TempDir dir;
    const auto target = dir.Write("splash.ani", "previous animation");
    EXPECT_THAT(
        [&] {
          // The exception leaves before Commit, and the destructor of the AtomicFile then discards
          // the temporary.
          AtomicFile file(target);
          test::FailingSink failing(file, budget);
          WriteAni(splash, failing, target);
          file.Commit();
        },
        ThrowsMessage<FileError>(StrEq("Cannot write file \"splash.ani\". No space left on device")));
    EXPECT_EQ(ReadFileText(target), "previous animation");
    EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani"));
  }
}

TEST(AniWriter, MissingFolderNamesThePathAndWritesNothing) {
  TempDir dir;
  const auto target = dir / "gone" / "splash.ani";
  TSplash splash = test::KeyFrameRun(test::PatternPixels(256));
  EXPECT_THAT(
      [&] { WriteAniFile(splash, target); },
      ThrowsMessage<FileError>(StrEq("Cannot create file \"" + target.string() + "\". No such file or directory")));
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

// Offsets are signed 32-bit. A table of 134217727 entries ends at byte
// 2147483640, 7 bytes below the limit; a sink that only counts stands in for
// the file.
TEST(AniWriter, StopsBeforeTheFilePassesTheSignedOffsetRange) {
  const std::string tooLarge =
      "Cannot write file \"big/splash.ani\". The animation is too large for the format: the file would pass "
      "2147483647 bytes.";
  constexpr std::int32_t kFrames = 134217727;
  test::CountingSink sink;
  AniWriter writer(sink, kFrames, "big/splash.ani");
  // The constructor has already written placeholders for the header and the whole table: 8 + 16 *
  // 134217727 bytes.
  ASSERT_EQ(sink.Position(), 2147483640u);

  TSplashScreen key;
  key.CompSize = 4;
  writer.WriteKeyFrame(key, std::vector<std::uint8_t>{1, 2, 3, 4});
  TSplashScreen fits;
  const std::vector<std::uint16_t> words = {7};
  writer.WriteDeltaFrame(fits, words);
  // The 4-byte key frame moves the end to 2147483644 and the one-word frame to 2147483646. One
  // more word would end at 2147483648, one past the largest signed 32-bit value.
  EXPECT_EQ(fits.Offset, 2147483644);
  ASSERT_EQ(sink.Position(), 2147483646u);

  TSplashScreen past = fits;
  EXPECT_THAT([&] { writer.WriteDeltaFrame(past, words); }, ThrowsMessage<Error>(StrEq(tooLarge)));
  EXPECT_EQ(sink.Position(), 2147483646u) << "nothing past the limit is written";

  test::CountingSink empty;
  // One more entry would end the table at 2147483656, so the constructor must throw before it
  // writes a placeholder.
  EXPECT_THAT([&] { AniWriter(empty, kFrames + 1, "big/splash.ani"); }, ThrowsMessage<Error>(StrEq(tooLarge)));
  EXPECT_EQ(empty.Position(), 0u);
}

}  // namespace
}  // namespace tavrin
