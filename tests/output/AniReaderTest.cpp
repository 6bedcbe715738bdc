/*
 * Checks that the ANI reader returns what the writer stored, names the fault in a damaged file and
 * keeps to a fixed memory ceiling. Most tests build a run of frames, write it with the project's
 * own writer and read it back, either whole with LoadAni or ReadAni, or frame by frame with
 * AniReader and CheckFrame. Damage goes in at one of two points: into the run before writing,
 * where the table still matches the data, or into the finished bytes. The file-layer test also
 * swaps in a file system that records operations or fails a chosen one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "FaultyFileSystem.h"
#include "OutputTestSupport.h"
#include "PeakMemory.h"
#include "TempDir.h"
#include "common/FileIO.h"
#include "output/AniFormat.h"
#include "output/AniReader.h"
#include "output/AniWriter.h"
#include "output/AtomicFile.h"

namespace tavrin {
namespace {

using test::Bytes;

// Overwrites four bytes of a finished file in place. AppendLe32 adds to the end of a vector, so
// the value is first built in one of its own. The target does not grow: at + 4 must not pass its
// size.
void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  Bytes le;
  AppendLe32(le, value);
  std::copy(le.begin(), le.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Two rows of key frame; frame 1 changes pixel 5; frame 2 is one row whose
// stream sets pixel 0 and leaves the rest to frame 0. The key frame is stored
// with zlib's level 0, so its stream is exactly 1024 + 11 bytes and needs one
// byte of padding.
constexpr std::int32_t kKeyPixels = 512;

// A stream word with bit 15 clear is a run of pixels left as they are; one with bit 15 set is a
// pixel. {5, 0x8123, 506} thus skips 5, sets pixel 5 and skips 506, which is 512 in all. {0x8001}
// ends early, and the other 255 pixels stay unset. Written out, the table ends at byte 56 and the
// frames start at 56, 1092 and 1098 in a file of 1100 bytes.
TSplash SmallRun() {
  TSplash splash = test::KeyFrameRun(test::PatternPixels(kKeyPixels), 0);
  splash.Flags = kFlagAlreadyAllDraw;
  test::AddDeltaFrame(splash, 2, kKeyPixels, {5, 0x8123, 506});
  test::AddDeltaFrame(splash, 4, 256, {0x8001});
  return splash;
}

TEST(AniReader, ReadsBackWhatTheWriterWrote) {
  test::TempDir dir;
  TSplash splash = SmallRun();
  // Writing also fills in the Offset of each screen in the run, which the entry checks below
  // compare with the file.
  WriteAniFile(splash, dir / "splash.ani");

  const AniFile ani = LoadAni(dir / "splash.ani");

  EXPECT_EQ(ani.flags, kFlagAlreadyAllDraw);
  ASSERT_EQ(ani.entries.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const TSplashScreen& s = splash.Screens[k];
    EXPECT_EQ(ani.entries[k].vsync, s.VSync);
    EXPECT_EQ(ani.entries[k].offset, s.Offset);
    EXPECT_EQ(ani.entries[k].pixelCount, s.PixelCount);
    // The table's last field has two units: bytes of compressed data for frame 0, 16-bit words for
    // later frames.
    EXPECT_EQ(ani.entries[k].size, k == 0 ? s.CompSize : s.WordCount);
  }
  // Each delta applies to frame 0, not to the frame before it. Frame 2 therefore shows the key
  // frame's pixel 5 again, although frame 1 had changed it to 0x8123.
  auto frame1 = splash.Data[0].Words;
  frame1[5] = 0x8123;
  std::vector<std::uint16_t> frame2(frame1.begin(), frame1.begin() + 256);
  frame2[0] = 0x8001;
  frame2[5] = splash.Data[0].Words[5];
  ASSERT_EQ(ani.frames.size(), 3u);
  EXPECT_EQ(ani.frames[0], splash.Data[0].Words);
  EXPECT_EQ(ani.frames[1], frame1);
  EXPECT_EQ(ani.frames[2], frame2);
}

// What inspecting any file may take: a few frames and fixed buffers.
constexpr std::size_t kMemoryCeiling = 1 << 20;

// One damaged file and the exact error it must give. An edit left null is skipped. Use editRun for
// faults inside a frame's data, so that sizes and offsets still fit, and editFile for faults in
// the header, the table or the file's length.
struct MalformedCase {
  const char* name;
  std::function<void(TSplash&)> editRun;  // before writing
  std::function<void(Bytes&)> editFile;   // after writing
  std::string message;                    // after "splash.ani: "
};

TEST(AniReader, MalformedFilesFailWithAMessageNamingTheFault) {
  TSplash base = SmallRun();
  const test::Bytes valid = test::WriteToMemory(base);
  const std::uint32_t comp = static_cast<std::uint32_t>(base.Screens[0].CompSize);
  // The byte positions in the cases rest on this size: 1035 bytes of stream and one of padding.
  ASSERT_EQ(comp, 1036u);
  const std::size_t frame1 = 56 + comp, frame2 = frame1 + 6;
  // Changes CompSize together with the data; otherwise the size or offset checks would fail before
  // the stream is looked at.
  const auto setKeyData = [](std::vector<std::uint8_t> data) {
    return [data](TSplash& s) {
      s.Data[0].CompData = data;
      s.Screens[0].CompSize = static_cast<std::int32_t>(data.size());
    };
  };
  // Frame 0's data: the level-0 stream of the pixels, cut to `keep` bytes
  // when given, then `tail`.
  const auto keyData = [&](const std::vector<std::uint16_t>& pixels, std::vector<std::uint8_t> tail,
                           std::size_t keep = SIZE_MAX) {
    // The tail brings the total to a multiple of 4, so that the size check passes and the intended
    // fault is reached. 511 pixels give 1022 + 11 = 1033 bytes and need 3 more; 513 give 1037 and
    // also need 3. A cut to 8 bytes keeps the 2-byte zlib header, the 5-byte block header and a
    // single byte of pixels.
    auto data = test::ZlibStream(pixels, 0);
    data.resize(std::min(keep, data.size()));
    data.insert(data.end(), tail.begin(), tail.end());
    return setKeyData(data);
  };
  // 8 MiB of pixels in a few kilobytes of stream.
  const auto bomb = setKeyData(test::PadToFour(test::ZlibStream(std::vector<std::uint16_t>(4 << 20, 0x8000), 9)));
  const auto keyPixels = test::PatternPixels(kKeyPixels);
  auto tooMany = keyPixels;
  tooMany.push_back(0x8000);
  auto bit15Clear = keyPixels;
  bit15Clear[3] = 0x1234;
  const auto setStream = [](std::size_t k, std::vector<std::uint16_t> stream) {
    return [k, stream](TSplash& s) {
      s.Data[k].Words = stream;
      s.Screens[k].WordCount = static_cast<std::int32_t>(stream.size());
    };
  };
  const auto s = [](std::size_t v) { return std::to_string(v); };
  // The key frame's stream made 1040 bytes, a multiple of 4: its stored block
  // is no longer the last, an empty one follows.
  auto evenStream = test::ZlibStream(keyPixels, 0);
  ASSERT_EQ(evenStream[2], 0x01);  // the stored block's header: the last block
  evenStream[2] = 0x00;
  // The empty stored block goes in front of the 4-byte checksum, which stays right because no data
  // is added. The stream grows from 1035 to 1040 bytes. Without this, four zeros would make 1039
  // bytes, and the multiple-of-4 check would hide the padding check.
  evenStream.insert(evenStream.end() - 4, {0x01, 0x00, 0x00, 0xFF, 0xFF});
  ASSERT_EQ(evenStream.size() % 4, 0u);
  const auto fourZeros = [&] {
    auto data = evenStream;
    data.insert(data.end(), {0, 0, 0, 0});
    return setKeyData(data);
  };

  // The entry of frame k starts at byte 8 + 16k and holds the vsync, offset, pixel count and size,
  // four bytes each. So 12, 28 and 44 are the offsets of frames 0 to 2, 16 and 32 the pixel counts
  // of frames 0 and 1, and 20, 36 and 52 the three sizes. With 0x7FFFFFFF frames the table would
  // end at 8 + 16 * 2147483647 = 34359738360, which only 64-bit arithmetic can hold.
  const MalformedCase cases[] = {
      {"truncated header", nullptr, [](Bytes& b) { b.resize(5); },
       "the file is 5 bytes, shorter than its 8-byte header"},
      {"no frames", nullptr, [](Bytes& b) { PutLe32(b, 4, 0); },
       "the frame count is 0; there must be at least one frame"},
      {"truncated table", nullptr, [](Bytes& b) { b.resize(40); },
       "the table of 3 frames ends at byte 56, past the end of the file (40 bytes)"},
      {"frame 0 not right after the table", nullptr, [](Bytes& b) { PutLe32(b, 12, 60); },
       "frame 0 starts at byte 60; it must start at byte 56, right after the table"},
      {"offsets out of order", nullptr,
       [&](Bytes& b) {
         PutLe32(b, 28, static_cast<std::uint32_t>(frame2));
         PutLe32(b, 44, static_cast<std::uint32_t>(frame1));
       },
       "frame 1 starts at byte " + s(frame2) + "; it must start at byte " + s(frame1) +
           ", right after the previous frame"},
      {"data past the end", nullptr, [](Bytes& b) { b.resize(b.size() - 2); },
       "frame 2: its 2 bytes at byte " + s(frame2) + " run past the end of the file (" + s(frame2) + " bytes)"},
      {"bytes after the last frame", nullptr, [](Bytes& b) { b.resize(b.size() + 4); },
       "4 bytes follow the last frame's data"},
      {"pixel count not whole rows", nullptr, [](Bytes& b) { PutLe32(b, 32, 300); },
       "frame 1: the pixel count 300 is not 1 to 192 whole rows of 256 pixels"},
      {"pixel count above 192 rows", nullptr, [](Bytes& b) { PutLe32(b, 16, 193 * 256); },
       "frame 0: the pixel count 49408 is not 1 to 192 whole rows of 256 pixels"},
      {"frame count near 2^31", nullptr, [](Bytes& b) { PutLe32(b, 4, 0x7FFFFFFF); },
       "the table of 2147483647 frames ends at byte 34359738360, past the end of the file (" + s(frame2 + 2) +
           " bytes)"},
      {"huge compressed size", nullptr, [](Bytes& b) { PutLe32(b, 20, 0x7FFFFFFC); },
       "frame 0: its 2147483644 bytes at byte 56 run past the end of the file (" + s(frame2 + 2) + " bytes)"},
      {"frame overlapping the previous one", nullptr,
       [&](Bytes& b) { PutLe32(b, 44, static_cast<std::uint32_t>(frame1)); },
       "frame 2 starts at byte " + s(frame1) + "; it must start at byte " + s(frame2) +
           ", right after the previous frame"},
      {"delta stream longer than the frame", nullptr, [](Bytes& b) { PutLe32(b, 52, 257); },
       "frame 2: its delta stream of 257 words is longer than its 256 pixels"},
      {"negative word count", nullptr, [](Bytes& b) { PutLe32(b, 36, 0xFFFFFFFF); },
       "frame 1: the data size -1 is negative"},
      {"compressed size not a multiple of 4", nullptr, [](Bytes& b) { PutLe32(b, 20, 1035); },
       "frame 0: the compressed size 1035 is not a multiple of 4"},
      {"bad zlib header", nullptr, [](Bytes& b) { b[56] = std::byte{0x00}; },
       "frame 0: the zlib stream is damaged (incorrect header check)"},
      {"zlib stream cut short", keyData(keyPixels, {}, 8), nullptr,
       "frame 0: the zlib stream stops after 1 of 1024 bytes"},
      {"inflates to too few bytes", keyData({keyPixels.begin(), keyPixels.end() - 1}, {0, 0, 0}), nullptr,
       "frame 0: the zlib stream inflates to 1022 bytes; 512 pixels need 1024"},
      {"inflates to too many bytes", keyData(tooMany, {0, 0, 0}), nullptr,
       "frame 0: the zlib stream inflates to more than 1024 bytes"},
      {"zlib bomb", bomb, nullptr, "frame 0: the zlib stream inflates to more than 1024 bytes"},
      {"non-zero padding", keyData(keyPixels, {7}), nullptr, "frame 0: the padding after the zlib stream is not zero"},
      {"too much padding", keyData(keyPixels, {0, 0, 0, 0, 0}), nullptr,
       "frame 0: 5 bytes follow the zlib stream; padding is at most 3"},
      {"a whole word of padding", fourZeros(), nullptr,
       "frame 0: 4 bytes follow the zlib stream; padding is at most 3"},
      {"key pixel without bit 15", keyData(bit15Clear, {0}), nullptr, "frame 0: pixel 3 has bit 15 clear"},
      {"run past the frame", setStream(1, {5, 0x8123, 507}), nullptr,
       "frame 1: word 2 of the delta stream goes past the frame's 512 pixels"},
      {"pixel word past the frame", setStream(2, {256, 0x8001}), nullptr,
       "frame 2: word 1 of the delta stream goes past the frame's 256 pixels"},
      {"run of zero pixels", setStream(1, {0, 0x8001}), nullptr, "frame 1: word 0 is a run of 0 pixels"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSplash splash = SmallRun();
    if (c.editRun) c.editRun(splash);
    Bytes file = test::WriteToMemory(splash);
    if (c.editFile) c.editFile(file);
    // Drops the run before measuring begins; the finished file is all the reader needs.
    splash = {};
    const test::PeakMemory memory;
    try {
      // Some faults end the constructor and others only CheckFrame, so both stand inside the try.
      // An exception of another type is not caught here and fails the test.
      AniReader reader(file, "splash.ani");
      for (std::size_t k = 0; k < reader.FrameCount(); ++k) reader.CheckFrame(k);
      ADD_FAILURE() << "accepted";
    } catch (const AniFormatError& e) {
      EXPECT_EQ(std::string(e.what()), "splash.ani: " + c.message);
    }
    EXPECT_LT(memory.Bytes(), kMemoryCeiling);
  }
}

// The reader opens and reads its file through the file layer: a FIFO or a
// device is refused before anything waits on it, and each failed operation
// ends the read with an error naming the file.
TEST(AniReader, ReadsItsFileThroughTheFileLayer) {
  test::TempDir dir;
  const auto path = dir / "splash.ani";
  TSplash splash = SmallRun();
  // Written before the recorder is in use, so that the recorded operations are the reader's alone.
  WriteFileAtomically(path, test::WriteToMemory(splash));
  const auto readAll = [&path] {
    AniReader reader(path);
    for (std::size_t k = 0; k < reader.FrameCount(); ++k) reader.CheckFrame(k);
  };

  test::FaultyFileSystem recorder;
  {
    const ScopedFileSystem inUse(recorder);
    readAll();
  }
  const std::vector<test::FileOperation> operations = recorder.Operations();
  ASSERT_TRUE(std::any_of(operations.begin(), operations.end(), [](const auto& o) { return o.name == "read"; }));
  // Repeats the same read once per recorded operation, with that one failing. FailAt counts from
  // 1, hence the k - 1 for the list. Each round takes a new file system, so that its count starts
  // over.
  for (std::size_t k = 1; k <= operations.size(); ++k) {
    if (operations[k - 1].name == "close") continue;  // nothing was written, so nothing is lost
    SCOPED_TRACE(operations[k - 1].name + " #" + std::to_string(k));
    test::FaultyFileSystem files;
    files.FailAt(static_cast<int>(k));
    const ScopedFileSystem inUse(files);
    try {
      readAll();
      ADD_FAILURE() << "the failure went unnoticed";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }

#ifndef _WIN32
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that simply
  // opened it would hang here instead of failing.
  const auto fifo = dir / "fifo.ani";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    AniReader reader(fifo);
    ADD_FAILURE() << "a FIFO was opened";
  } catch (const InputFileError& e) {
    EXPECT_EQ(std::string(e.what()), fifo.string() + ": not a regular file");
  }
  EXPECT_FALSE(FileLooksLikeAni(fifo));
#endif
}

// Legal but unusual: a later frame taller than frame 0. The rows below frame
// 0's take what the stream sets and are black elsewhere.
TEST(AniReader, ALaterFrameTallerThanFrameZeroIsBlackWhereItsStreamIsSilent) {
  TSplash splash = test::KeyFrameRun(test::PatternPixels(kKeyPixels), 0);
  // 1 + 766 + 1 = 768 pixels, three rows against the key frame's two. Pixels 1 to 511 come from
  // frame 0, 512 to 766 are black (0x8000) and 767 is set by the stream.
  test::AddDeltaFrame(splash, 2, 768, {0x8001, 766, 0x8002});
  const Bytes file = test::WriteToMemory(splash);

  const AniFile ani = ReadAni(file, "splash.ani");

  std::vector<std::uint16_t> expected = splash.Data[0].Words;
  expected[0] = 0x8001;
  expected.resize(768, 0x8000);
  expected[767] = 0x8002;
  EXPECT_EQ(ani.frames[1], expected);
}

// A valid file whose table alone is larger than the memory ceiling: reading
// it from disk frame by frame never holds the table or more than a few frames.
TEST(AniReader, AFileOfManyFramesIsReadWithinTheMemoryCeiling) {
  // The table takes 16 * 100000 = 1600000 bytes, more than the ceiling of 1048576.
  constexpr std::uint32_t kFrames = 100000;
  test::TempDir dir;
  const auto path = dir / "splash.ani";
  {
    const auto key = test::PatternPixels(kMaxPixelCount);
    const TSplash run = test::KeyFrameRun(key);
    const std::vector<std::uint8_t>& keyData = run.Data[0].CompData;
    Bytes file;
    AppendLe32(file, 0);
    AppendLe32(file, kFrames);
    auto offset = static_cast<std::uint32_t>(FrameDataStart(kFrames));
    for (std::uint32_t k = 0; k < kFrames; ++k) {
      const auto size = k == 0 ? static_cast<std::uint32_t>(keyData.size()) : 1u;
      for (std::uint32_t field : {2 * k, offset, static_cast<std::uint32_t>(kMaxPixelCount), size}) {
        AppendLe32(file, field);
      }
      // Offsets count bytes, but a later frame's size counts words: its one word moves the offset
      // by 2.
      offset += k == 0 ? size : 2;
    }
    for (std::uint8_t b : keyData) file.push_back(std::byte{b});
    // Frame k sets pixel 0 to a colour of its own.
    for (std::uint32_t k = 1; k < kFrames; ++k) AppendLe16(file, static_cast<std::uint16_t>(0x8000 | (k & 0x7FFF)));
    WriteFileAtomically(path, file);
  }

  const test::PeakMemory memory;
  AniReader reader(path);
  ASSERT_EQ(reader.FrameCount(), kFrames);
  // CheckFrame returns how many pixels the frame's own data sets: all 49152 for the key frame, one
  // for the others. ASSERT stops at the first mismatch instead of reporting up to 100000.
  for (std::size_t k = 0; k < kFrames; ++k) ASSERT_EQ(reader.CheckFrame(k), k == 0 ? kMaxPixelCount : 1);
  std::vector<std::uint16_t> pixels;
  // Decodes the last frame without decoding those before it, as it needs only frame 0 and its own
  // stream. 99999 & 0x7FFF is 1695, so pixel 0 is 0x869F, while pixel 1 still comes from the key
  // frame.
  reader.DecodeFrame(kFrames - 1, pixels);
  EXPECT_EQ(pixels[0], 0x8000 | ((kFrames - 1) & 0x7FFF));
  EXPECT_EQ(pixels[1], reader.KeyFrame()[1]);
  EXPECT_EQ(reader.Entry(kFrames - 1).vsync, static_cast<std::int32_t>(2 * (kFrames - 1)));
  EXPECT_LT(memory.Bytes(), kMemoryCeiling);
}

}  // namespace
}  // namespace tavrin
