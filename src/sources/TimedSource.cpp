#include "sources/TimedSource.h"

extern "C" {
#if TAVRIN_VIDEO
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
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
#include "common/Translate.h"
#include "sources/ApngTiming.h"
#include "sources/FrameConverter.h"
#include "sources/FrameTimes.h"
#include "sources/SourceFormats.h"
#include "sources/StillFrame.h"
#include "sources/TimedSourceLimits.h"
#include "sources/WebPAnimation.h"

namespace tavrin {

void CheckTimedSourceSize(int width, int height, const std::string& name) {
  if (width <= 0 || height <= 0) {
    throw SourceError(SourceErrorCode::Corrupt, name, Tr("the frames' size is missing or invalid"));
  }
  if (width > kMaxTimedSourceSide || height > kMaxTimedSourceSide ||
      std::uint64_t(width) * std::uint64_t(height) > kMaxTimedSourcePixels) {
    throw SourceError(SourceErrorCode::TooLarge, name,
                      FormatText(Tr("the frames' size %1x%2 is too large (at most %3 pixels a side and %4 pixels a "
                                    "frame)"),
                                 width, height, kMaxTimedSourceSide, kMaxTimedSourcePixels));
  }
}

void ThrowFrameError(const std::string& name, std::int64_t index, const std::string& what) {
  throw SourceError(SourceErrorCode::FrameUndecodable, name, FormatText(Tr("frame %1: %2"), index, what));
}

namespace {

// Without video (TAVRIN_VIDEO off) FFmpeg's containers and codecs are not
// linked: the table has no rows for them, and WebP is the one timed source.
#if TAVRIN_VIDEO
// FFmpeg speaks only through our errors: its log would otherwise reach the
// terminal and the window's console with every damaged file. No allocation
// of its own may exceed the bound every reader shares, whatever a header
// claims. The network is never initialised.
void SetUpFFmpeg() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
    av_max_alloc(kMaxLibraryAllocation);
  });
}

