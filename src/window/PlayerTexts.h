#pragma once
// The player's texts, shown alike by the Qt and the Windows player, in the
// user's language.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Translate.h"

namespace tavrin {

// The check box that starts the animation again after its last frame.
inline std::string LoopBoxText() { return Tr("Loop"); }

// What the status line tells while the animation plays or stands.
struct PlayerStatus {
  std::int64_t frame = 0;      // the frame due
  std::int64_t lastFrame = 0;  // the animation's last frame
  std::int64_t tick = 0;       // 1/60 s since the start
  bool playing = false;
  bool looping = false;
  int zoom = 1;
};

// "Frame 3 (0-99)   tick 7   0.117 s   paused   loop off   2x".
std::string PlayerStatusText(const PlayerStatus& status);

// The status lines that take the most room at a zoom, one for each state:
// four-digit frame numbers and a five-digit tick (half an hour, well past a
// start-up animation). A window keeps room for the widest, so it does not
// change its width as the line changes.
std::vector<std::string> WidestPlayerStatusTexts(int zoom);

}  // namespace tavrin
