// The frame cache through whole conversions of a folder that changes between
// them: what is encoded again, and that the result is a fresh conversion's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ChangedFolder.h"
#include "RunFixture.h"
#include "common/FileIO.h"
#include "convert/ConversionRun.h"
#include "convert/FrameCache.h"
#include "convert/SizeBudget.h"
#include "convert/Startup.h"

namespace tavrin {
namespace {

using test::ExpectFreshOutputs;
using test::FrameImage;
using test::FrameName;
using test::FreshOutputs;
using test::kFrames;
using test::Pattern;
using test::ReadFileText;
using test::RunFolder;
using test::SaveFrame;
using test::SaveSettings;
using test::SaveText;
using test::WithFrames;
using testing::ElementsAre;

// Conversions of one folder through one cache, as the watch makes them.
class CachedConversions {
 public:
  explicit CachedConversions(const RunFolder& folder)
      : folder_(folder), cache_(folder / "splash.ani", folder / "splash.log") {}

  // Converts; returns how many frames were encoded afresh.
  int Pass(int jobs = 2, RunObserver* observer = nullptr) {
    const std::vector<std::byte> settings = ReadWholeFile(folder_ / "splash.ini");
    cache_.BeginPass(settings);
    TSplash splash;
    StartupOptions startup;
    startup.vouch = &cache_;
    EXPECT_THAT(PrepareRun(splash, folder_.SettingsPath(), startup), testing::IsEmpty());
    try {
      ConversionRun(splash, folder_.SettingsPath(), {.jobs = jobs, .cache = &cache_}).Run(observer);
    } catch (...) {
      cache_.Abandoned();
      throw;
    }
    cache_.Committed();
    return cache_.EncodedFrames();
  }

  const FrameCache& Cache() const { return cache_; }

