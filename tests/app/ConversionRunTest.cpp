/*
 * Checks whole conversion runs on real files. Prepared writes frames and settings and passes them
 * through PrepareRun, then a ConversionRun works on the same TSplash and reports to a
 * RecordingView. The successful runs compare what the view was told, what TSplash holds afterwards
 * and what LoadAni reads back from splash.ani. The failing runs check that a run which throws
 * leaves the folder as it found it. The run relies on the frame list that PrepareRun puts into
 * TSplash, so the start-up has to come first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "RunFixture.h"
#include "app/ConversionRun.h"
#include "app/Startup.h"
#include "common/Error.h"
#include "encode/B15.h"
#include "output/AniReader.h"

namespace tavrin {
namespace {

using test::Dithered;
using test::Pattern;
using test::ReadFileText;
using test::RecordingView;
using test::RunFolder;
using testing::ElementsAre;

// Gives the words LoadAni should return for a frame, one per pixel in 16 bits. Callers pass the
// dithered raster, because the animation stores that one and not the frame as loaded.
std::vector<std::uint16_t> B15Of(const Raster& raster) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(raster.Width() * raster.Height()));
  BitmapToB15(raster, words);
  return words;
}

// Writes the frames (named frame0.bmp, frame1.bmp, ...) and settings at 30 fps
// and runs the start-up, which must find nothing to fix.
TSplash Prepared(const RunFolder& folder, const std::vector<Raster>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) folder.WriteFrame("frame" + std::to_string(i) + ".bmp", frames[i]);
  folder.WriteSettings("frame*.bmp", 30);
  TSplash splash;
  const auto problems = PrepareRun(splash, folder.SettingsPath());
  // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which a function
  // returning TSplash cannot do.
  EXPECT_THAT(problems, testing::IsEmpty());
  return splash;
}

TEST(ConversionRun, OneFrameGivesOneEntryTheLogAndTheCompletionMessage) {
  RunFolder folder;
  const Raster frame = Pattern(256, 192);
  TSplash splash = Prepared(folder, {frame});
  RecordingView view;
  ConversionRun run(splash, folder.SettingsPath(), view);
  run.RunToEnd();

  // The compressed size is taken from the run instead of being written here as a number, then
  // expected in the log line, the file's length and the entry alike.
  const std::int32_t compSize = splash.Screens[0].CompSize;
  EXPECT_GT(compSize, 0);
  EXPECT_EQ(compSize % 4, 0);
  // The uncompressed size is 256 * 192 pixels * 2 bytes = 98304.
  const std::string line =
      "Frame:0 frame0.bmp VSync:0 CompressedSize:" + std::to_string(compSize) + "byte DecompressedSize:98304";
  EXPECT_THAT(view.log, ElementsAre(line));
  EXPECT_EQ(ReadFileText(folder / "splash.log"), line + "\r\n");
  EXPECT_THAT(view.messages, ElementsAre(folder.BaseDir() + "splash.ani\r\nCreated."));

  // A frame is previewed twice: as loaded at y 0, then dithered at a y equal to its height, so
  // that the second picture starts just below the first.
  ASSERT_EQ(view.previews.size(), 2u);
  EXPECT_EQ(view.previews[0].raster, frame);
  EXPECT_EQ(view.previews[0].y, 0);
  EXPECT_EQ(view.previews[1].raster, Dithered(frame));
  EXPECT_EQ(view.previews[1].y, 192);

  // With a single entry the frame data starts at byte 24 and runs to the end of the file.
  EXPECT_EQ(std::filesystem::file_size(folder / "splash.ani"), 24u + static_cast<std::uintmax_t>(compSize));
  const AniFile ani = LoadAni(folder / "splash.ani");
  ASSERT_EQ(ani.Entries.size(), 1u);
  EXPECT_EQ(ani.Entries[0].VSync, 0);
  EXPECT_EQ(ani.Entries[0].Offset, 24);
  EXPECT_EQ(ani.Entries[0].PixelCount, 256 * 192);
  EXPECT_EQ(ani.Entries[0].Size, compSize);
  EXPECT_EQ(ani.Frames[0], B15Of(Dithered(frame)));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "splash.ani", "splash.ini", "splash.log"}));
}

TEST(ConversionRun, LaterFramesAreDeltaStreamsAgainstFrameZero) {
  RunFolder folder;
  const std::vector<Raster> frames = {Pattern(256, 192), Pattern(256, 192), Pattern(256, 192, 128)};
  TSplash splash = Prepared(folder, frames);
  RecordingView view;
  ConversionRun run(splash, folder.SettingsPath(), view);
  EXPECT_EQ(run.FrameCount(), 3);
  run.RunToEnd();
  EXPECT_EQ(run.FramesDone(), 3);

  const std::string compSize = std::to_string(splash.Screens[0].CompSize);
  // At 30 fps a frame lasts 60 / 30 = 2 ticks, so the frames start at 0, 2 and 4. Later frames are
  // not compressed and log a compressed size of 0.
  EXPECT_THAT(view.log,
              ElementsAre("Frame:0 frame0.bmp VSync:0 CompressedSize:" + compSize + "byte DecompressedSize:98304",
                          "Frame:1 frame1.bmp VSync:2 CompressedSize:0byte DecompressedSize:4",
                          "Frame:2 frame2.bmp VSync:4 CompressedSize:0byte DecompressedSize:98304"));
  EXPECT_EQ(ReadFileText(folder / "splash.log"), view.log[0] + "\r\n" + view.log[1] + "\r\n" + view.log[2] + "\r\n");

  const AniFile ani = LoadAni(folder / "splash.ani");
  ASSERT_EQ(ani.Entries.size(), 3u);
  // Size counts bytes for frame 0 but 16-bit words for the later frames. Frame 1 equals frame 0
  // and needs 2 words, the 4 bytes of its log line; frame 2 needs 256 * 192 = 49152 words, which
  // are 98304 bytes.
  EXPECT_EQ(ani.Entries[0].Size, splash.Screens[0].CompSize);
  EXPECT_EQ(ani.Entries[1].Size, 2);
  EXPECT_EQ(ani.Entries[2].Size, 256 * 192);
  EXPECT_EQ(ani.Entries[2].VSync, 4);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ani.Frames[i], B15Of(Dithered(frames[i])));
  }
  // Each frame's data went to the file as soon as it was encoded.
  for (const TSplashScreen& s : splash.Screens) {
    // Capacity is checked because an emptied vector may still hold its memory, which would add up
    // over a long animation.
    EXPECT_EQ(s.Words.capacity(), 0u);
    EXPECT_EQ(s.CompData.capacity(), 0u);
  }
}

TEST(ConversionRun, AShorterLaterFrameIsEncodedOverItsOwnRows) {
  RunFolder folder;
  const std::vector<Raster> frames = {Pattern(256, 8), Pattern(256, 3, 128)};
  TSplash splash = Prepared(folder, frames);
  RecordingView view;
  ConversionRun run(splash, folder.SettingsPath(), view);
  run.RunToEnd();

  // With two previews per frame, index 3 is the dithered picture of frame 1. It is drawn at y 3,
  // below that frame's own 3 rows, not below the 8 rows of frame 0.
  ASSERT_EQ(view.previews.size(), 4u);
  EXPECT_EQ(view.previews[3].raster, Dithered(frames[1]));
  EXPECT_EQ(view.previews[3].y, 3);
  const AniFile ani = LoadAni(folder / "splash.ani");
  EXPECT_EQ(ani.Entries[1].PixelCount, 256 * 3);
  EXPECT_EQ(ani.Frames[1], B15Of(Dithered(frames[1])));
}

// Frame 2 has 5 rows but frame 0 has 4, so its last row has nothing to be compared with. Start-up
// accepts this, and the error appears only when that frame is converted.
TEST(ConversionRun, ATallerLaterFrameStopsTheRunAndReplacesNothing) {
  RunFolder folder;
  TSplash splash = Prepared(folder, {Pattern(256, 4), Pattern(256, 4), Pattern(256, 5)});
  folder.WriteText("splash.ani", "previous animation");
  // The list is taken before the run and holds no splash.log, so comparing it afterwards also
  // shows that the stopped run left no log.
  const auto entriesBefore = folder.Entries();
  RecordingView view;
  ConversionRun run(splash, folder.SettingsPath(), view);
  try {
    run.RunToEnd();
    FAIL() << "no error";
  } catch (const ScanLineError& e) {
    EXPECT_STREQ(e.what(), "Scan line index out of range");
  }
  EXPECT_EQ(view.log.size(), 2u);       // the frames finished before it
  EXPECT_EQ(view.previews.size(), 6u);  // its own previews were drawn
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
  EXPECT_EQ(folder.Entries(), entriesBefore);
  // A run that has failed cannot be continued with the next frame.
  EXPECT_THROW(run.ConvertNextFrame(), Error);
}

// Each failure must leave the previous splash.ani and log byte for byte and no
// temporary file behind.
TEST(ConversionRun, AFailedRunLeavesThePreviousOutputAsItWas) {
  struct Case {
    const char* title;
    std::function<void(const RunFolder&)> breakIt;  // after a clean start-up
    const char* messagePart;
  };
  const Case cases[] = {
      {"frame vanished", [](const RunFolder& f) { std::filesystem::remove(f / "frame1.bmp"); }, "frame1.bmp"},
      {"frame corrupted", [](const RunFolder& f) { std::filesystem::resize_file(f / "frame1.bmp", 30); }, "frame1.bmp"},
      {"log path is a folder",
       [](const RunFolder& f) {
         std::filesystem::remove(f / "splash.log");
         std::filesystem::create_directory(f / "splash.log");
       },
       "splash.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RunFolder folder;
    TSplash splash = Prepared(folder, {Pattern(256, 4), Pattern(256, 4, 128)});
    folder.WriteText("splash.ani", "previous animation");
    folder.WriteText("splash.log", "previous log\r\n");
    c.breakIt(folder);
    const auto entriesBefore = folder.Entries();
    RecordingView view;
    try {
      // The constructor is inside the try block too, so a case passes whether the error comes from
      // opening the run or from converting a frame.
      ConversionRun run(splash, folder.SettingsPath(), view);
      run.RunToEnd();
      // Unlike FAIL, this does not leave the function, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(c.messagePart));
    }
    EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
    // In the last case splash.log is a folder and has no text to compare.
    if (std::filesystem::is_regular_file(folder / "splash.log")) {
      EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log\r\n");
    }
    EXPECT_EQ(folder.Entries(), entriesBefore);
    EXPECT_TRUE(view.messages.empty());
  }
}

TEST(ConversionRun, RefusesToStartWhenItsLogWouldReplaceTheSettingsFile) {
  RunFolder folder;
  // PrepareRun refuses such a settings name as well, so the file is renamed only after it and the
  // constructor has to notice the clash itself. The log of convert.Log would be convert.log, which
  // counts as the same file although the case differs.
  TSplash splash = Prepared(folder, {Pattern(256, 4)});
  const std::string settings = (folder / "convert.Log").string();
  std::filesystem::rename(folder.SettingsPath(), settings);
  const std::string settingsText = ReadFileText(settings);
  RecordingView view;
  try {
    ConversionRun run(splash, settings, view);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr(settings));
  }
  EXPECT_EQ(ReadFileText(settings), settingsText);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"convert.Log", "frame0.bmp"}));
}

}  // namespace
}  // namespace tavrin
