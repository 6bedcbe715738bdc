/*
 * Reads WebP files held in memory through libwebp: the demuxer gives the canvas size and each
 * frame's delay, and the animation decoder gives the composed pictures one by one. WebPFrames owns
 * the file's bytes and probes them before it sets up its decoder, so both uses refuse the same
 * files. Frame times come from the probe alone; the decoding side hands out pixels without them.
 */
#include "sources/WebPAnimation.h"

#include <webp/demux.h>

#include "common/Bytes.h"
#include "common/Translate.h"
#include "sources/FrameTimes.h"
#include "sources/TimedSourceLimits.h"

namespace tavrin {
namespace {

// Copies nothing: libwebp goes on reading these bytes, so their owner must outlive the demuxer or
// decoder made from them.
WebPData DataOf(std::span<const std::byte> data) {
  return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

}  // namespace

struct WebPFrames::Decoder {
  WebPAnimDecoder* anim = nullptr;
  // Deleting null does nothing, so a WebPFrames constructor that throws before anim is set still
  // cleans up. decoder_ is declared after data_ and so goes before the bytes it reads.
  ~Decoder() { WebPAnimDecoderDelete(anim); }
};

bool HasWebPSignature(std::span<const std::byte> head) {
  // The four bytes between the two marks are the RIFF chunk's size, which can be anything here.
  return StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8);
}

TimedSourceInfo ProbeWebP(std::span<const std::byte> data, const std::string& name) {
  const WebPData webp = DataOf(data);
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
  if (!demux) throw SourceError(SourceErrorCode::Corrupt, name, Tr("WebP file is truncated or corrupt"));
  TimedSourceInfo info;
  info.width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  info.height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  info.codec = "webp";
  CheckTimedSourceSize(info.width, info.height, name);
  const auto count = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  if (count == 0) throw SourceError(SourceErrorCode::NoFrames, name, Tr("the file has no frames"));

  // Each frame's delay is a whole number of milliseconds: a constant rate's
  // frame length cut or rounded to it, or the exact length chosen.
  std::vector<FrameStamp> stamps;
  WebPIterator frame;
  // libwebp numbers frames from 1; 0 would ask for the last one.
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
    throw SourceError(SourceErrorCode::Corrupt, name, Tr("WebP file is truncated or corrupt"));
  // A frame starts where the delays before it add up to: delays of 40, 40 and 20 ms give the
  // stamps (0, 40), (40, 40) and (80, 20).
  std::int64_t at = 0;
  do {
    stamps.push_back({at, frame.duration});
    at += frame.duration;
  } while (WebPDemuxNextFrame(&frame));
  WebPDemuxReleaseIterator(&frame);
  // A still picture has no delay: it lasts until the next file's first frame.
  constexpr Seconds kMillisecond{1, 1000};
  FrameTimes times = CorrectFrameTimes(stamps, RoundedDelays(kMillisecond, stamps), name);
  info.frameTimes = std::move(times.times);
  info.duration = times.duration;
  return info;
}

WebPFrames::WebPFrames(std::vector<std::byte> data, const std::string& name)
    : data_(std::move(data)), name_(name), decoder_(std::make_unique<Decoder>()) {
  // The same checks as the start-up's before the decoder allocates its canvas.
  const TimedSourceInfo info = ProbeWebP(data_, name_);
  WebPAnimDecoderOptions options;
  // Fills in the defaults, so it must come before the fields set below; it fails when the headers
  // and the library disagree on their interface version.
  if (!WebPAnimDecoderOptionsInit(&options))
    throw SourceError(SourceErrorCode::Unsupported, name_, Tr("WebP library version mismatch"));
  // The byte order TimedSourceDecoder::Next passes on to ConvertBgra.
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData webp = DataOf(data_);
  decoder_->anim = WebPAnimDecoderNew(&webp, &options);
  if (decoder_->anim == nullptr) {
    throw SourceError(SourceErrorCode::Corrupt, name_, Tr("WebP file is truncated or corrupt"));
  }
  width_ = info.width;
  height_ = info.height;
}

WebPFrames::~WebPFrames() = default;

const std::uint8_t* WebPFrames::Next() {
  if (!WebPAnimDecoderHasMoreFrames(decoder_->anim)) return nullptr;
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  // The canvas belongs to libwebp and is overwritten by the next call, so the caller has to
  // convert it before asking for another frame.
  if (!WebPAnimDecoderGetNext(decoder_->anim, &canvas, &timestamp)) {
    ThrowFrameError(name_, frame_, Tr("WebP frame data is corrupt"));
  }
  // Counted only after a success, so a failure in the very first frame is reported as frame 0.
  ++frame_;
  return canvas;
}

}  // namespace tavrin
