#include "sources/MediaFile.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "common/Translate.h"
#include "sources/ApngTiming.h"
#include "sources/FrameTimes.h"
#include "sources/TimedSourceLimits.h"

namespace tavrin {
namespace {

std::string CodecName(const AVCodecParameters& parameters) {
  if (parameters.codec_id == AV_CODEC_ID_NONE && parameters.codec_tag != 0) {
    std::array<char, AV_FOURCC_MAX_STRING_SIZE> tag{};
    return av_fourcc_make_string(tag.data(), parameters.codec_tag);
  }
  return avcodec_get_name(parameters.codec_id);
}

Seconds SecondsOf(AVRational value) { return {value.num, value.den}; }

// How the container rounds the timestamps it stores.
StampRounding RoundingOf(const MediaFile& media) {
  const AVStream& stream = media.Stream();
  const Seconds timeBase = SecondsOf(stream.time_base);
  const std::string_view format = media.FormatName();
  if (format == "gif") return ExactStamps(timeBase);
  std::vector<Seconds> rates;
  // Without a declared rate (IVF's), the unit itself may be the frame's
  // length: stamps one unit apart are then exact, and no bias is due.
  for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate, av_inv_q(stream.time_base)}) {
    if (rate.num > 0 && rate.den > 0) rates.push_back(SecondsOf(rate));
  }
  if (format.find("matroska") != std::string_view::npos) return MatroskaRounding(timeBase, std::move(rates));
  return NearestUnitRounding(timeBase, std::move(rates));
}

}  // namespace

Packet NewPacket() {
  Packet packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

MediaFile::MediaFile(InputFile& file, std::span<const std::byte> head, const std::string& name, const char* demuxer,
                     const std::atomic<bool>* cancelled)
    : name_(name), io_(file, head, cancelled) {
  SetUpFFmpeg();
  const AVInputFormat* input = av_find_input_format(demuxer);
  if (input == nullptr) {
    throw SourceError(SourceErrorCode::Unsupported, name_,
                      FormatText(Tr("this build's FFmpeg has no demuxer '%1'"), demuxer));
  }
  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) throw std::bad_alloc();
  format->pb = io_.Context();
  format->io_open = &RefuseOtherFiles;
  format->interrupt_callback = {&InterruptCallback, const_cast<std::atomic<bool>*>(cancelled)};
  OpenOptions options;
  // On failure avformat_open_input frees the context.
  if (const int result = avformat_open_input(&format, nullptr, input, &options.dictionary); result < 0) {
    Fail(result);
  }
  format_.reset(format);
  stream_ = ChooseVideoStream();
  if (stream_ == nullptr) throw SourceError(SourceErrorCode::NoVideo, name_, Tr("the file has no video stream"));
  // Raw streams carry their size only inside the coded pictures.
  if (stream_->codecpar->width <= 0 || stream_->codecpar->height <= 0) {
    if (const int result = avformat_find_stream_info(format_.get(), nullptr); result < 0) Fail(result);
  }
  codec_ = avcodec_find_decoder(stream_->codecpar->codec_id);
  if (codec_ == nullptr) {
    throw SourceError(
        SourceErrorCode::Unsupported,
        FormatText(Tr("%1 uses the codec '%2', which this build cannot decode"), name_, CodecName(*stream_->codecpar)),
        SourceError::WholeMessage{});
  }
  CheckTimedSourceSize(stream_->codecpar->width, stream_->codecpar->height, name_);
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (format_->streams[i] != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  }
}

bool MediaFile::ReadVideoPacket(AVPacket* packet) {
  for (;;) {
    const int result = av_read_frame(format_.get(), packet);
    if (result == AVERROR_EOF) {
      io_.RethrowReadError();
      return false;
    }
    if (result < 0) Fail(result);
    if (packet->stream_index == stream_->index) {
      if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) Fail(AVERROR_INVALIDDATA);
      return true;
    }
    av_packet_unref(packet);
  }
}

void MediaFile::Fail(int code) const {
  io_.RethrowReadError();
  ThrowCorrupt(name_, io_.Interrupted() ? AVERROR_EXIT : code);
}

AVStream* MediaFile::ChooseVideoStream() const {
  AVStream* best = nullptr;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    AVStream* stream = format_->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
    const auto area = [](const AVStream* s) { return std::int64_t{s->codecpar->width} * s->codecpar->height; };
    if (best == nullptr || area(stream) > area(best)) best = stream;
  }
  return best;
}

TimedSourceInfo ProbeMedia(MediaFile& media) {
  // An APNG's frames are timed by the exact delays of their control chunks,
  // which the demuxer would round; other containers by their stamps.
  const bool apng = std::string_view(media.FormatName()) == "apng";
  std::vector<Seconds> delays;
  std::vector<FrameStamp> stamps;
  const Packet packet = NewPacket();
  while (media.ReadVideoPacket(packet.get())) {
    // A packet flagged for discard (before an edit list's start) is decoded
    // for the frames after it but is not shown: it is no frame.
    const bool shown = (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
    if (shown && apng) {
      const auto delay = FrameControlDelay(std::span(reinterpret_cast<const std::byte*>(packet->data),
                                                     static_cast<std::size_t>(std::max(0, packet->size))));
      if (!delay) ThrowFrameError(media.Name(), std::ssize(delays), Tr("its frame control chunk (fcTL) is damaged"));
      delays.push_back(*delay);
    } else if (shown) {
      std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      // A packet with no time at all follows the one before it.
      if (pts == AV_NOPTS_VALUE) pts = stamps.empty() ? 0 : StampAfter(stamps.back());
      stamps.push_back({pts, std::max<std::int64_t>(0, packet->duration)});
    }
    av_packet_unref(packet.get());
  }
  if (stamps.empty() && delays.empty())
    throw SourceError(SourceErrorCode::NoFrames, media.Name(), Tr("the file has no frames"));
  // Packets come in decoding order; a codec that reorders pictures has its
  // frames shown in the order of their stamps. Any other has them in order
  // already, and stamps that go backwards are refused.
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(media.Stream().codecpar->codec_id);
  if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_REORDER) != 0) {
    std::stable_sort(stamps.begin(), stamps.end(),
                     [](const FrameStamp& a, const FrameStamp& b) { return a.pts < b.pts; });
  }

  TimedSourceInfo info;
  info.width = media.Stream().codecpar->width;
  info.height = media.Stream().codecpar->height;
  info.codec = media.Codec().name;
  FrameTimes times =
      apng ? ApngFrameTimes(delays, media.Name()) : CorrectFrameTimes(stamps, RoundingOf(media), media.Name());
  info.frameTimes = std::move(times.times);
  info.duration = times.duration;
  return info;
}

}  // namespace tavrin
