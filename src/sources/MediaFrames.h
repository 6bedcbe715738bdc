#pragma once
// Decodes the frames of a container FFmpeg reads (MediaFile.h), one after
// the other in presentation order.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "raster/Raster.h"
#include "sources/GifCanvasChanges.h"
#include "sources/MediaFile.h"

namespace tavrin {

class MediaFrames {
 public:
  // threads: the decoder's threads, 0 for one a processor.
  MediaFrames(std::unique_ptr<MediaFile> media, int threads);

  // The next frame in presentation order, or nullptr after the last.
  const AVFrame* Next();

  // The rows in which the frame Next gave last can differ from the one
  // before it, where the codec tells (GIF); nullopt: anywhere.
  std::optional<RowRange> ChangedRows() const { return changedRows_; }

 private:
  const AVFrame* Delivered();
  void Feed();
  [[noreturn]] void Fail(std::int64_t frame, const std::string& reason) const;

  struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  };
  struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
  };

  std::unique_ptr<MediaFile> media_;
  Packet packet_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
  std::optional<GifCanvasChanges> gifChanges_;
  std::deque<std::optional<RowRange>> packetChanges_;  // a picture's each, sent and not yet delivered
  std::optional<RowRange> changedRows_;
  std::int64_t packets_ = 0;
  std::int64_t delivered_ = 0;
  bool draining_ = false;
};

}  // namespace tavrin