std::string Reason(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

[[noreturn]] void ThrowCorrupt(const std::string& name, int code) {
  if (code == AVERROR_EXIT) throw SourceError(SourceErrorCode::Cancelled, name, Tr("reading was cancelled"));
  // What av_max_alloc refused: a header or a chunk claiming more than any frame takes.
  if (code == AVERROR(ENOMEM)) {
    throw SourceError(SourceErrorCode::TooLarge, name,
                      FormatText(Tr("the file claims more memory than any frame takes (over %1 MiB at once)"),
                                 kMaxLibraryAllocation >> 20));
  }
  throw SourceError(SourceErrorCode::Corrupt, name,
                    FormatText(Tr("the file is truncated or corrupt (%1)"), Reason(code)));
}
#endif

bool StartsWith(std::span<const std::byte> head, const char* text) {
  const std::size_t length = std::strlen(text);
  return head.size() >= length && std::memcmp(head.data(), text, length) == 0;
}

#if TAVRIN_VIDEO
bool IsCancelled(const std::atomic<bool>* cancelled) { return cancelled != nullptr && cancelled->load(); }

// FFmpeg's interrupt callback, which its demuxers call in long loops.
int InterruptCallback(void* cancelled) { return IsCancelled(static_cast<const std::atomic<bool>*>(cancelled)) ? 1 : 0; }

// Reads through our file layer, so FFmpeg sees a file exactly as every
// other reader of the system does: folders and FIFOs were refused on
// opening, and names are the system's own (wide on Windows). The head the
// file's kind was told from is served from memory, not read again. A read
// after the run was cancelled ends the file's reading at once.
class FileIo {
 public:
  FileIo(InputFile& file, std::span<const std::byte> head, const std::atomic<bool>* cancelled)
      : file_(file), head_(head), cancelled_(cancelled) {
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
  // Whether a read was refused because the run was cancelled: FFmpeg's
  // demuxers report that as whatever a short read means to them.
  bool Interrupted() const { return interrupted_; }

 private:
  static int Read(void* opaque, std::uint8_t* out, int size) {
    auto& self = *static_cast<FileIo*>(opaque);
    if (IsCancelled(self.cancelled_)) {
      self.interrupted_ = true;
      return AVERROR_EXIT;
    }
    const std::uint64_t total = self.file_.Size();
    if (self.at_ >= total) return AVERROR_EOF;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(total - self.at_, std::uint64_t(size)));
    if (self.at_ + count <= self.head_.size()) {
      std::memcpy(out, self.head_.data() + self.at_, count);
      self.at_ += count;
      return static_cast<int>(count);
    }
    try {
      self.file_.ReadAt(self.at_, std::as_writable_bytes(std::span(out, count)));
    } catch (...) {
      self.error_ = std::current_exception();
      return AVERROR(EIO);
    }
    self.at_ += count;
    return static_cast<int>(count);
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto& self = *static_cast<FileIo*>(opaque);
    const auto total = static_cast<std::int64_t>(self.file_.Size());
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

  InputFile& file_;
  std::span<const std::byte> head_;
  const std::atomic<bool>* cancelled_;
  std::uint64_t at_ = 0;
  AVIOContext* context_ = nullptr;
  std::exception_ptr error_;
  bool interrupted_ = false;
};

// The files FFmpeg asked to open, for FilesFFmpegAskedFor.
struct AskedFor {
  std::mutex mutex;
  std::vector<std::string> urls;
};
AskedFor& FilesAskedFor() {
  static AskedFor asked;
  return asked;
}

// Playlists and references (HLS, concat, DASH, a movie's data reference ...)
// would have FFmpeg open other files or network addresses the file names; a
// source is its own file and nothing else, so every such open is refused and
// noted. The listed demuxers make no nested context; one that did would
// inherit the whitelists below, which allow no protocol at all.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
  AskedFor& asked = FilesAskedFor();
  const std::lock_guard lock(asked.mutex);
  asked.urls.emplace_back(url != nullptr ? url : "");
  return AVERROR(EPERM);
}

// What FFmpeg may do with the file: read it with the one demuxer chosen, one
// of the table's, and open nothing else through any protocol.
struct OpenOptions {
  AVDictionary* dictionary = nullptr;
  OpenOptions() {
    av_dict_set(&dictionary, "format_whitelist", FFmpegDemuxers().c_str(), 0);
    av_dict_set(&dictionary, "protocol_whitelist", "", 0);
    av_dict_set(&dictionary, "protocol_blacklist", "ALL", 0);
  }
  ~OpenOptions() { av_dict_free(&dictionary); }
  OpenOptions(const OpenOptions&) = delete;
  OpenOptions& operator=(const OpenOptions&) = delete;
};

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
  // demuxer: the table's choice, the only one tried.
  MediaFile(InputFile& file, std::span<const std::byte> head, const std::string& name, const char* demuxer,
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
      throw SourceError(SourceErrorCode::Unsupported,
                        FormatText(Tr("%1 uses the codec '%2', which this build cannot decode"), name_,
                                   CodecName(*stream_->codecpar)),
                        SourceError::WholeMessage{});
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
    ThrowCorrupt(name_, io_.Interrupted() ? AVERROR_EXIT : code);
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

// A source opened: its name for messages, the file, its first bytes and
// the kind they tell.
struct OpenedSource {
  std::string name;
  std::unique_ptr<InputFile> file;
  std::vector<std::byte> head;
  const SourceFormat* format = nullptr;
};

OpenedSource OpenSource(const std::filesystem::path& path) {
  OpenedSource source{PathUtf8(path), std::make_unique<InputFile>(path), {}};
  source.head = ReadHead(*source.file, kFrameHeadBytes);
  source.format = &ClassifySource(source.head, source.name);
  return source;
}

// Refuses a still image, and a file shorter than its outer structure says.
void CheckTimedFile(InputFile& file, std::span<const std::byte> head, const std::string& name,
                    const SourceFormat& format) {
  if (!format.timed) {
    throw SourceError(SourceErrorCode::NotASource, name,
                      FormatText(Tr("the file is a still image (%1), not a video or an animation"), format.name));
  }
  const auto declared = DeclaredLength(head);
  if (declared && *declared > file.Size()) {
    throw SourceError(SourceErrorCode::Truncated, name,
                      FormatText(Tr("the file is truncated (%1 of the %2 bytes it declares)"), file.Size(), *declared));
  }
}

std::vector<std::byte> ReadWebP(InputFile& file, const std::string& name) {
  if (file.Size() > kMaxWebPFileBytes) {
    throw InputFileError(FileTooLargeMessage(name, kMaxWebPFileBytes));
  }
  return ReadHead(file, static_cast<std::size_t>(file.Size()));
}

#if TAVRIN_VIDEO
// Decodes a FFmpeg-read source's frames in presentation order.
class MediaFrames {
 public:
  // threads: the decoder's threads, 0 for one a processor.
  MediaFrames(std::unique_ptr<MediaFile> media, int threads)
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
  }

  // The next frame in presentation order, or nullptr after the last.
  const AVFrame* Next() {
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

 private:
  const AVFrame* Delivered() {
    if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
      Fail(delivered_, Tr("the picture is damaged"));
    }
    ++delivered_;
    return frame_.get();
  }

  void Feed() {
    if (draining_) Fail(delivered_, Tr("the decoder stopped"));
    if (!media_->ReadVideoPacket(packet_.get())) {
      draining_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      return;
    }
    // A packet flagged for discard gives no picture.
    if ((packet_->flags & AV_PKT_FLAG_DISCARD) == 0) ++packets_;
    const int result = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (result < 0 && result != AVERROR(EAGAIN)) Fail(delivered_, Reason(result));
  }

  [[noreturn]] void Fail(std::int64_t frame, const std::string& reason) const {
    ThrowFrameError(media_->Name(), frame, FormatText(Tr("cannot be decoded (%1)"), reason));
  }

  std::unique_ptr<MediaFile> media_;
  Packet packet_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
  std::int64_t packets_ = 0;
  std::int64_t delivered_ = 0;
  bool draining_ = false;
};
#endif

}  // namespace

