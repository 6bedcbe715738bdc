#pragma once
// FFmpeg's side of a source's file: how FFmpeg is set up once (its log
// silenced, its allocations bounded), the reader it reads a file through
// (our file layer, never its own), what it may open (nothing else), and its
// error codes turned into our errors. Only the FFmpeg readers (MediaFile.h,
// MediaFrames.h) include it.
extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "common/FileIO.h"

namespace tavrin {

// FFmpeg speaks only through our errors: its log would otherwise reach the
// terminal and the window's console with every damaged file. No allocation
// of its own may exceed the bound every reader shares, whatever a header
// claims. The network is never initialised.
void SetUpFFmpeg();

// FFmpeg's text for an error code.
std::string Reason(int code);

// Throws SourceError for FFmpeg's error code: Cancelled, TooLarge (what
// av_max_alloc refused) or Corrupt with FFmpeg's reason.
[[noreturn]] void ThrowCorrupt(const std::string& name, int code);

// FFmpeg's interrupt callback, which its demuxers call in long loops:
// cancelled is the run's const std::atomic<bool>*, or null.
int InterruptCallback(void* cancelled);

// Reads through our file layer, so FFmpeg sees a file exactly as every
// other reader of the system does: folders and FIFOs were refused on
// opening, and names are the system's own (wide on Windows). The head the
// file's kind was told from is served from memory, not read again. A read
// after the run was cancelled ends the file's reading at once.
class FileIo {
 public:
  FileIo(InputFile& file, std::span<const std::byte> head, const std::atomic<bool>* cancelled);
  ~FileIo();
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
  static int Read(void* opaque, std::uint8_t* out, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  InputFile& file_;
  std::span<const std::byte> head_;
  const std::atomic<bool>* cancelled_;
  std::uint64_t at_ = 0;
  AVIOContext* context_ = nullptr;
  std::exception_ptr error_;
  bool interrupted_ = false;
};

// Playlists and references (HLS, concat, DASH, a movie's data reference ...)
// would have FFmpeg open other files or network addresses the file names; a
// source is its own file and nothing else, so every such open is refused and
// noted (FilesFFmpegAskedFor). The listed demuxers make no nested context;
// one that did would inherit the whitelists of OpenOptions, which allow no
// protocol at all.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**);

// What FFmpeg may do with the file: read it with the one demuxer chosen, one
// of the table's, and open nothing else through any protocol.
struct OpenOptions {
  AVDictionary* dictionary = nullptr;
  OpenOptions();
  ~OpenOptions();
  OpenOptions(const OpenOptions&) = delete;
  OpenOptions& operator=(const OpenOptions&) = delete;
};

}  // namespace tavrin
