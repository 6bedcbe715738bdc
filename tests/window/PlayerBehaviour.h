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

// Frame k's pixel 0 carries a colour of its own, the rest of its two rows is
// black; frames are due at ticks 0, 2, 5, 7 (the 2, 3, 2 cadence of 24
// frames/s), and the pass ends at tick 8.
template <typename Driver>
class PlayerBehaviour : public testing::Test {
 protected:
  static constexpr std::uint16_t kColours[] = {0x801F, 0x83E0, 0xFC00, 0xFFFF};

  PlayerBehaviour() {
    std::vector<std::uint16_t> key(256 * 2, 0x8000);
    key[0] = kColours[0];
    TSplash splash = test::KeyFrameRun(key);
    const std::int32_t vsyncs[] = {0, 2, 5, 7};
    for (std::size_t k = 1; k < 4; ++k) test::AddDeltaFrame(splash, vsyncs[k], 512, {kColours[k]});
    WriteAniFile(splash, path);
  }

  bool Open() {
    return window.Open(path, [this] { return now; });
  }

  // Waits until the window shows the frame (decoded on the worker), in its
  // own colour.
  void ExpectShown(int frame) {
    EXPECT_TRUE(window.RunUntil([&] { return window.ShownFrame() == frame; }))
        << "shown " << window.ShownFrame() << ", wanted " << frame;
    std::array<std::uint8_t, 3> rgb;
    UnpackB15(kColours[frame], rgb.data());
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
  const std::uint64_t offset = static_cast<std::uint64_t>(AniReader(this->path).Entry(2).Offset);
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

REGISTER_TYPED_TEST_SUITE_P(PlayerBehaviour, ShowsTheFrameDueAtEachTickAndWakesWhenTheNextIsDue,
                            KeysPauseStepLoopAndZoom, TheLoopBoxTurnsLoopingOffAndPlayingStopsAtTheEnd,
                            AFrameThatCannotBeDecodedStopsPlayingAndTheStatusLineSaysWhy,
                            AFileThatCannotBePlayedShowsTheErrorBox);

}  // namespace tavrin
