#pragma once
// The conversion run: every frame in list order is loaded, shown, dithered,
// shown again, encoded (frame 0 compressed, later frames as delta streams
// against frame 0) and logged; then splash.ani and the log file are written
// and the completion message is shown.
//
// The run advances one frame per call, so a front end can keep its window
// responsive between frames and stop early. Output goes to temporary files
// that replace splash.ani and the log only when the run finishes; a run that
// fails or is abandoned leaves the previous files exactly as they were.
#include <memory>
#include <string>

#include "app/RunView.h"
#include "settings/RunState.h"

namespace tavrin {

class ConversionRun {
 public:
  // splash comes from a successful PrepareRun (no problems).
  ConversionRun(TSplash& splash, std::string settingsPath, RunView& view);
  ~ConversionRun();  // an unfinished run removes its temporary files
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  int FrameCount() const;
  int FramesDone() const;
  bool HasNextFrame() const { return FramesDone() < FrameCount(); }

  // Converts the next frame: preview, dither, encode, log line. Throws
  // tavrin::Error on failure; the run is then over.
  void ConvertNextFrame();

  // After the last frame: puts splash.ani and the log file in place and shows
  // the completion message. Throws tavrin::Error on failure.
  void Finish();

  // ConvertNextFrame until done, then Finish.
  void RunToEnd();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The VSync of frame i at the given source frame rate: trunc((60 / fps) * i),
// computed as the 80-bit extended format would (64-bit significand, each step
// rounded to nearest), with integers so every compiler and processor agrees.
// Throws tavrin::Error when the tick count does not fit in 32 bits (a wrapped
// or clamped value would silently reorder the animation).
std::int32_t FrameVSync(std::int32_t sourceFps, std::int32_t frameIndex);

}  // namespace tavrin
