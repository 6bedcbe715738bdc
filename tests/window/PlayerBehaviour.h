#pragma once
// The player's behaviour as tests, written once and run through every player:
// the presenter with a recording view (app_tests), the Qt window (gui_tests)
// and the Win32 window (win32_tests). The clock is the test's: it moves only
// when a test moves it, and the wake-ups the player asks for are read, not
// waited for. A player driver plays the user and reads what the window shows:
//
//   struct Driver {
//     bool Open(const std::filesystem::path& path, PlayerPresenter::Clock clock);
//                                  // opens the window on the file, on screen
//     void Refresh();              // the wake-up fires
//     void CheckFile();            // the timer of the looks at the file fires
//     void Press(std::string_view key);  // "Space", "Left", "Right", or the
//                                        // key's character ("L", "+", "1" ...)
//     void ClickLoopBox();
//     bool RunUntil(const std::function<bool()>& done);  // runs the window's
//                                  // events until done; false after a minute
//     int ShownFrame() const;      // -1 before the first picture
//     std::array<std::uint8_t, 3> ShownPixel(int x, int y) const;  // red,
//                                  // green, blue of the picture on screen
//     std::string Status() const;  // the status line
//     bool LoopChecked() const;
//     std::pair<int, int> FrameAreaSize() const;
//     std::optional<Playback::Time> Wake() const;  // the wake-up asked for
//                                  // last; none once it was stopped
//     std::optional<Playback::Time> FileChecks() const;  // how often the
//                                  // file is looked at; none if never
//     std::vector<std::string> Errors() const;     // the error boxes
//     const Playback& State() const;
//     int Zoom() const;
//   };
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "TempDir.h"
#include "common/FileIO.h"
#include "encode/B15.h"
#include "output/AniReader.h"
#include "output/AniWriter.h"
#include "output/AtomicFile.h"
#include "window/PlayerPresenter.h"

namespace tavrin {

// A file renamed into the player's file's place: a whole animation, or one
// that cannot be read whole.
enum class ReplacementFile { Whole, CutShort, Text };

// Frame k's pixel 0 carries a colour of its own, the rest of its two rows is
// black; frames are due at ticks 0, 2, 5, 7 (the 2, 3, 2 cadence of 24
// frames/s), and the pass ends at tick 8.
template <typename Driver>
class PlayerBehaviour : public testing::Test {
 protected:
  static constexpr std::uint16_t kColours[] = {0x801F, 0x83E0, 0xFC00, 0xFFFF};

  static constexpr std::int32_t kVSyncs[] = {0, 2, 5, 7};
  // The frames of the files renamed into the file's place.
  static constexpr std::uint16_t kNextColours[] = {0x8010, 0x8200, 0xC000, 0x8421, 0x9CE7, 0xA108};

  PlayerBehaviour() { WriteAnimation(path, kColours, kVSyncs); }

  // Frame k's pixel 0 is colours[k]; frame k is due at vsyncs[k].
  static void WriteAnimation(const std::filesystem::path& file, std::span<const std::uint16_t> colours,
                             std::span<const std::int32_t> vsyncs, int rows = 2) {
    std::vector<std::uint16_t> key(static_cast<std::size_t>(256 * rows), 0x8000);
    key[0] = colours[0];
    TSplash splash = test::KeyFrameRun(key);
    for (std::size_t k = 1; k < colours.size(); ++k) test::AddDeltaFrame(splash, vsyncs[k], 256 * rows, {colours[k]});
    WriteAniFile(splash, file);
  }

  bool Open() {
    return window.Open(path, [this] { return now; });
  }

  // Puts another animation in place of the file as the converter does: it is
  // written whole beside it and renamed over it. Its frame k is
  // kNextColours[k], due at vsyncs[k]; a file cut short (to half its length)
  // or a text stands for one that cannot be read whole.
  void RenameIntoPlace(std::span<const std::int32_t> vsyncs, ReplacementFile kind = ReplacementFile::Whole,
                       int rows = 2) {
    const std::filesystem::path next = dir / "next.ani";
    WriteAnimation(next, std::span(kNextColours).first(vsyncs.size()), vsyncs, rows);
    std::vector<std::byte> bytes = ReadWholeFile(next);
    if (kind == ReplacementFile::CutShort) bytes.resize(bytes.size() / 2);
    if (kind == ReplacementFile::Text) bytes.assign(8, std::byte{'x'});
    WriteFileAtomically(next, bytes);
    std::filesystem::rename(next, path);
  }

