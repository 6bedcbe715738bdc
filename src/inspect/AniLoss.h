#pragma once
// What a tolerance lost: a splash.ani compared frame by frame with the exact
// conversion of the same frames (Tolerance=0), as `info --cost --exact` and
// `report --exact` show it: the frames of least PSNR, and for each pixel the
// squared error summed over the frames (where the loss sits).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/AniReader.h"

namespace tavrin {

struct FrameLossInfo {
  std::size_t Index = 0;
  std::int64_t StartTick = 0;
  double Psnr = 0;         // dB against the exact frame
  std::size_t Pixels = 0;  // pixels that show another colour than the exact frame's
};

struct AniLoss {
  std::vector<FrameLossInfo> Worst;         // the lossy frames of least PSNR, worst first
  std::size_t LossyFrames = 0;              // frames with any pixel off
  int Rows = 0;                             // frame 0's rows: the map is 256 x Rows
  std::vector<std::uint64_t> SquaredSteps;  // per pixel, over every frame: each channel's steps off, squared
};

// Decodes every frame of both files and compares them. Throws tavrin::Error
// when they are not two forms of one animation (another frame count, or a
// frame of another size), AniFormatError or FileError as the reader does.
AniLoss CompareWithExact(AniReader& reader, AniReader& exact, std::size_t worstCount);

}  // namespace tavrin
