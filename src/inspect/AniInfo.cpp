/*
 * Examines an animation frame by frame and words the result as a summary with warnings. InspectAni
 * walks the table once, works out each frame's start and duration from the entry after it, and
 * hands the facts to a callback as it goes. A Finding per kind of problem gathers repeats, so a
 * long file yields one warning for each kind rather than one per frame. AniCostTally can be fed
 * the same frame facts to keep a running size and the costliest frames, and DescribeSummary puts
 * the summary into one line.
 */
#include "inspect/AniInfo.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "common/Text.h"
#include "common/Translate.h"
#include "inspect/PlaybackSchedule.h"
#include "output/AniFormat.h"
#include "output/AniTiming.h"
#include "settings/RunState.h"

namespace tavrin {
namespace {

// Bits outside this mask lead to a warning in InspectAni.
constexpr std::uint32_t kKnownFlags = kFlagWaitForTerminate | kFlagAlreadyAllDraw;

// One kind of warning: the first place it applies, and how many more.
struct Finding {
  std::size_t count = 0;
  std::string first;

  // Calls describe only for the first hit, so later ones cost a count and no text.
  void Add(const std::function<std::string()>& describe) {
    if (count++ == 0) first = describe();
  }
  // more: the pattern for the first place (%1), how many more (%2) and the
  // consequence (%3).
  void Report(std::vector<std::string>& warnings, const char* more, const std::string& consequence) const {
    if (count == 0) return;
    // The first place is named and the others counted: three hits give %2 the value 2. A single
    // hit needs no pattern. The pattern arrives untranslated, marked by TrNoop at the call, and is
    // looked up here.
    warnings.push_back(count > 1 ? FormatText(Tr(more), first, count - 1, consequence) : first + ": " + consequence);
  }
};

std::int32_t RowsOf(const AniEntry& e) { return e.pixelCount / kScreenWidth; }

}  // namespace

std::string HexFlags(std::uint32_t flags) {
  // The text needs 11 bytes: "0x", eight digits and the closing zero. Flags of 3 give 0x00000003.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, flags);
  return text;
}

std::string DescribeSummary(const AniSummary& s) {
  const std::string seconds = Format("%.3f", TickToSeconds(s.lastStartTick));
  // InspectAni leaves the average empty when the last frame starts at tick 0, so this branch has
  // one value fewer and its later placeholders move down by one.
  if (!s.averageFps) {
    return FormatText(
        TrN("%1 frame, %2 ticks (%3 s) to the last frame, no rate on average, %4 bytes, flags %5 (%6)",
            "%1 frames, %2 ticks (%3 s) to the last frame, no rate on average, %4 bytes, flags %5 (%6)", s.frameCount),
        s.frameCount, s.lastStartTick, seconds, s.fileSize, HexFlags(s.flags), FlagNames(s.flags));
  }
  return FormatText(TrN("%1 frame, %2 ticks (%3 s) to the last frame, %4 frames/s on average, %5 bytes, flags %6 (%7)",
                        "%1 frames, %2 ticks (%3 s) to the last frame, %4 frames/s on average, %5 bytes, flags %6 (%7)",
                        s.frameCount),
                    s.frameCount, s.lastStartTick, seconds, Format("%.2f", *s.averageFps), s.fileSize,
                    HexFlags(s.flags), FlagNames(s.flags));
}

AniFrameCost AniCostTally::Add(const AniFrameInfo& frame) {
  AniFrameCost cost;
  cost.index = frame.index;
  cost.startTick = frame.startTick;
  cost.dataBytes = frame.storedBytes;
  // A frame costs its table entry as well as its data, so even a frame without data adds to the
  // total.
  cost.bytes = kTableEntrySize + frame.storedBytes;
  total_ += cost.bytes;
  cost.runningTotal = total_;
  // Frames come in index order, so among equal costs the one already kept is
  // the earlier and stays ahead.
  const auto at = std::upper_bound(costliest_.begin(), costliest_.end(), cost,
                                   [](const AniFrameCost& a, const AniFrameCost& b) { return a.bytes > b.bytes; });
  // A frame that would land at the end of a full list is cheaper than, or equal to, all those kept
  // and is dropped. Otherwise it goes in and the last one falls off if the list grew too long.
  if (at != costliest_.end() || costliest_.size() < kCostliestFrameCount) {
    costliest_.insert(at, cost);
    if (costliest_.size() > kCostliestFrameCount) costliest_.pop_back();
  }
  return cost;
}

std::string FlagNames(std::uint32_t flags) {
  std::string names;
  if (flags & kFlagWaitForTerminate) names = "WaitForTerminate";
  if (flags & kFlagAlreadyAllDraw) names += (names.empty() ? "" : ", ") + std::string("AlreadyAllDraw");
  // Bits without a name are left out, so flags made up only of such bits also read as "none".
  return names.empty() ? Tr("none") : names;
}

AniSummary InspectAni(AniReader& reader, const std::function<void(const AniFrameInfo&)>& onFrame) {
  AniSummary summary;
  summary.flags = reader.Flags();
  summary.frameCount = reader.FrameCount();
  summary.fileSize = reader.FileSize();

  Finding sameTick, goesDown, taller;
  const AniEntry first = reader.Entry(0);
  // The loop carries the current entry and its start along and reads one entry ahead, because a
  // frame's duration is known only from its successor.
  AniEntry entry = first;
  std::int64_t start = 0;
  for (std::size_t k = 0; k < reader.FrameCount(); ++k) {
    AniFrameInfo info;
    info.index = k;
    info.vsync = entry.vsync;
    info.startTick = start;
    info.rows = RowsOf(entry);
    info.storedBytes = StoredBytes(entry, k);
    info.key = k == 0;
    // Runs before the callback, so if the check throws, onFrame has not heard of this frame.
    info.changedPixels = reader.CheckFrame(k);
    if (k > 0 && entry.pixelCount > first.pixelCount) {
      taller.Add(
          [&] { return FormatText(Tr("frame %1 has %2 rows, more than frame 0's %3"), k, info.rows, RowsOf(first)); });
    }
    if (k + 1 < reader.FrameCount()) {
      const AniEntry next = reader.Entry(k + 1);
      const std::int64_t nextStart = NextStartTick(start, next.vsync);
      info.ticks = nextStart - start;
      // Compares the ticks as stored, not the computed starts, so the warnings quote the file's
      // own numbers. A pair counts as equal or as going down, never both.
      if (next.vsync == entry.vsync) {
        sameTick.Add([&] { return FormatText(Tr("frames %1 and %2 are both due at tick %3"), k, k + 1, entry.vsync); });
      } else if (next.vsync < entry.vsync) {
        goesDown.Add([&] {
          return FormatText(Tr("frame %1 is due at tick %2, before frame %3 at tick %4"), k + 1, next.vsync, k,
                            entry.vsync);
        });
      }
      if (onFrame) onFrame(info);
      entry = next;
      start = nextStart;
    } else {
      // The last frame has no successor, so its ticks field is left unset here, and its start
      // becomes the summary's lastStartTick.
      if (onFrame) onFrame(info);
      summary.lastStartTick = start;
    }
  }
  // Averages over the gaps between frames, not the frames: 61 frames with the last at tick 120
  // make 60 gaps, or half of kTicksPerSecond. The test avoids dividing by zero for a lone frame.
  if (summary.lastStartTick > 0) {
    summary.averageFps = static_cast<double>(summary.frameCount - 1) * static_cast<double>(kTicksPerSecond) /
                         static_cast<double>(summary.lastStartTick);
  }

  std::vector<std::string>& w = summary.warnings;
  if (first.vsync != 0)
    w.push_back(FormatText(Tr("frame 0 is due at tick %1, not 0: it is shown from the start"), first.vsync));
  // The findings are reported after the walk because their counts are complete only then, which
  // also gives the warnings a fixed order by kind.
  sameTick.Report(w, TrNoop("%1 (and %2 more pairs): %3"),
                  Tr("the source rate was above 60 frames/s, and the first frame of such a pair is never on screen"));
  goesDown.Report(w, TrNoop("%1 (and %2 more): %3"),
                  Tr("VSync goes down (a negative rate), and the frame before such a frame is never on screen"));
  taller.Report(w, TrNoop("%1 (and %2 more frames): %3"),
                Tr("rows below frame 0's are black where the delta stream sets no colour"));
  if ((summary.flags & ~kKnownFlags) != 0) {
    // Shows only the unknown bits, with the known ones masked out.
    w.push_back(FormatText(Tr("the flags set bits %1, which have no meaning"), HexFlags(summary.flags & ~kKnownFlags)));
  }
  return summary;
}

}  // namespace tavrin
