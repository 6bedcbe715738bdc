#include "inspect/AniInfo.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "common/Text.h"
#include "inspect/PlaybackSchedule.h"
#include "output/AniFormat.h"
#include "output/AniTiming.h"
#include "settings/RunState.h"

namespace tavrin {
namespace {

using std::to_string;

constexpr std::uint32_t kKnownFlags = kFlagWaitForTerminate | kFlagAlreadyAllDraw;

// One kind of warning: the first place it applies, and how many more.
struct Finding {
  std::size_t count = 0;
  std::string first;

  void Add(const std::function<std::string()>& describe) {
    if (count++ == 0) first = describe();
  }
  void Report(std::vector<std::string>& warnings, const std::string& more, const std::string& consequence) const {
    if (count == 0) return;
    warnings.push_back(first + (count > 1 ? " (and " + to_string(count - 1) + " " + more + ")" : "") + ": " +
                       consequence);
  }
};

std::int32_t RowsOf(const AniEntry& e) { return e.PixelCount / kScreenWidth; }

}  // namespace

std::string HexFlags(std::uint32_t flags) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, flags);
  return text;
}

std::string DescribeSummary(const AniSummary& s) {
  const std::string rate = s.AverageFps ? Format("%.2f frames/s", *s.AverageFps) : "no rate";
  return to_string(s.FrameCount) + (s.FrameCount == 1 ? " frame, " : " frames, ") + to_string(s.LastStartTick) +
         " ticks (" + Format("%.3f", TickToSeconds(s.LastStartTick)) + " s) to the last frame, " + rate +
         " on average, " + to_string(s.FileSize) + " bytes, flags " + HexFlags(s.Flags) + " (" + FlagNames(s.Flags) +
         ")";
}

AniFrameCost AniCostTally::Add(const AniFrameInfo& frame) {
  AniFrameCost cost;
  cost.Index = frame.Index;
  cost.StartTick = frame.StartTick;
  cost.DataBytes = frame.StoredBytes;
  cost.Bytes = kTableEntrySize + frame.StoredBytes;
  total_ += cost.Bytes;
  cost.RunningTotal = total_;
  // Frames come in index order, so among equal costs the one already kept is
  // the earlier and stays ahead.
  const auto at = std::upper_bound(costliest_.begin(), costliest_.end(), cost,
                                   [](const AniFrameCost& a, const AniFrameCost& b) { return a.Bytes > b.Bytes; });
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
  return names.empty() ? "none" : names;
}

AniSummary InspectAni(AniReader& reader, const std::function<void(const AniFrameInfo&)>& onFrame) {
  AniSummary summary;
  summary.Flags = reader.Flags();
  summary.FrameCount = reader.FrameCount();
  summary.FileSize = reader.FileSize();

  Finding sameTick, goesDown, taller;
  const AniEntry first = reader.Entry(0);
  AniEntry entry = first;
  std::int64_t start = 0;
  for (std::size_t k = 0; k < reader.FrameCount(); ++k) {
    AniFrameInfo info;
    info.Index = k;
    info.VSync = entry.VSync;
    info.StartTick = start;
    info.Rows = RowsOf(entry);
    info.StoredBytes = StoredBytes(entry, k);
    info.Key = k == 0;
    info.ChangedPixels = reader.CheckFrame(k);
    if (k > 0 && entry.PixelCount > first.PixelCount) {
      taller.Add([&] {
        return "frame " + to_string(k) + " has " + to_string(info.Rows) + " rows, more than frame 0's " +
               to_string(RowsOf(first));
      });
    }
    if (k + 1 < reader.FrameCount()) {
      const AniEntry next = reader.Entry(k + 1);
      const std::int64_t nextStart = NextStartTick(start, next.VSync);
      info.Ticks = nextStart - start;
      if (next.VSync == entry.VSync) {
        sameTick.Add([&] {
          return "frames " + to_string(k) + " and " + to_string(k + 1) + " are both due at tick " +
                 to_string(entry.VSync);
        });
      } else if (next.VSync < entry.VSync) {
        goesDown.Add([&] {
          return "frame " + to_string(k + 1) + " is due at tick " + to_string(next.VSync) + ", before frame " +
                 to_string(k) + " at tick " + to_string(entry.VSync);
        });
      }
      if (onFrame) onFrame(info);
      entry = next;
      start = nextStart;
    } else {
      if (onFrame) onFrame(info);
      summary.LastStartTick = start;
    }
  }
  if (summary.LastStartTick > 0) {
    summary.AverageFps = static_cast<double>(summary.FrameCount - 1) * static_cast<double>(kTicksPerSecond) /
                         static_cast<double>(summary.LastStartTick);
  }

  std::vector<std::string>& w = summary.Warnings;
  if (first.VSync != 0)
    w.push_back("frame 0 is due at tick " + to_string(first.VSync) + ", not 0: it is shown from the start");
  sameTick.Report(w, "more pairs",
                  "the source rate was above 60 frames/s, and the first frame of such a pair is never on screen");
  goesDown.Report(w, "more", "VSync goes down (a negative rate), and the frame before such a frame is never on screen");
  taller.Report(w, "more frames", "rows below frame 0's are black where the delta stream sets no colour");
  if ((summary.Flags & ~kKnownFlags) != 0) {
    w.push_back("the flags set bits " + HexFlags(summary.Flags & ~kKnownFlags) + ", which have no meaning");
  }
  return summary;
}

}  // namespace tavrin
