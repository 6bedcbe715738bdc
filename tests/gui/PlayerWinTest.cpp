#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <vector>

#include "OutputTestSupport.h"
#include "TempDir.h"
#include "encode/B15.h"
#include "gui/FrameLoader.h"
#include "gui/PlayerWin.h"
#include "output/AniWriter.h"

namespace tavrin {
namespace {

// Frame k's pixel 0 carries a colour of its own; frames are due at ticks
// 0, 2, 5, 7 (the 2, 3, 2 cadence of 24 frames/s).
constexpr std::uint16_t kColours[] = {0x801F, 0x83E0, 0xFC00, 0xFFFF};
const std::vector<std::int32_t> kVSyncs = {0, 2, 5, 7};

class Player : public testing::Test {
 protected:
  Player() {
    std::vector<std::uint16_t> key(256 * 2, 0x8000);
    key[0] = kColours[0];
    TSplash splash = test::KeyFrameRun(key);
    for (std::size_t k = 1; k < 4; ++k) test::AddDeltaFrame(splash, kVSyncs[k], 512, {kColours[k]});
    WriteAniFile(splash, dir / "splash.ani");
  }

  // Waits until the window shows the frame (decoded on the worker).
  static void ExpectShown(const PlayerWin& player, int frame) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.ShownFrame() == frame; }, 5000))
        << "shown " << player.ShownFrame() << ", wanted " << frame;
    const QRgb pixel = player.ShownImage().pixel(0, 0);
    std::uint8_t rgb[3];
    UnpackB15(kColours[frame], rgb);
    EXPECT_EQ(pixel, qRgb(rgb[0], rgb[1], rgb[2]));
  }

  test::TempDir dir;
  Playback::Time now = std::chrono::seconds(1);
};

Playback::Time During(std::int64_t tick) { return TickToTime(tick) + std::chrono::milliseconds(1); }

TEST_F(Player, ShowsTheFrameDueAtEachTick) {
  const Playback::Time start = now;
  PlayerWin player(dir / "splash.ani", [this] { return now; });
  const std::vector<int> frameAtTick = {0, 0, 1, 1, 1, 2, 2, 3, 0, 0};  // looping after tick 8
  for (std::size_t t = 0; t < frameAtTick.size(); ++t) {
    SCOPED_TRACE("tick " + std::to_string(t));
    now = start + During(static_cast<std::int64_t>(t));
    player.Refresh();
    ExpectShown(player, frameAtTick[t]);
  }
  EXPECT_EQ(player.StatusText(), "Frame 0 (0-3)   tick 1   0.017 s   playing   loop on   2x");
}

TEST_F(Player, KeysPauseStepLoopAndZoom) {
  PlayerWin player(dir / "splash.ani", [this] { return now; });
  player.show();
  ExpectShown(player, 0);

  QTest::keyClick(&player, Qt::Key_Space);
  EXPECT_FALSE(player.State().Playing());
  now += std::chrono::seconds(3);
  player.Refresh();
  ExpectShown(player, 0);  // paused: the clock moves on, the frame does not

  QTest::keyClick(&player, Qt::Key_Right);
  ExpectShown(player, 1);
  EXPECT_EQ(player.StatusText(), "Frame 1 (0-3)   tick 2   0.033 s   paused   loop on   2x");
  QTest::keyClick(&player, Qt::Key_Left);
  QTest::keyClick(&player, Qt::Key_Left);
  ExpectShown(player, 3);  // wrapped around

  QTest::keyClick(&player, Qt::Key_L);
  EXPECT_FALSE(player.State().Looping());
  QTest::keyClick(&player, Qt::Key_Space);  // plays on from frame 3, then stops at the end
  now += TickToTime(2);
  player.Refresh();
  EXPECT_FALSE(player.State().Playing());
  ExpectShown(player, 3);

  QTest::keyClick(&player, Qt::Key_4);
  EXPECT_EQ(player.Zoom(), 4);
  QTest::keyClick(&player, Qt::Key_Plus);
  EXPECT_EQ(player.Zoom(), 4);
  QTest::keyClick(&player, Qt::Key_1);
  QTest::keyClick(&player, Qt::Key_Minus);
  EXPECT_EQ(player.Zoom(), 1);
}

TEST(PlayerImage, WidensEveryChannelByBitReplication) {
  const QImage image = B15Image(std::vector<std::uint16_t>(256, 0x8000 | 1 << 10 | 16 << 5 | 31));
  ASSERT_EQ(image.size(), QSize(256, 1));
  EXPECT_EQ(image.pixel(255, 0), qRgb(255, 132, 8));
}

}  // namespace
}  // namespace tavrin