 private:
  const RunFolder& folder_;
  FrameCache cache_;
};

// After each change, a conversion through the cache encodes only what the
// change touched, and writes what a fresh conversion writes, byte for byte.
TEST(FrameCache, EncodesOnlyWhatChangedAndWritesWhatAFreshConversionWrites) {
  struct Case {
    const char* change;
    std::function<void(const RunFolder&)> make;
    int encoded;
  };
  const Case cases[] = {
      {"nothing", [](const RunFolder&) {}, 0},
      {"a later frame", [](const RunFolder& f) { SaveFrame(f, FrameName(2), Pattern(256, 8, 77)); }, 1},
      {"a later frame, rewritten in place with the same size and modification time",
       [](const RunFolder& f) {
         const std::filesystem::path path = f / FrameName(3);
         const auto modified = std::filesystem::last_write_time(path);
         std::string bytes = ReadFileText(path);
         bytes[bytes.size() - 1] = static_cast<char>(bytes.back() ^ 0x40);
         std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         std::filesystem::last_write_time(path, modified);
       },
       1},
      {"a shorter later frame", [](const RunFolder& f) { SaveFrame(f, FrameName(1), Pattern(256, 3, 40)); }, 1},
      {"frame 0", [](const RunFolder& f) { SaveFrame(f, FrameName(0), Pattern(256, 8, 5)); }, kFrames},
      {"the settings", [](const RunFolder& f) { SaveSettings(f, 24); }, kFrames},
      {"a frame added", [](const RunFolder& f) { SaveFrame(f, FrameName(7), Pattern(256, 8, 90)); }, 1},
      {"a frame removed", [](const RunFolder& f) { std::filesystem::remove(f / FrameName(4)); }, 0},
      {"frames renumbered", [](const RunFolder& f) { std::filesystem::rename(f / FrameName(1), f / FrameName(9)); }, 0},
      {"a second name of frame 0 made and removed",
       [](const RunFolder& f) {
         std::filesystem::create_hard_link(f / FrameName(0), f / "link.bmp");
         std::filesystem::remove(f / "link.bmp");
       },
       0},
      {"splash.ani replaced by another file",
       [](const RunFolder& f) {
         const auto [ani, log] = FreshOutputs(f);
         SaveText(f, "splash.ani", ani);
       },
       kFrames},
      {"the log written by another program",
       [](const RunFolder& f) { std::ofstream(f / "splash.log", std::ios::binary | std::ios::app) << "note\r\n"; },
       kFrames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    RunFolder folder;
    CachedConversions conversions(WithFrames(folder));
    // Frame 3 changed so lately that its identity cannot tell two writes
    // apart (a modification time ahead of the clock counts as such).
    std::filesystem::last_write_time(folder / FrameName(3),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    ASSERT_EQ(conversions.Pass(), kFrames);
    c.make(folder);
    const int frames = static_cast<int>(std::distance(std::filesystem::directory_iterator(folder.Path()), {})) - 3;
    EXPECT_EQ(conversions.Pass(), c.encoded == kFrames ? frames : c.encoded);
    ExpectFreshOutputs(folder);
    // And once more with nothing changed, on one thread.
    EXPECT_EQ(conversions.Pass(1), 0);
    ExpectFreshOutputs(folder);
  }
}

// Another program writes to the previous splash.ani while a conversion reads
// streams from it: the conversion writes nothing, the damaged file stands,
// and the next encodes every frame afresh.
TEST(FrameCache, APreviousFileChangedWhileItsStreamsAreReadIsNotTrusted) {
  struct Scribble : RunObserver {
    std::filesystem::path ani;
    void FrameFinished(const FinishedFrame& frame) override {
      if (frame.index == 2) std::ofstream(ani, std::ios::binary | std::ios::in | std::ios::ate) << "damage";
    }
  };
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    CachedConversions conversions(WithFrames(folder));
    ASSERT_EQ(conversions.Pass(), kFrames);
    SaveFrame(folder, FrameName(4), Pattern(256, 8, 61));
    Scribble scribble;
    scribble.ani = folder / "splash.ani";
    EXPECT_THROW(conversions.Pass(jobs, &scribble), PreviousOutputChanged);
    EXPECT_EQ(conversions.Cache().Afresh(), "splash.ani was changed by another program while a pass read it");
    const std::string damaged = ReadFileText(folder / "splash.ani");
    EXPECT_NE(damaged.find("damage"), std::string::npos);
    EXPECT_THAT(folder.Entries(), ElementsAre("frame0.bmp", "frame1.bmp", "frame2.bmp", "frame3.bmp", "frame4.bmp",
                                              "splash.ani", "splash.ini", "splash.log"));
    EXPECT_EQ(conversions.Pass(jobs), kFrames);
    ExpectFreshOutputs(folder);
  }
}

// A failed conversion leaves the previous file, and what the cache keeps of
// it, in use.
TEST(FrameCache, AFailedConversionKeepsThePreviousFrames) {
  RunFolder folder;
  WithFrames(folder);
  FrameCache cache(folder / "splash.ani", folder / "splash.log");
  const auto pass = [&](std::uint64_t maxBytes) {
    cache.BeginPass(ReadWholeFile(folder / "splash.ini"));
    TSplash splash;
    EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), testing::IsEmpty());
    try {
      ConversionRun(splash, folder.SettingsPath(), {.jobs = 2, .cache = &cache, .maxBytes = maxBytes}).Run();
      cache.Committed();
      return true;
    } catch (const OverBudgetError&) {
      cache.Abandoned();
      return false;
    }
  };
  ASSERT_TRUE(pass(0));
  const std::string before = ReadFileText(folder / "splash.ani");
  SaveFrame(folder, FrameName(2), Pattern(256, 8, 60));
  EXPECT_FALSE(pass(100));
  EXPECT_EQ(cache.EncodedFrames(), 1);
  EXPECT_TRUE(ReadFileText(folder / "splash.ani") == before);
  EXPECT_TRUE(pass(0));
  EXPECT_EQ(cache.EncodedFrames(), 1);
  ExpectFreshOutputs(folder);
}

// A video's frames come from one decode of the whole file: the cache keeps
// none of them, and with a video as frame 0 none at all, so every pass
// encodes every frame and still writes what a fresh conversion writes.
TEST(FrameCache, AVideoAmongTheFramesIsEncodedAfreshOnEveryPass) {
  RunFolder folder;
  WithFrames(folder);
  std::filesystem::remove(folder / FrameName(0));
  std::filesystem::copy_file(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "video/lossless/ffv1-rgb.mkv",
                             folder / "frame0.mkv");
  SaveText(folder, "splash.ini", "[ConvertSetting]\r\nSourceFileMask=frame*\r\nSourceFPS=30\r\nResize=1\r\n");
  TSplash splash;
  ASSERT_THAT(PrepareRun(splash, folder.SettingsPath()), testing::IsEmpty());
  CachedConversions conversions(folder);
  EXPECT_EQ(conversions.Pass(), splash.FrameCount);
  ExpectFreshOutputs(folder);
  SaveFrame(folder, FrameName(2), Pattern(256, 8, 77));
  EXPECT_EQ(conversions.Pass(), splash.FrameCount);
  ExpectFreshOutputs(folder);
  EXPECT_EQ(conversions.Pass(1), splash.FrameCount);
  ExpectFreshOutputs(folder);
}

}  // namespace
}  // namespace tavrin
