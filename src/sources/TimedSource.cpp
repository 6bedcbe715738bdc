#include "sources/TimedSource.h"

extern "C" {
#if TAVRIN_VIDEO
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#endif
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "common/FileIO.h"
#include "common/Path.h"
#include "sources/FrameConverter.h"
#include "sources/FrameFile.h"
#include "sources/FrameTimes.h"
#include "sources/PngReader.h"
#include "sources/TimedSourceLimits.h"
#include "sources/WebPAnimation.h"

namespace tavrin {

void CheckTimedSourceSize(int width, int height, const std::string& name) {
  if (width <= 0 || height <= 0) throw Error(name + ": the frames' size is missing or invalid");
  if (width > kMaxTimedSourceSide || height > kMaxTimedSourceSide ||
      std::uint64_t(width) * std::uint64_t(height) > kMaxTimedSourcePixels) {
    throw Error(name + ": the frames' size " + std::to_string(width) + "x" + std::to_string(height) +
                " is too large (at most " + std::to_string(kMaxTimedSourceSide) + " pixels a side and " +
                std::to_string(kMaxTimedSourcePixels) + " pixels a frame)");
  }
}

void ThrowFrameError(const std::string& name, std::int64_t index, const std::string& what) {
  throw Error(name + ": frame " + std::to_string(index) + ": " + what);
}

namespace {

// An APNG is a PNG whose animation control chunk (acTL) comes before its
// first image data (IDAT).
bool IsAnimatedPng(std::span<const std::byte> head) {
  std::size_t at = 8;
  while (at + 8 <= head.size()) {
    const auto* chunk = reinterpret_cast<const unsigned char*>(head.data() + at);
    const std::uint32_t length = (std::uint32_t{chunk[0]} << 24) | (chunk[1] << 16) | (chunk[2] << 8) | chunk[3];
    if (std::memcmp(chunk + 4, "acTL", 4) == 0) return true;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0) return false;
    at += std::size_t{12} + length;
  }
  return false;
}

bool StartsWith(std::span<const std::byte> head, const char* text) {
  const std::size_t length = std::strlen(text);
  return head.size() >= length && std::memcmp(head.data(), text, length) == 0;
}

#if TAVRIN_VIDEO
// FFmpeg speaks only through our errors: its log would otherwise reach the
// terminal and the window's console with every damaged file.
void QuietFFmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string Reason(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

[[noreturn]] void ThrowCorrupt(const std::string& name, int code) {
  throw Error(name + ": the file is truncated or corrupt (" + Reason(code) + ")");
}

// A container FFmpeg's probe recognises by content. The probe scores a mere
// file-name match at AVPROBE_SCORE_EXTENSION; only content scores above it.
// Its single-picture readers (JPEG, PPM, TIFF, ...: the "_pipe" formats) are
// still images, which stay with the frame readers and their errors.
bool FFmpegRecognises(std::span<const std::byte> head) {
  QuietFFmpeg();
  std::vector<unsigned char> padded(head.size() + AVPROBE_PADDING_SIZE, 0);
  std::memcpy(padded.data(), head.data(), head.size());
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = padded.data();
  probe.buf_size = static_cast<int>(head.size());
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  if (format == nullptr || score <= AVPROBE_SCORE_EXTENSION) return false;
  const std::string_view name = format->name;
  return !name.ends_with("_pipe") && name != "image2";
}

// Reads through our file layer, so FFmpeg sees a file exactly as every
// other reader of the system does: folders and FIFOs were refused on
// opening, and names are the system's own (wide on Windows).
class FileIo {
 public:
  explicit FileIo(std::unique_ptr<InputFile> file) : file_(std::move(file)) {
    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    context_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &Read, nullptr, &Seek);
    if (context_ == nullptr) {
      av_free(buffer);
      throw std::bad_alloc();
    }
  }
  ~FileIo() {
    if (context_ != nullptr) av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
  FileIo(const FileIo&) = delete;
  FileIo& operator=(const FileIo&) = delete;

  AVIOContext* Context() const { return context_; }
  // A read that failed in the file layer is thrown as it was, naming the
  // file and the system's reason, rather than as FFmpeg's bare error code.
  void RethrowReadError() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  static int Read(void* opaque, std::uint8_t* out, int size) {
    auto& self = *static_cast<FileIo*>(opaque);
    const std::uint64_t total = self.file_->Size();
    if (self.at_ >= total) return AVERROR_EOF;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(total - self.at_, std::uint64_t(size)));
    try {
      self.file_->ReadAt(self.at_, std::as_writable_bytes(std::span(out, count)));
    } catch (...) {
      self.error_ = std::current_exception();
      return AVERROR(EIO);
    }
    self.at_ += count;
    return static_cast<int>(count);
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto& self = *static_cast<FileIo*>(opaque);
    const auto total = static_cast<std::int64_t>(self.file_->Size());
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return total;
      case SEEK_SET:
        target = offset;
        break;
      case SEEK_CUR:
        target = static_cast<std::int64_t>(self.at_) + offset;
        break;
      case SEEK_END:
        target = total + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    self.at_ = static_cast<std::uint64_t>(target);
    return target;
  }

  std::unique_ptr<InputFile> file_;
  std::uint64_t at_ = 0;
  AVIOContext* context_ = nullptr;
  std::exception_ptr error_;
};

// Playlists and references (HLS, concat, DASH, ...) would have FFmpeg open
// other files or network addresses the file names; a source is its own file
// and nothing else, so every such open is refused.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

std::string CodecName(const AVCodecParameters& parameters) {
  if (parameters.codec_id == AV_CODEC_ID_NONE && parameters.codec_tag != 0) {
    std::array<char, AV_FOURCC_MAX_STRING_SIZE> tag{};
    return av_fourcc_make_string(tag.data(), parameters.codec_tag);
  }
  return avcodec_get_name(parameters.codec_id);
}

Seconds SecondsOf(AVRational value) { return {value.num, value.den}; }

// A container read by FFmpeg, its video stream chosen and checked: a codec
// this build decodes, and a sensible size.
class MediaFile {
 public:
  MediaFile(std::unique_ptr<InputFile> file, const std::string& name) : name_(name), io_(std::move(file)) {
    QuietFFmpeg();
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) throw std::bad_alloc();
    format->pb = io_.Context();
    format->io_open = &RefuseOtherFiles;
    // On failure avformat_open_input frees the context.
    if (const int result = avformat_open_input(&format, nullptr, nullptr, nullptr); result < 0) Fail(result);
    format_.reset(format);
    stream_ = ChooseVideoStream();
    if (stream_ == nullptr) throw Error(name_ + ": the file has no video stream");
    // Raw streams carry their size only inside the coded pictures.
    if (stream_->codecpar->width <= 0 || stream_->codecpar->height <= 0) {
      if (const int result = avformat_find_stream_info(format_.get(), nullptr); result < 0) Fail(result);
    }
    codec_ = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (codec_ == nullptr) {
      throw Error(name_ + " uses the codec '" + CodecName(*stream_->codecpar) + "', which this build cannot decode");
    }
    CheckTimedSourceSize(stream_->codecpar->width, stream_->codecpar->height, name_);
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      if (format_->streams[i] != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  const AVStream& Stream() const { return *stream_; }
  const AVCodec& Codec() const { return *codec_; }
  const std::string& Name() const { return name_; }
  const char* FormatName() const { return format_->iformat->name; }

  // The next packet of the video stream; false at the end of the file.
  bool ReadVideoPacket(AVPacket* packet) {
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

 private:
  [[noreturn]] void Fail(int code) const {
    io_.RethrowReadError();
    ThrowCorrupt(name_, code);
  }

  // The largest video stream that is not a cover picture.
  AVStream* ChooseVideoStream() const {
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

  struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
  };

  std::string name_;
  FileIo io_;  // outlives the format context, which reads through it
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  AVStream* stream_ = nullptr;
  const AVCodec* codec_ = nullptr;
};

struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

Packet NewPacket() {
  Packet packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

// How the container rounds the timestamps it stores.
StampRounding RoundingOf(const MediaFile& media) {
  const AVStream& stream = media.Stream();
  const Seconds timeBase = SecondsOf(stream.time_base);
  const std::string_view format = media.FormatName();
  if (format == "gif" || format == "apng") return ExactStamps(timeBase);
  std::vector<Seconds> rates;
  for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
    if (rate.num > 0 && rate.den > 0) rates.push_back(SecondsOf(rate));
  }
  if (format.find("matroska") != std::string_view::npos) return MatroskaRounding(timeBase, std::move(rates));
  return NearestUnitRounding(timeBase, std::move(rates));
}

TimedSourceInfo ProbeMedia(MediaFile& media) {
  std::vector<FrameStamp> stamps;
  const Packet packet = NewPacket();
  while (media.ReadVideoPacket(packet.get())) {
    std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // A packet with no time at all follows the one before it.
    if (pts == AV_NOPTS_VALUE)
      pts = stamps.empty() ? 0 : stamps.back().pts + std::max<std::int64_t>(1, stamps.back().duration);
    stamps.push_back({pts, std::max<std::int64_t>(0, packet->duration)});
    av_packet_unref(packet.get());
  }
  if (stamps.empty()) throw Error(media.Name() + ": the file has no frames");
  std::stable_sort(stamps.begin(), stamps.end(),
                   [](const FrameStamp& a, const FrameStamp& b) { return a.pts < b.pts; });

  TimedSourceInfo info;
  info.width = media.Stream().codecpar->width;
  info.height = media.Stream().codecpar->height;
  info.codec = media.Codec().name;
  FrameTimes times = CorrectFrameTimes(stamps, RoundingOf(media));
  info.frameTimes = std::move(times.times);
  info.duration = times.duration;
  return info;
}

// Decodes a FFmpeg-read source's frames in presentation order.
class MediaFrames {
 public:
  explicit MediaFrames(std::unique_ptr<MediaFile> media)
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
    codec_->thread_count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // A damaged picture is an error, not a picture patched from its neighbours.
    codec_->err_recognition |= AV_EF_EXPLODE;
    if (const int result = avcodec_open2(codec_.get(), &media_->Codec(), nullptr); result < 0) {
      throw Error(media_->Name() + ": the decoder for the codec '" + media_->Codec().name + "' cannot be opened (" +
                  Reason(result) + ")");
    }
  }

  // The next frame in presentation order, or nullptr after the last.
  const AVFrame* Next() {
    for (;;) {
      const int result = avcodec_receive_frame(codec_.get(), frame_.get());
      if (result == 0) return Delivered();
      if (result == AVERROR_EOF) {
        if (packets_ == 0) throw Error(media_->Name() + ": the file has no frames");
        // Every packet holds one picture: one that gave none was lost.
        if (delivered_ < packets_) Fail(delivered_, "the decoder gave no picture for it");
        return nullptr;
      }
      if (result != AVERROR(EAGAIN)) Fail(delivered_, Reason(result));
      Feed();
    }
  }

 private:
  const AVFrame* Delivered() {
    if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
      Fail(delivered_, "the picture is damaged");
    }
    ++delivered_;
    return frame_.get();
  }

  void Feed() {
    if (draining_) Fail(delivered_, "the decoder stopped");
    if (!media_->ReadVideoPacket(packet_.get())) {
      draining_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      return;
    }
    ++packets_;
    const int result = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (result < 0 && result != AVERROR(EAGAIN)) Fail(delivered_, Reason(result));
  }

  [[noreturn]] void Fail(std::int64_t frame, const std::string& reason) const {
    ThrowFrameError(media_->Name(), frame, "cannot be decoded (" + reason + ")");
  }

  std::unique_ptr<MediaFile> media_;
  Packet packet_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
  std::int64_t packets_ = 0;
  std::int64_t delivered_ = 0;
  bool draining_ = false;
};

#else
// A build without video (TAVRIN_VIDEO off) links no demuxer or decoder of
// FFmpeg: WebP is its only timed source, and a GIF or animated PNG is refused.
bool FFmpegRecognises(std::span<const std::byte>) { return false; }

struct MediaFile {
  MediaFile(std::unique_ptr<InputFile>, const std::string& name) {
    throw Error(name +
                ": this build reads no video or animated GIF or PNG (it was built without FFmpeg's "
                "decoders); still images and WebP only");
  }
};

TimedSourceInfo ProbeMedia(MediaFile&) { return {}; }

struct MediaFrames {
  explicit MediaFrames(std::unique_ptr<MediaFile>) {}
  const AVFrame* Next() { return nullptr; }
};
#endif

std::vector<std::byte> ReadHead(InputFile& file, std::size_t count) {
  std::vector<std::byte> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), count)));
  file.ReadAt(0, head);
  return head;
}