  // Waits until the window shows the frame (decoded on the worker), in its
  // own colour.
  void ExpectShown(int frame) { ExpectShown(frame, kColours[frame]); }
  // Runs the window's events until the frame is on screen in that colour (a
  // new file is read and decoded off the window's thread).
  void ExpectShown(int frame, std::uint16_t colour) {
    std::array<std::uint8_t, 3> rgb;
    UnpackB15(colour, rgb.data());
    EXPECT_TRUE(window.RunUntil([&] { return window.ShownFrame() == frame && window.ShownPixel(0, 0) == rgb; }))
        << "shown " << window.ShownFrame() << ", wanted " << frame;
    EXPECT_EQ(window.ShownPixel(0, 0), rgb);
    EXPECT_EQ(window.ShownPixel(1, 1), (std::array<std::uint8_t, 3>{0, 0, 0}));
  }

  // The message the reader gives for the file, or for its frame.
  static std::string ReaderMessage(const std::filesystem::path& file, std::size_t frame = 0) {
    try {
      AniReader reader(file);
      std::vector<std::uint16_t> pixels;
      reader.DecodeFrame(frame, pixels);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  test::TempDir dir;
  const std::filesystem::path path = dir / "splash.ani";
  Playback::Time now = std::chrono::seconds(1);
  Driver window;
};

TYPED_TEST_SUITE_P(PlayerBehaviour);

// A moment one millisecond into a tick.
inline Playback::Time During(std::int64_t tick) { return TickToTime(tick) + std::chrono::milliseconds(1); }

TYPED_TEST_P(PlayerBehaviour, ShowsTheFrameDueAtEachTickAndWakesWhenTheNextIsDue) {
  const Playback::Time start = this->now;
  ASSERT_TRUE(this->Open());
  struct Step {
    std::int64_t tick;
    int frame;
    std::int64_t nextChange;  // the tick the next frame is due
  } steps[] = {{0, 0, 2}, {1, 0, 2}, {2, 1, 5}, {3, 1, 5},  {4, 1, 5},
               {5, 2, 7}, {6, 2, 7}, {7, 3, 8}, {8, 0, 10}, {9, 0, 10}};  // looping after tick 8
  for (const Step& s : steps) {
    SCOPED_TRACE("tick " + std::to_string(s.tick));
    this->now = start + During(s.tick);
    this->window.Refresh();
    this->ExpectShown(s.frame);
    EXPECT_EQ(this->window.Wake(), start + TickToTime(s.nextChange) - this->now);
  }
  EXPECT_EQ(this->window.Status(), "Frame 0 (0-3)   tick 1   0.017 s   playing   loop on   2x");
  EXPECT_THAT(this->window.Errors(), testing::IsEmpty());
}

TYPED_TEST_P(PlayerBehaviour, KeysPauseStepLoopAndZoom) {
  auto& player = this->window;
  ASSERT_TRUE(this->Open());
  this->ExpectShown(0);

  player.Press("Space");
  EXPECT_FALSE(player.State().Playing());
  EXPECT_EQ(player.Wake(), std::nullopt);
  this->now += std::chrono::seconds(3);
  player.Refresh();
  this->ExpectShown(0);  // paused: the clock moves on, the frame does not

  player.Press("Right");
  this->ExpectShown(1);
  EXPECT_EQ(player.Status(), "Frame 1 (0-3)   tick 2   0.033 s   paused   loop on   2x");
  player.Press("Left");
  player.Press("Left");
  this->ExpectShown(3);  // wrapped around

  player.Press("L");
  EXPECT_FALSE(player.State().Looping());
  EXPECT_FALSE(player.LoopChecked());
  player.Press("Space");  // plays on from frame 3, then stops at the end
  EXPECT_EQ(player.Wake(), TickToTime(1));
  this->now += TickToTime(2);
  player.Refresh();
  EXPECT_FALSE(player.State().Playing());
  this->ExpectShown(3);

  struct Zoom {
    const char* key;
    int zoom;
  } zooms[] = {{"4", 4}, {"+", 4}, {"1", 1}, {"-", 1}, {"=", 2}, {"3", 3}, {"-", 2}};
  for (const Zoom& z : zooms) {
    SCOPED_TRACE(z.key);
    player.Press(z.key);
    EXPECT_EQ(player.Zoom(), z.zoom);
    EXPECT_EQ(player.FrameAreaSize(), std::make_pair(256 * z.zoom, 2 * z.zoom));
  }
  EXPECT_EQ(player.Status(), "Frame 3 (0-3)   tick 7   0.117 s   paused   loop off   2x");
}

TYPED_TEST_P(PlayerBehaviour, TheLoopBoxTurnsLoopingOffAndPlayingStopsAtTheEnd) {
  auto& player = this->window;
  const Playback::Time start = this->now;
  ASSERT_TRUE(this->Open());
  EXPECT_TRUE(player.LoopChecked());
  player.ClickLoopBox();
  EXPECT_FALSE(player.State().Looping());
  EXPECT_FALSE(player.LoopChecked());

  this->now = start + During(9);
  player.Refresh();
  this->ExpectShown(3);
  EXPECT_FALSE(player.State().Playing());
  EXPECT_EQ(player.Wake(), std::nullopt);
  EXPECT_EQ(player.Status(), "Frame 3 (0-3)   tick 7   0.117 s   paused   loop off   2x");

  player.ClickLoopBox();
  EXPECT_TRUE(player.State().Looping());
  player.Press("Space");  // after the end, playing starts over
  this->ExpectShown(0);
  EXPECT_EQ(player.Status(), "Frame 0 (0-3)   tick 0   0.000 s   playing   loop on   2x");
}

TYPED_TEST_P(PlayerBehaviour, AFrameThatCannotBeDecodedStopsPlayingAndTheStatusLineSaysWhy) {
  // Frame 2's one delta word becomes a run of no pixels.
  const std::uint64_t offset = static_cast<std::uint64_t>(AniReader(this->path).Entry(2).offset);
  {
    std::vector<std::byte> bytes = ReadWholeFile(this->path);
    bytes[offset] = bytes[offset + 1] = std::byte{0};
    WriteFileAtomically(this->path, bytes);
  }
  const std::string message = this->ReaderMessage(this->path, 2);
  ASSERT_THAT(message, testing::HasSubstr("frame 2"));

  auto& player = this->window;
  ASSERT_TRUE(this->Open());
  EXPECT_TRUE(player.RunUntil([&] { return player.Status() == message; })) << player.Status();
  EXPECT_FALSE(player.State().Playing());
  EXPECT_EQ(player.Wake(), std::nullopt);
  this->now += std::chrono::seconds(1);
  player.Refresh();
  EXPECT_EQ(player.Status(), message);
  EXPECT_THAT(player.Errors(), testing::IsEmpty());  // the status line says it; no box
}

TYPED_TEST_P(PlayerBehaviour, AFileThatCannotBePlayedShowsTheErrorBox) {
  struct Case {
    const char* name;
    std::filesystem::path file;
  } cases[] = {{"missing", this->dir / "missing.ani"}, {"cut short", this->dir / "short.ani"}};
  std::vector<std::byte> bytes = ReadWholeFile(this->path);
  bytes.resize(bytes.size() - 1);
  WriteFileAtomically(cases[1].file, bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeParam other;
    EXPECT_FALSE(other.Open(c.file, [this] { return this->now; }));
    EXPECT_THAT(other.Errors(), testing::ElementsAre(this->ReaderMessage(c.file)));
  }
}

// What the converter (or someone else) does to the file while it plays, and
// what the player shows at the next look: the new file at the same tick (on
// its last frame when it is shorter), or the previous file, playing on, when
// the new one cannot be read whole or is gone.
TYPED_TEST_P(PlayerBehaviour, FollowsTheFileWhenAnotherTakesItsPlace) {
  const std::int32_t same[] = {0, 2, 5, 7};
  const std::int32_t longer[] = {0, 3, 6, 9, 12, 15};
  const std::int32_t shorter[] = {0, 2};
  const std::string kept = "Frame 2 (0-3)   tick 5   0.083 s   playing   loop on   2x";
  struct Case {
    const char* name;
    std::optional<ReplacementFile> replacement;  // none: the file is removed
    std::span<const std::int32_t> vsyncs;        // the new file's
    int rows;                                    // the new file's
    int frame;                                   // shown after the look
    bool newFile;                                // from the new file, or still the previous one
    std::string status;
    Playback::Time wake;
  } cases[] = {
      {"replaced", ReplacementFile::Whole, same, 2, 2, true, kept, TickToTime(7) - During(5)},
      {"replaced by a longer, taller one", ReplacementFile::Whole, longer, 3, 1, true,
       "Frame 1 (0-5)   tick 5   0.083 s   playing   loop on   2x", TickToTime(6) - During(5)},
      {"replaced by a shorter one", ReplacementFile::Whole, shorter, 2, 1, true,
       "Frame 1 (0-1)   tick 2   0.033 s   playing   loop on   2x", TickToTime(3) - TickToTime(2)},
      {"replaced by one cut short", ReplacementFile::CutShort, longer, 3, 2, false, kept, TickToTime(7) - During(5)},
      {"replaced by a text", ReplacementFile::Text, same, 2, 2, false, kept, TickToTime(7) - During(5)},
      {"removed", std::nullopt, same, 2, 2, false, kept, TickToTime(7) - During(5)},
  };
  const Playback::Time start = this->now;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->now = start;
    this->WriteAnimation(this->path, this->kColours, this->kVSyncs);
    ASSERT_TRUE(this->Open());
    EXPECT_EQ(this->window.FileChecks(), kPlayerFileCheckInterval);
    this->now = start + During(5);
    this->window.Refresh();
    this->ExpectShown(2);

    if (c.replacement) {
      this->RenameIntoPlace(c.vsyncs, *c.replacement, c.rows);
    } else {
      std::filesystem::remove(this->path);
    }
    this->window.CheckFile();
    this->ExpectShown(c.frame, c.newFile ? this->kNextColours[c.frame] : this->kColours[c.frame]);
    EXPECT_EQ(this->window.Status(), c.status);
    EXPECT_EQ(this->window.FrameAreaSize(), std::make_pair(512, 2 * (c.newFile ? c.rows : 2)));
    EXPECT_EQ(this->window.Wake(), c.wake);
    EXPECT_THAT(this->window.Errors(), testing::IsEmpty());
    if (!c.newFile) {  // the previous file plays on
      this->now = start + During(7);
      this->window.Refresh();
      this->ExpectShown(3);
    }
  }
}

TYPED_TEST_P(PlayerBehaviour, AFileThatCannotBeReadIsTriedAgainWhenItChangesAndAPauseIsKept) {
  auto& player = this->window;
  const Playback::Time start = this->now;
  ASSERT_TRUE(this->Open());
  this->now = start + During(5);
  player.Press("Space");
  this->ExpectShown(2);

  this->RenameIntoPlace(this->kVSyncs, ReplacementFile::CutShort);
  player.CheckFile();
  player.CheckFile();
  this->ExpectShown(2);

  // One more frame: the file the player read first is gone, and the new one
  // may be given its number, but not its size.
  const std::int32_t vsyncs[] = {0, 2, 5, 7, 9};
  this->RenameIntoPlace(vsyncs);
  this->now += std::chrono::seconds(1);
  player.CheckFile();
  this->ExpectShown(2, this->kNextColours[2]);
  EXPECT_EQ(player.Status(), "Frame 2 (0-4)   tick 5   0.083 s   paused   loop on   2x");
  EXPECT_EQ(player.Wake(), std::nullopt);
  EXPECT_THAT(player.Errors(), testing::IsEmpty());
}

REGISTER_TYPED_TEST_SUITE_P(PlayerBehaviour, ShowsTheFrameDueAtEachTickAndWakesWhenTheNextIsDue,
                            KeysPauseStepLoopAndZoom, TheLoopBoxTurnsLoopingOffAndPlayingStopsAtTheEnd,
                            AFrameThatCannotBeDecodedStopsPlayingAndTheStatusLineSaysWhy,
                            AFileThatCannotBePlayedShowsTheErrorBox, FollowsTheFileWhenAnotherTakesItsPlace,
                            AFileThatCannotBeReadIsTriedAgainWhenItChangesAndAPauseIsKept);

}  // namespace tavrin
