/*
 * Tests what the Tolerance, MaxSize and Fit settings do to a conversion, by running real
 * conversions in a fresh folder and decoding the splash.ani they write. Each entry of a table of
 * sources puts its input into the folder, then Convert writes the settings, runs the conversion
 * and returns its message. The tests first make an exact conversion or a table of sizes in that
 * folder, and measure later runs against it. The runs of a test overwrite the same output files,
 * so whatever a later comparison needs is read into memory before the next run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "TempDir.h"
#include "convert/ConversionRun.h"
#include "convert/SizeBudget.h"
#include "convert/Startup.h"
#include "encode/B15.h"
#include "encode/Delta.h"
#include "output/AniReader.h"

namespace tavrin {
namespace {

using test::Pattern;
using test::ReadFileText;
using test::RecordingObserver;
using test::RunFolder;

// A still scene under noise of a step or two in every channel of most
// pixels, as a lossy codec leaves it, with a block that moves.
std::vector<Raster> NoisyScene(int count) {
  // The fixed seed gives every call the same frames within a build, so file sizes from separate
  // conversions can be compared.
  std::mt19937 random(36);
  const Raster base = Pattern(256, 64, 40);
  std::vector<Raster> frames = {base};
  for (int i = 1; i < count; ++i) {
    Raster frame = base;
    for (int y = 0; y < frame.Height(); ++y) {
      // The two draws add -8, 0, 8 or 16, where 8 is one level of a five-bit channel (256 / 32).
      // For b = 100, draws of 2 and 1 give 100 + 16 - 8 = 108. The cast keeps the low byte, so a
      // sum outside 0 to 255 wraps.
      for (auto& b : frame.ScanLine(y)) b = static_cast<std::uint8_t>(b + 8 * (random() % 3) - (random() % 2) * 8);
    }
    for (int y = 10; y < 30; ++y) {
      // The block is 24 pixels wide and moves 20 per frame, so frame 5 has it at x 100 to 123. In
      // a picture 256 wide it stays inside up to frame 11, which ends at 243; a longer scene would
      // write past the row.
      for (int x = 20 * i; x < 20 * i + 24; ++x) {
        for (int c = 0; c < 3; ++c) frame.ScanLine(y)[static_cast<std::size_t>(3 * x + c)] = 250;
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// A project: its frames and what splash.ini says besides them.
struct Source {
  std::string name;
  // A plain function pointer takes both a named function and a lambda that captures nothing.
  void (*write)(const RunFolder& folder);
  // Must end with a line break, because Convert appends further keys directly behind it.
  std::string settings;  // the mask and the frames' keys
};

void WriteNoisyScene(const RunFolder& folder) {
  const std::vector<Raster> frames = NoisyScene(6);
  for (std::size_t i = 0; i < frames.size(); ++i) folder.WriteFrame("frame" + std::to_string(i) + ".bmp", frames[i]);
}

// Only the file's own name is kept, so tolerance/still-h264.mp4 lands beside splash.ini, where the
// mask looks. copy_file throws when the target exists, so this works once per folder.
void CopyVideo(const RunFolder& folder, const char* file) {
  const std::filesystem::path from = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "video" / file;
  std::filesystem::copy_file(from, folder / from.filename().string());
}

// The preview and settings tests take entry 0 by index, so the BMP scene has to stay first.
const Source kSources[] = {
    {"noisy BMP frames", WriteNoisyScene, "SourceFileMask=frame*.bmp\r\nSourceFPS=30\r\n"},
    {"lossy H.264 of a still scene, scaled", [](const RunFolder& f) { CopyVideo(f, "tolerance/still-h264.mp4"); },
     "SourceFileMask=still-h264.mp4\r\nResize=1\r\n"},
    {"GIF scaled", [](const RunFolder& f) { CopyVideo(f, "lossless/animated.gif"); },
     "SourceFileMask=animated.gif\r\nResize=1\r\n"},
};

// Converts with these extra keys; the completion message.
std::string Convert(const RunFolder& folder, const Source& source, const std::string& keys,
                    RecordingObserver* view = nullptr, int* tolerance = nullptr) {
  // The whole file is written anew, so no key from an earlier call in the same folder lingers.
  folder.WriteText("splash.ini", "[ConvertSetting]\r\n" + source.settings + keys);
  TSplash splash;
  const auto problems = PrepareRun(splash, folder.SettingsPath());
  // An ASSERT would not compile here, since it returns without a value.
  EXPECT_THAT(problems, testing::IsEmpty());
  ConversionRun run(splash, folder.SettingsPath(), {.previews = view != nullptr});
  run.Run(view);
  // Read after the run, because a fit settles its tolerance only while converting. If Run throws,
  // the caller's variable keeps its old value.
  if (tolerance != nullptr) *tolerance = run.Tolerance();
  return run.CompletionMessage();
}

std::vector<std::vector<std::uint16_t>> DecodedFrames(const std::filesystem::path& path) {
  AniReader reader(path);
  std::vector<std::vector<std::uint16_t>> frames(reader.FrameCount());
  for (std::size_t k = 0; k < frames.size(); ++k) reader.DecodeFrame(k, frames[k]);
  return frames;
}

// The largest difference in any of the three five-bit channels; the top bit is ignored. For 0x0421
// and 0x0C20 the channels differ by 1, 0 and 2, so the result is 2.
unsigned StepsBetween(std::uint16_t a, std::uint16_t b) {
  unsigned steps = 0;
  for (int shift = 0; shift < 15; shift += 5) {
    steps = std::max(steps, static_cast<unsigned>(std::abs(((a >> shift) & 31) - ((b >> shift) & 31))));
  }
  return steps;
}

std::string Bytes(const std::filesystem::path& path) { return ReadFileText(path); }

// Tolerances x sources: Tolerance=0 writes the exact file byte for byte; the
// file never grows as the tolerance grows; every decoded frame is within the
// tolerance of the exact frame at every pixel, showing either the exact pixel
// or the key frame's, and the exact one wherever the exact frame equals the
// key frame; the log is the run's as ever; the message tells the file's size
// against the exact one's.
TEST(ToleranceRun, EveryPixelIsWithinTheToleranceOfTheExactFrame) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    RunFolder folder;
    source.write(folder);
    Convert(folder, source, "");
    const std::string exact = Bytes(folder / "splash.ani");
    const auto exactFrames = DecodedFrames(folder / "splash.ani");
    EXPECT_EQ(Convert(folder, source, "Tolerance=0\r\n"), folder.BaseDir() + "splash.ani\r\nCreated.");
    EXPECT_EQ(Bytes(folder / "splash.ani"), exact);

    std::uintmax_t previous = exact.size();
    for (const int tolerance : {1, 2, 4, 31}) {
      SCOPED_TRACE(tolerance);
      const std::string message = Convert(folder, source, "Tolerance=" + std::to_string(tolerance) + "\r\n");
      const std::uintmax_t size = std::filesystem::file_size(folder / "splash.ani");
      // Equal sizes are allowed, since a larger tolerance may find nothing more to save.
      EXPECT_LE(size, previous);
      previous = size;
      EXPECT_THAT(message, testing::StartsWith(folder.BaseDir() + "splash.ani\r\nCreated.\r\nTolerance " +
                                               std::to_string(tolerance) + ": " + std::to_string(size) + " bytes, "));
      EXPECT_THAT(message, testing::HasSubstr(" of the exact " + std::to_string(exact.size()) + " bytes"));
      EXPECT_THAT(ReadFileText(folder / "splash.log"), testing::Not(testing::HasSubstr("Tolerance")));

      const auto frames = DecodedFrames(folder / "splash.ani");
      // The loops below index exactFrames by this file's frame numbers, so a mismatch has to end
      // the test.
      ASSERT_EQ(frames.size(), exactFrames.size());
      const auto& key = exactFrames[0];
      EXPECT_EQ(frames[0], key);
      std::size_t wrong = 0;
      for (std::size_t k = 1; k < frames.size(); ++k) {
        for (std::size_t p = 0; p < frames[k].size(); ++p) {
          const std::uint16_t shown = frames[k][p], want = exactFrames[k][p];
          // The distance is taken from the exact pixel to the key's. With tolerance 2, a key
          // channel of 10 and an exact one of 12, showing 10 or 12 passes, but 11 fails although
          // it is nearer.
          const bool keptKey = shown == key[p] && StepsBetween(want, key[p]) <= static_cast<unsigned>(tolerance);
          wrong += shown != want && !keptKey;
          // Such a mismatch is counted by the line above as well, so wrong counts failed checks,
          // not pixels.
          wrong += want == key[p] && shown != want;
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// The dithered preview is what the device shows: the decoded frame.
TEST(ToleranceRun, ThePreviewShowsTheKeyFramesPixelsWhereTheyWereKept) {
  RunFolder folder;
  const Source& source = kSources[0];
  source.write(folder);
  RecordingObserver view;
  Convert(folder, source, "Tolerance=2\r\n", &view);
  const auto frames = DecodedFrames(folder / "splash.ani");
  ASSERT_EQ(view.previews.size(), frames.size());
  for (const auto& preview : view.previews) {
    SCOPED_TRACE(preview.index);
    std::vector<std::uint16_t> words(frames[0].size());
    BitmapToB15(preview.dithered, words);
    // Matched by the preview's own index, so the order in which previews arrive does not matter.
    EXPECT_EQ(words, frames[static_cast<std::size_t>(preview.index)]);
  }
}

// The fit's choice is the least tolerance whose file fits (the one below it
// does not), exact and byte for byte when the exact file fits; when even the
// largest does not, nothing is written.
TEST(ToleranceRun, FitChoosesTheLeastToleranceThatFits) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    RunFolder folder;
    source.write(folder);
    std::vector<std::uintmax_t> sizes;
    // The index into sizes is the tolerance itself, which the lookups below rely on.
    for (int t = 0; t <= kToleranceMax; ++t) {
      Convert(folder, source, "Tolerance=" + std::to_string(t) + "\r\n");
      sizes.push_back(std::filesystem::file_size(folder / "splash.ani"));
    }
    // Strict drops make sure the budgets below really tell an exact file from a tolerant one.
    EXPECT_LT(sizes[31], sizes[1]);
    EXPECT_LT(sizes[1], sizes[0]);
    Convert(folder, source, "");
    const std::string exact = Bytes(folder / "splash.ani");
    // Sizes to the byte test that the limit is inclusive: sizes[0] still allows the exact file,
    // one byte less demands a tolerance.
    const std::uintmax_t budgets[] = {sizes[0] + 1, sizes[0], sizes[0] - 1, sizes[2], sizes[2] - 1, sizes[31]};
    for (const std::uintmax_t budget : budgets) {
      SCOPED_TRACE(budget);
      // Where sizes[2] equals sizes[31], the budget sizes[2] - 1 fits no tolerance and Convert
      // would throw.
      if (budget < sizes[31]) continue;  // the scene's noise is all within 2 steps
      int chosen = -1;
      const std::string message =
          Convert(folder, source, "MaxSize=" + std::to_string(budget) + "\r\nFit=1\r\n", nullptr, &chosen);
      // The first size within the budget belongs to the least tolerance. With sizes 900, 700 and
      // 650, a budget of 700 gives 1. The check above guarantees that one is found.
      const auto expected = static_cast<int>(
          std::find_if(sizes.begin(), sizes.end(), [&](std::uintmax_t s) { return s <= budget; }) - sizes.begin());
      EXPECT_EQ(chosen, expected);
      EXPECT_EQ(std::filesystem::file_size(folder / "splash.ani"), sizes[static_cast<std::size_t>(chosen)]);
      if (chosen > 0) {
        EXPECT_GT(sizes[static_cast<std::size_t>(chosen - 1)], budget);
      }
      if (chosen == 0) {
        EXPECT_EQ(Bytes(folder / "splash.ani"), exact);
        EXPECT_THAT(message,
                    testing::EndsWith("Created.\r\nFit within " + std::to_string(budget) +
                                      " bytes: the exact conversion fits (" + std::to_string(sizes[0]) + " bytes)."));
      } else {
        EXPECT_THAT(message, testing::HasSubstr("Created.\r\nFit within " + std::to_string(budget) +
                                                " bytes: tolerance " + std::to_string(chosen) + " chosen (" +
                                                std::to_string(sizes[static_cast<std::size_t>(chosen)]) +
                                                " bytes).\r\nTolerance "));
      }
    }
    // The last budget, sizes[31], is never skipped, so these are the files of a successful fit.
    const std::string before = Bytes(folder / "splash.ani");
    const std::string log = ReadFileText(folder / "splash.log");
    EXPECT_THROW(Convert(folder, source, "MaxSize=" + std::to_string(sizes[31] - 1) + "\r\nFit=1\r\n"),
                 OverBudgetError);
    EXPECT_EQ(Bytes(folder / "splash.ani"), before);
    EXPECT_EQ(ReadFileText(folder / "splash.log"), log);
  }
}

TEST(ToleranceRun, SettingsOutsideTheirRangeAreProblems) {
  struct Case {
    std::string keys;
    std::string problem;
  };
  const Case cases[] = {
      {"Tolerance=32\r\n", "Tolerance is 32, not a whole number from 0 to 31."},
      {"Tolerance=-1\r\n", "Tolerance is -1, not a whole number from 0 to 31."},
      {"MaxSize=-5\r\n", "MaxSize is -5, not a number of bytes."},
      {"Fit=1\r\n", "Fit needs MaxSize, the size to fit within."},
  };
  RunFolder folder;
  WriteNoisyScene(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    folder.WriteText("splash.ini", "[ConvertSetting]\r\n" + kSources[0].settings + c.keys);
    TSplash splash;
    // ElementsAre wants exactly this one message, so a second problem raised by the same key fails
    // too.
    EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), testing::ElementsAre(c.problem));
  }
}

}  // namespace
}  // namespace tavrin
