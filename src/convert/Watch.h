#pragma once
// Converting on every save: a conversion, then another each time the settings
// file or the frames change, once they have been quiet for a moment (so that
// saving many frames at once makes one conversion). Each conversion (a pass)
// keeps the frames it encoded (FrameCache.h), so the next encodes only what
// changed. A pass that fails, a frame still being written for one, leaves the
// previous splash.ani and log in place; the next change tries again.
//
// What is watched follows the paths, not the folders first found there: the
// settings file's folder and every folder on the way to it, the folders the
// mask names (as they appear or go), and the ways to the targets of a
// settings file or frames that are symbolic links (WatchPlan.h). Only changes
// that matter start or prolong the quiet period: the settings file, a file
// matching the mask, a folder or link on one of those ways, a link's target,
// or a watched folder itself going away. The outputs, their temporaries and
// any other file do not count.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/FolderWatcher.h"
#include "common/Text.h"
#include "convert/ConversionRun.h"

namespace tavrin {

// What one pass did.
struct PassReport {
  int number = 0;  // 1 for the first
  bool ok = false;
  int frames = 0;
  int encoded = 0;  // frames encoded afresh, the others kept from an earlier pass
  // Why nothing kept from an earlier pass could be used, when another
  // program changed splash.ani or its log; empty otherwise.
  std::string afresh;
  std::uint64_t bytes = 0;  // the length of splash.ani
  double seconds = 0;
  // With a tolerance or a fit: what it cost, lines joined by CRLF
  // (ConversionRun::CostText); else empty.
  std::string cost;
  // A failed pass: the start-up problems with their hints, or the run's error.
  std::vector<std::string> problems;
  std::vector<std::string> hints;
  std::string error;
  bool overBudget = false;  // the error is OverBudgetError
};

class WatchObserver {
 public:
  virtual ~WatchObserver() = default;
  // On the watching thread after each pass; the next change waits meanwhile.
  virtual void PassFinished(const PassReport& report) = 0;
};

struct WatchOptions {
  std::string settingsPath;
  std::optional<Charset> encoding = std::nullopt;  // as for the start-up
  bool resize = false;                             // the frames are scaled whatever the settings say
  std::optional<int> tolerance = std::nullopt;     // in place of the settings' Tolerance when given
  bool fit = false;                                // fits whatever the settings say
  RunOptions run;                                  // jobs and maxBytes; the cache is the watch's own
  std::chrono::milliseconds quiet{300};
  // The changes and the clock the watch waits on; null for the system's
  // (FolderWatcher). The watch only borrows it.
  ChangeSource* changes = nullptr;
};

class Watch {
 public:
  Watch(WatchOptions options, WatchObserver& observer);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The first pass at once, then one after each quiet change, until Stop.
  // Throws tavrin::Error when the settings file's folder, or a folder the
  // mask names, is there but cannot be watched.
  void Run();

  // From any thread: Run returns soon, a pass under way is cancelled.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
