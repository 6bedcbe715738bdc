#pragma once
// The core for a page: what the converter window and the player do, as calls
// a Web Worker makes on the single-threaded WebAssembly build (tavrin-core.js,
// an emscripten module whose files live in its own file system, FS). Every
// text is the one the windows show, decided by the core (src/window); the
// page only draws it. Nothing here touches the page: the worker posts what it
// gets to the page's thread.
//
// In JavaScript (names as bound in WebCore.cpp):
//
//   const core = await TavrinCore({wasmBinary});        // the module; FS holds the files
//   core.FS.writeFile('/in/splash.ini', bytes) ...        // the settings and frames
//   core.setLanguage('ja');                               // or '' for English
//   const run = new core.Conversion('/in/splash.ini', ''); // the start-up checks, at once
//   if (!run.ready()) show(run.boxText());                // the problem box, exactly
//   else {
//     const outcome = run.convert((done, count, logLine) => {
//       post({done, count, logLine});
//       return !cancelRequested;                          // false cancels
//     });                                                 // 'done', 'failed' or 'cancelled'
//     show(run.boxText());                                // completion box or error box
//     // '/in/splash.ani' and '/in/splash.log' are the Linux tavrin-cli's bytes
//   }
//   run.delete();                                         // embind objects are freed by hand
//
//   core.inspect('/in/splash.ani')   -> {ok, text}        // info's summary line, or the error box
//   core.extract(ani, outDir, ticks) -> {ok, text}        // the frame PNGs and preview.webp; text: their count
//   core.report(ani)                 -> {ok, text}        // the HTML report, whole
//   core.schedule(ani, lastTicks)    -> {ok, text, starts, endTick, rows}
//                                       // the player's timetable: starts[k] is frame k's
//                                       // first tick (1/60 s), endTick where a loop starts over
//   core.translate(text)             -> the text in the chosen language
//
// Threads: none. convert() runs every frame on the calling thread, so a page
// calls it in a Web Worker; the callback after each frame is where the worker
// can take note of a cancel (with nothing else able to run meanwhile, a page
// cancels by returning false once it knows, or by ending the worker: nothing
// of the user's is replaced either way, as the outputs are only in FS).
#include <functional>
#include <string>
#include <vector>

#include "settings/RunState.h"

namespace tavrin::web {

// The language of every later text ("ja", "ja_JP"; empty for English): what
// LANGUAGE does for tavrin-cli.
void SetLanguage(const std::string& language);

// One conversion of the settings file at settingsPath: the start-up checks
// when made, the run when asked.
class Conversion {
 public:
  // Called after each frame with the frames done, all frames and the frame's
  // log line; returns false to cancel.
  using FrameCallback = std::function<bool(int done, int count, const std::string& logLine)>;

  // encoding: how to read a settings file without a byte order mark ("CP932"),
  // empty for UTF-8; an unknown one is a problem box of its own.
  Conversion(std::string settingsPath, const std::string& encoding);

  // Whether the start-up passed and convert() may run.
  bool Ready() const { return ready_; }
  int FrameCount() const { return splash_.FrameCount; }

  // The box the window would show now: the problem box or the start-up error
  // box, then the completion box or the run's error box; empty before a run
  // of a ready conversion.
  const std::string& BoxText() const { return boxText_; }

  // Converts every frame; "done", "failed" or "cancelled" (also when not
  // ready or run before). splash.ani and the log replace the previous ones
  // only when done.
  std::string Convert(const FrameCallback& onFrame);

 private:
  std::string settingsPath_;
  TSplash splash_;
  bool ready_ = false;
  bool ran_ = false;
  std::string boxText_;
};

// What the page shows of a splash.ani: ok, and the text (or the error box's
// text when not ok).
struct Outcome {
  bool ok = false;
  std::string text;
};

Outcome InspectSummary(const std::string& aniPath);
Outcome Extract(const std::string& aniPath, const std::string& outDir, int lastFrameTicks);
Outcome Report(const std::string& aniPath);

// The player's timetable of a splash.ani (PlaybackSchedule.h).
struct Timetable {
  Outcome outcome;
  std::vector<double> starts;  // ticks, exact below 2^53
  double endTick = 0;
  int rows = 0;
};
Timetable Schedule(const std::string& aniPath, int lastFrameTicks);

}  // namespace tavrin::web
