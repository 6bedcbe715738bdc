#pragma once
// Frames written into a run folder with the start-up run on them, for the
// tests of the conversion run and of the run in the background.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RunFixture.h"
#include "convert/Startup.h"
#include "raster/Raster.h"
#include "settings/RunState.h"

namespace tavrin::test {

// Writes the frames (named frame0.bmp, frame1.bmp, ...) and settings at 30 fps
// and runs the start-up, which must find nothing to fix.
inline TSplash Prepared(const RunFolder& folder, const std::vector<Raster>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) folder.WriteFrame("frame" + std::to_string(i) + ".bmp", frames[i]);
  folder.WriteSettings("frame*.bmp", 30);
  TSplash splash;
  const auto problems = PrepareRun(splash, folder.SettingsPath());
  EXPECT_THAT(problems, testing::IsEmpty());
  return splash;
}

// Frames that differ from frame 0 in random pixels (fixed seed), one equal to
// it, one shorter: runs longer than a run word holds, single changed pixels,
// long changed stretches.
inline std::vector<Raster> RandomChanges(int count) {
  std::mt19937 random(8);
  const Raster base = Pattern(256, 130);
  std::vector<Raster> frames = {base, base};
  for (int i = 2; i < count; ++i) {
    Raster frame(256, i == 5 ? 70 : 130);
    CopyRaster(base, frame, 0, 0);
    const int changes = std::uniform_int_distribution<int>(1, 20000)(random);
    for (int k = 0; k < changes; ++k) {
      auto row = frame.ScanLine(std::uniform_int_distribution<int>(0, frame.Height() - 1)(random));
      const int x = std::uniform_int_distribution<int>(0, 255)(random);
      row[static_cast<std::size_t>(x) * 3 + k % 3] = static_cast<std::uint8_t>(random());
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace tavrin::test
