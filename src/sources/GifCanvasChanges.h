#pragma once
// Which rows of an animated GIF's canvas each picture can change. FFmpeg's
// GIF decoder gives every picture as the whole canvas (up to 2^26 pixels),
// though a picture draws only its own rectangle and restores the one before
// it; scaling the whole canvas again for every frame of 16 x 16 pixels costs
// a quarter of a second. The converter rescales only the rows these say,
// worked out from each packet's blocks as the decoder applies them: its
// graphic control's disposal (kept from picture to picture, as the decoder
// keeps it) and its image descriptor, clipped to the canvas as it clips it.
#include <cstddef>
#include <optional>
#include <span>

#include "raster/Raster.h"

namespace tavrin {

class GifCanvasChanges {
 public:
  // The rows of the canvas (canvasHeight rows) in which the picture decoded
  // from packet can differ from the picture before it. nullopt: it may differ
  // anywhere: a packet that starts the file (the decoder clears the canvas),
  // one whose blocks the decoder would refuse, and every packet after one
  // these could not follow.
  std::optional<RowRange> Next(std::span<const std::byte> packet, int canvasHeight);

 private:
  // From now on every picture may differ anywhere.
  std::optional<RowRange> Lose() {
    lost_ = true;
    return std::nullopt;
  }

  bool lost_ = false;
  int disposal_ = 0;          // the latest graphic control's; the decoder keeps it
  int previousDisposal_ = 0;  // the picture before's, applied before this one is drawn
  RowRange disposed_;         // the rows of the last picture with a disposal
};

}  // namespace tavrin