std::uint32_t LittleEndian32(const std::byte* data) {
  return std::to_integer<std::uint32_t>(data[0]) | std::to_integer<std::uint32_t>(data[1]) << 8 |
         std::to_integer<std::uint32_t>(data[2]) << 16 | std::to_integer<std::uint32_t>(data[3]) << 24;
}

// An EBML variable-length number at head[at]: its value (the length marker
// removed) and its length in bytes; nothing if it does not fit in head.
struct Vint {
  std::uint64_t value = 0;
  std::size_t length = 0;
  bool unknown = false;  // all value bits set: a size left open
};
std::optional<Vint> ReadVint(std::span<const std::byte> head, std::size_t at) {
  if (at >= head.size()) return std::nullopt;
  const auto first = std::to_integer<unsigned>(head[at]);
  if (first == 0) return std::nullopt;
  Vint vint;
  while ((first & (0x80u >> vint.length)) == 0) ++vint.length;
  ++vint.length;
  if (at + vint.length > head.size()) return std::nullopt;
  vint.value = first & (0xFFu >> vint.length);
  for (std::size_t i = 1; i < vint.length; ++i) vint.value = vint.value << 8 | std::to_integer<unsigned>(head[at + i]);
  vint.unknown = vint.value == (std::uint64_t{1} << (7 * vint.length)) - 1;
  return vint;
}

