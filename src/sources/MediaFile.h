#pragma once
// A container read by FFmpeg (the formats table's FFmpeg rows: video, GIF,
// APNG), its video stream chosen and checked, and its probe: the frames'
// times from the packets' timestamps (or an APNG's frame control chunks),
// with no frame decoded. MediaFrames.h decodes its frames.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "sources/FFmpegIo.h"
#include "sources/TimedSource.h"

namespace tavrin {

struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

Packet NewPacket();

// The container, with a codec this build decodes and a sensible size.
class MediaFile {
 public:
  // demuxer: the table's choice, the only one tried.
  MediaFile(InputFile& file, std::span<const std::byte> head, const std::string& name, const char* demuxer,
            const std::atomic<bool>* cancelled);
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  const AVStream& Stream() const { return *stream_; }
  const AVCodec& Codec() const { return *codec_; }
  const std::string& Name() const { return name_; }
  const char* FormatName() const { return format_->iformat->name; }

  // The next packet of the video stream; false at the end of the file.
  bool ReadVideoPacket(AVPacket* packet);

 private:
  [[noreturn]] void Fail(int code) const;

  // The largest video stream that is not a cover picture.
  AVStream* ChooseVideoStream() const;

  struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
  };

  std::string name_;
  FileIo io_;  // outlives the format context, which reads through it
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  AVStream* stream_ = nullptr;
  const AVCodec* codec_ = nullptr;
};

// Reads every packet's timestamp: the frames' times and the file's length.
TimedSourceInfo ProbeMedia(MediaFile& media);

}  // namespace tavrin
