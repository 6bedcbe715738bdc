#pragma once
// The log file in the user's encoding. The log is written as the frames are
// converted, so its encoding is decided once, from every name it will carry,
// before its first line: the system's ANSI code page when every name can be
// written in it (as the original tool wrote it, so old viewers read it); else
// UTF-8 behind a byte order mark, so that no name ever turns into question
// marks. On a system without an ANSI code page (Linux) it is plain UTF-8.
#include <string>
#include <string_view>

#include "common/Text.h"
#include "settings/RunState.h"

namespace tavrin {

class LogEncoding {
 public:
  // For the frames listed in splash; ansi is the system's ANSI code page.
  static LogEncoding ForRun(const TSplash& splash, const Charset& ansi = Charset::SystemAnsi());

  // What the file starts with: the byte order mark, or nothing.
  std::string_view Preamble() const { return withMark_ ? kUtf8ByteOrderMark : std::string_view(); }

  // Log text (UTF-8, as the core writes it) in the file's encoding.
  std::string Encode(std::string_view text) const;

 private:
  LogEncoding(Charset charset, bool withMark) : charset_(std::move(charset)), withMark_(withMark) {}

  Charset charset_;
  bool withMark_;
};

}  // namespace tavrin