TimedSourceInfo ProbeTimedSource(InputFile& file, std::span<const std::byte> head, const std::string& name,
                                 const SourceFormat& format) {
  CheckTimedFile(file, head, name, format);
  if (format.reader == TimedReader::WebP) return ProbeWebP(ReadWebP(file, name), name);
#if TAVRIN_VIDEO
  MediaFile media(file, head, name, format.demuxer, nullptr);
  return ProbeMedia(media);
#else
  throw std::logic_error("an FFmpeg row in a build without video");
#endif
}

TimedSourceInfo ProbeTimedSource(const std::filesystem::path& path) {
  OpenedSource source = OpenSource(path);
  return ProbeTimedSource(*source.file, source.head, source.name, *source.format);
}

std::vector<std::string> FilesFFmpegAskedFor() {
#if TAVRIN_VIDEO
  AskedFor& asked = FilesAskedFor();
  const std::lock_guard lock(asked.mutex);
  return asked.urls;
#else
  return {};
#endif
}

struct TimedSourceDecoder::Impl {
  FrameConverter converter;
  OpenedSource source;  // read by the decoder below
  std::optional<WebPFrames> webp;
#if TAVRIN_VIDEO
  std::optional<MediaFrames> media;
#endif
  Impl(FrameScaling scaling, OpenedSource opened) : converter(scaling), source(std::move(opened)) {}
};

TimedSourceDecoder::TimedSourceDecoder(const std::filesystem::path& path, FrameScaling scaling,
                                       const std::atomic<bool>* cancelled, int threads)
    : impl_(std::make_unique<Impl>(scaling, OpenSource(path))) {
  OpenedSource& source = impl_->source;
  CheckTimedFile(*source.file, source.head, source.name, *source.format);
  if (source.format->reader == TimedReader::WebP) {
    impl_->webp.emplace(ReadWebP(*source.file, source.name), source.name);
  } else {
#if TAVRIN_VIDEO
    impl_->media.emplace(
        std::make_unique<MediaFile>(*source.file, source.head, source.name, source.format->demuxer, cancelled),
        threads);
#else
    (void)cancelled;
    (void)threads;
    throw std::logic_error("an FFmpeg row in a build without video");
#endif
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
#if TAVRIN_VIDEO
  const AVFrame* frame = impl_->media->Next();
  if (frame == nullptr) return false;
  impl_->converter.Convert(PictureOf(*frame), raster);
  return true;
#else
  return false;
#endif
}

}  // namespace tavrin
