#include "window/PlayerTexts.h"

#include "output/AniTiming.h"

namespace tavrin {
namespace {

// "0.017": a tick in seconds, three decimals. A tick is 1/60 s, so the
// thousandths are TickToMilliseconds' and never fall on a half.
std::string Seconds(std::int64_t tick) {
  const std::int64_t ms = TickToMilliseconds(tick);
  std::string fraction = std::to_string(ms % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(ms / 1000) + "." + fraction;
}

}  // namespace

std::string PlayerStatusText(const PlayerStatus& status) {
  return FormatText(Tr("Frame %1 (0-%2)   tick %3   %4 s   %5   %6   %7x"), status.frame, status.lastFrame, status.tick,
                    Seconds(status.tick), status.playing ? Tr("playing") : Tr("paused"),
                    status.looping ? Tr("loop on") : Tr("loop off"), status.zoom);
}

std::vector<std::string> WidestPlayerStatusTexts(int zoom) {
  std::vector<std::string> texts;
  for (const bool playing : {true, false}) {
    for (const bool looping : {true, false}) {
      texts.push_back(PlayerStatusText(
          {.frame = 9999, .lastFrame = 9999, .tick = 99999, .playing = playing, .looping = looping, .zoom = zoom}));
    }
  }
  return texts;
}

}  // namespace tavrin