// The length a file's outer structure declares: a RIFF file's (AVI, WAV,
// WebP) or a Matroska segment's end. Demuxers read a file cut short as a
// shorter clip, so the cut is found here instead.
std::optional<std::uint64_t> DeclaredLength(std::span<const std::byte> head) {
  if (StartsWith(head, "RIFF") && head.size() >= 8) {
    // A writer that could not go back leaves the size 0 or all ones.
    const std::uint32_t size = LittleEndian32(head.data() + 4);
    if (size == 0 || size == 0xFFFFFFFF) return std::nullopt;
    return std::uint64_t{size} + 8;
  }
  constexpr unsigned char kEbml[] = {0x1A, 0x45, 0xDF, 0xA3};
  constexpr unsigned char kSegment[] = {0x18, 0x53, 0x80, 0x67};
  if (head.size() < 4 || std::memcmp(head.data(), kEbml, 4) != 0) return std::nullopt;
  const auto header = ReadVint(head, 4);
  if (!header || header->unknown || header->value > head.size()) return std::nullopt;
  const std::size_t segment = 4 + header->length + static_cast<std::size_t>(header->value);
  if (segment + 4 > head.size() || std::memcmp(head.data() + segment, kSegment, 4) != 0) return std::nullopt;
  const auto size = ReadVint(head, segment + 4);
  if (!size || size->unknown) return std::nullopt;
  return segment + 4 + size->length + size->value;
}

