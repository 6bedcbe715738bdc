#pragma once
// Converting on every save: a conversion, then another each time the settings
// file or the frames change, once their folder has been quiet for a moment
// (so that saving many frames at once makes one conversion). Each conversion
// (a pass) keeps the frames it encoded (FrameCache.h), so the next encodes
// only what changed. A pass that fails, a frame still being written for one,
// leaves the previous splash.ani and log in place; the next change tries
// again.
//
// The folders watched: the settings file's, for the settings file and the
// frames (or the sub-folder the mask names, as it appears or goes), and the
// frames' own folder when the mask names a sub-folder. The outputs and their
// temporaries do not count as changes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  RunOptions run;                                  // jobs and maxBytes; the cache is the watch's own
  std::chrono::milliseconds quiet{300};
};

class Watch {
 public:
  Watch(WatchOptions options, WatchObserver& observer);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The first pass at once, then one after each quiet change, until Stop.
  // Throws tavrin::Error when the settings file's folder cannot be watched.
  void Run();

  // From any thread: Run returns soon, a pass under way is cancelled.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
