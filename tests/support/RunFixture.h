#pragma once
// A settings folder made for one test: splash.ini and numbered frames written
// as real BMP files, and a view that records what the run shows.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "convert/ConversionRun.h"
#include "raster/Raster.h"

namespace tavrin::test {

// A picture whose channels vary with position (so the dither has work to do),
// all in base .. base + 99: pictures with bases 0 and 128 differ in every
// pixel, before and after the dither.
Raster Pattern(int width, int height, int base = 0);

// The raster as the run stores it: dithered.
Raster Dithered(Raster raster);

class RunFolder {
 public:
  // splash.ini naming the mask and, unless nullopt, the frame rate.
  void WriteSettings(const std::string& mask = "frame*.bmp", std::optional<int> fps = 30) const;
  void WriteFrame(const std::string& name, const Raster& raster) const;
  void WriteText(const std::string& name, const std::string& text) const { dir_.Write(name, text); }

  std::filesystem::path Path() const { return dir_.Path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_.Path() / name; }
  // The settings path as a front end is given it.
  std::string SettingsPath() const { return (dir_.Path() / "splash.ini").string(); }
  std::string BaseDir() const { return (dir_.Path() / "").string(); }
  // Names of everything in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  TempDir dir_;
};

// Records what a front end hears of the run: each frame's log line and, when
// the run keeps them, its previews.
class RecordingObserver : public RunObserver {
 public:
  struct Preview {
    int index;
    Raster loaded, dithered;
  };
  void FrameFinished(const FinishedFrame& frame) override {
    log.push_back(frame.logLine);
    if (frame.loaded != nullptr) previews.push_back({frame.index, *frame.loaded, *frame.dithered});
  }

  std::vector<std::string> log;
  std::vector<Preview> previews;
};

}  // namespace tavrin::test