// A timed source opened: its name for messages, the file and its first bytes.
struct OpenedSource {
  std::string name;
  std::unique_ptr<InputFile> file;
  std::vector<std::byte> head;
};

OpenedSource OpenSource(const std::filesystem::path& path) {
  OpenedSource source{PathUtf8(path), std::make_unique<InputFile>(path), {}};
  source.head = ReadHead(*source.file, kFrameHeadBytes);
  const auto declared = DeclaredLength(source.head);
  if (declared && *declared > source.file->Size()) {
    throw Error(source.name + ": the file is truncated (" + std::to_string(source.file->Size()) + " of the " +
                std::to_string(*declared) + " bytes it declares)");
  }
  return source;
}

std::vector<std::byte> ReadWebP(InputFile& file, const std::string& name) {
  if (file.Size() > kMaxWebPFileBytes) {
    throw InputFileError(name + ": file is larger than " + std::to_string(kMaxWebPFileBytes) + " bytes");
  }
  return ReadHead(file, static_cast<std::size_t>(file.Size()));
}

}  // namespace

bool IsTimedSource(std::span<const std::byte> head) {
  if (HasPngSignature(head)) return IsAnimatedPng(head);
  if (StartsWith(head, "BM")) return false;
  if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a") || HasWebPSignature(head)) return true;
  return FFmpegRecognises(head);
}

TimedSourceInfo ProbeTimedSource(const std::filesystem::path& path) {
  OpenedSource source = OpenSource(path);
  if (HasWebPSignature(source.head)) return ProbeWebP(ReadWebP(*source.file, source.name), source.name);
  MediaFile media(std::move(source.file), source.name);
  return ProbeMedia(media);
}

struct TimedSourceDecoder::Impl {
  FrameConverter converter;
  std::optional<WebPFrames> webp;
  std::optional<MediaFrames> media;
  explicit Impl(FrameScaling scaling) : converter(scaling) {}
};

TimedSourceDecoder::TimedSourceDecoder(const std::filesystem::path& path, FrameScaling scaling)
    : impl_(std::make_unique<Impl>(scaling)) {
  OpenedSource source = OpenSource(path);
  if (HasWebPSignature(source.head)) {
    impl_->webp.emplace(ReadWebP(*source.file, source.name), source.name);
  } else {
    impl_->media.emplace(std::make_unique<MediaFile>(std::move(source.file), source.name));
  }
}

TimedSourceDecoder::~TimedSourceDecoder() = default;

bool TimedSourceDecoder::Next(Raster& raster) {
  if (impl_->webp) {
    const std::uint8_t* canvas = impl_->webp->Next();
    if (canvas == nullptr) return false;
    const int width = impl_->webp->Width();
    impl_->converter.ConvertBgra(canvas, width * 4, width, impl_->webp->Height(), raster);
    return true;
  }
  const AVFrame* frame = impl_->media->Next();
  if (frame == nullptr) return false;
  impl_->converter.Convert(PictureOf(*frame), raster);
  return true;
}

}  // namespace tavrin
