#include "sources/MediaFrames.h"

#include <algorithm>
#include <thread>

#include "common/Translate.h"
#include "sources/TimedSourceLimits.h"

namespace tavrin {

MediaFrames::MediaFrames(std::unique_ptr<MediaFile> media, int threads)
    : media_(std::move(media)), packet_(NewPacket()), frame_(av_frame_alloc()) {
  if (!frame_) throw std::bad_alloc();
  codec_.reset(avcodec_alloc_context3(&media_->Codec()));
  if (!codec_) throw std::bad_alloc();
  const AVStream& stream = media_->Stream();
  if (const int result = avcodec_parameters_to_context(codec_.get(), stream.codecpar); result < 0) {
    ThrowCorrupt(media_->Name(), result);
  }
  codec_->pkt_timebase = stream.time_base;
  // Every processor: decoding is most of a video's conversion time.
  codec_->thread_count = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // A damaged picture is an error, not a picture patched from its neighbours.
  codec_->err_recognition |= AV_EF_EXPLODE;
  if (const int result = avcodec_open2(codec_.get(), &media_->Codec(), nullptr); result < 0) {
    throw SourceError(
        SourceErrorCode::Unsupported, media_->Name(),
        FormatText(Tr("the decoder for the codec '%1' cannot be opened (%2)"), media_->Codec().name, Reason(result)));
  }
  if (media_->Codec().id == AV_CODEC_ID_GIF) gifChanges_.emplace();
}

const AVFrame* MediaFrames::Next() {
  for (;;) {
    const int result = avcodec_receive_frame(codec_.get(), frame_.get());
    if (result == 0) return Delivered();
    if (result == AVERROR_EOF) {
      if (packets_ == 0) throw SourceError(SourceErrorCode::NoFrames, media_->Name(), Tr("the file has no frames"));
      // Every packet holds one picture: one that gave none was lost.
      if (delivered_ < packets_) Fail(delivered_, Tr("the decoder gave no picture for it"));
      return nullptr;
    }
    if (result != AVERROR(EAGAIN)) Fail(delivered_, Reason(result));
    Feed();
  }
}

const AVFrame* MediaFrames::Delivered() {
  if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    Fail(delivered_, Tr("the picture is damaged"));
  }
  ++delivered_;
  changedRows_.reset();
  if (!packetChanges_.empty()) {
    changedRows_ = packetChanges_.front();
    packetChanges_.pop_front();
  }
  return frame_.get();
}

void MediaFrames::Feed() {
  if (draining_) Fail(delivered_, Tr("the decoder stopped"));
  if (!media_->ReadVideoPacket(packet_.get())) {
    draining_ = true;
    avcodec_send_packet(codec_.get(), nullptr);
    return;
  }
  // A packet flagged for discard gives no picture.
  if ((packet_->flags & AV_PKT_FLAG_DISCARD) == 0) {
    ++packets_;
    // A GIF decoder gives one picture a packet, in order.
    if (gifChanges_) {
      packetChanges_.push_back(gifChanges_->Next(
          std::span(reinterpret_cast<const std::byte*>(packet_->data), static_cast<std::size_t>(packet_->size)),
          codec_->height));
    }
  } else {
    // The decoder may take what such a packet draws without a picture to show for it.
    gifChanges_.reset();
  }
  const int result = avcodec_send_packet(codec_.get(), packet_.get());
  av_packet_unref(packet_.get());
  if (result < 0 && result != AVERROR(EAGAIN)) Fail(delivered_, Reason(result));
}

void MediaFrames::Fail(std::int64_t frame, const std::string& reason) const {
  ThrowFrameError(media_->Name(), frame, FormatText(Tr("cannot be decoded (%1)"), reason));
}

}  // namespace tavrin
