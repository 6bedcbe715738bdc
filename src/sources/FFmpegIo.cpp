/*
 * Lets FFmpeg read one already opened file through callbacks, and turns its error codes into
 * SourceError. Read and Seek share the position at_. A failed read is parked in the FileIo while
 * FFmpeg gets a bare code, so the caller has to ask RethrowReadError and Interrupted for the real
 * cause. Opens that FFmpeg asks for itself are refused and noted in one process-wide list under a
 * mutex.
 */
#include "sources/FFmpegIo.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/Translate.h"
#include "sources/SourceFormats.h"
#include "sources/TimedSource.h"
#include "sources/TimedSourceLimits.h"

namespace tavrin {

void SetUpFFmpeg() {
  static std::once_flag once;
  // Threads that arrive together wait here until both settings are in force.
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

void ThrowCorrupt(const std::string& name, int code) {
  // Read returns this code once the cancel flag is set, so it must not be reported as damage.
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

namespace {

bool IsCancelled(const std::atomic<bool>* cancelled) { return cancelled != nullptr && cancelled->load(); }

// The files FFmpeg asked to open, for FilesFFmpegAskedFor.
struct AskedFor {
  std::mutex mutex;
  std::vector<std::string> urls;
};
AskedFor& FilesAskedFor() {
  static AskedFor asked;
  return asked;
}

}  // namespace

int InterruptCallback(void* cancelled) { return IsCancelled(static_cast<const std::atomic<bool>*>(cancelled)) ? 1 : 0; }

FileIo::FileIo(InputFile& file, std::span<const std::byte> head, const std::atomic<bool>* cancelled)
    : file_(file), head_(head), cancelled_(cancelled) {
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) throw std::bad_alloc();
  // Read and Seek get this object back as opaque, so it must stay at one address; the null is the
  // write callback.
  context_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &Read, nullptr, &Seek);
  if (context_ == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
}

FileIo::~FileIo() {
  // The buffer is freed through the context, since FFmpeg may have replaced the one allocated in
  // the constructor, and avio_context_free leaves it alone.
  if (context_ != nullptr) av_freep(&context_->buffer);
  avio_context_free(&context_);
}

int FileIo::Read(void* opaque, std::uint8_t* out, int size) {
  auto& self = *static_cast<FileIo*>(opaque);
  if (IsCancelled(self.cancelled_)) {
    self.interrupted_ = true;
    return AVERROR_EXIT;
  }
  const std::uint64_t total = self.file_.Size();
  // Seek accepts positions past the end; stopping here also keeps total - at_ from wrapping round.
  if (self.at_ >= total) return AVERROR_EOF;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(total - self.at_, std::uint64_t(size)));
  // The head serves a read only when it holds all of it: with a head of 4096 bytes, 200 bytes at
  // 4000 come wholly from the file.
  if (self.at_ + count <= self.head_.size()) {
    std::memcpy(out, self.head_.data() + self.at_, count);
    self.at_ += count;
    return static_cast<int>(count);
  }
  try {
    self.file_.ReadAt(self.at_, std::as_writable_bytes(std::span(out, count)));
  } catch (...) {
    // An exception must not unwind through FFmpeg's C frames, so it is kept for RethrowReadError.
    self.error_ = std::current_exception();
    return AVERROR(EIO);
  }
  self.at_ += count;
  return static_cast<int>(count);
}

std::int64_t FileIo::Seek(void* opaque, std::int64_t offset, int whence) {
  auto& self = *static_cast<FileIo*>(opaque);
  const auto total = static_cast<std::int64_t>(self.file_.Size());
  std::int64_t target = 0;
  // AVSEEK_FORCE is a flag that may be combined with whence; AVSEEK_SIZE asks for the length and
  // leaves at_ unmoved.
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

int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
  AskedFor& asked = FilesAskedFor();
  const std::lock_guard lock(asked.mutex);
  // A std::string cannot be built from a null pointer, so a null url is noted as empty text.
  asked.urls.emplace_back(url != nullptr ? url : "");
  return AVERROR(EPERM);
}

std::vector<std::string> FilesFFmpegAskedFor() {
  AskedFor& asked = FilesAskedFor();
  const std::lock_guard lock(asked.mutex);
  // The copy is made before the lock is released.
  return asked.urls;
}

OpenOptions::OpenOptions() {
  // With flags 0 the dictionary duplicates key and value, so neither has to outlive the call.
  av_dict_set(&dictionary, "format_whitelist", FFmpegDemuxers().c_str(), 0);
  av_dict_set(&dictionary, "protocol_whitelist", "", 0);
  av_dict_set(&dictionary, "protocol_blacklist", "ALL", 0);
}

OpenOptions::~OpenOptions() { av_dict_free(&dictionary); }

}  // namespace tavrin
