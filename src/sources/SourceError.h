#pragma once
// The one error every reader of sources raises: a code for programs, shared by
// the still and the timed readers, and a message naming the file for people
// ("<file>: <what is wrong>"). The still readers add their format's own finer
// code (BmpError, PngError derive from it, through ReaderError), so a test
// checks a code, never a piece of text.
#include <cstddef>
#include <string>

#include "common/Error.h"
#include "common/Translate.h"

namespace tavrin {

enum class SourceErrorCode {
  NotASource,        // no format this build reads recognises the content
  Truncated,         // the file ends before what its headers promise
  Corrupt,           // the structure or the coded data is damaged
  TooLarge,          // a size beyond what any frame could sensibly have
  Unsupported,       // a valid file using something this build cannot decode (a codec, a compression)
  NoVideo,           // a container with no video stream
  NoFrames,          // a video stream without a single frame
  FrameUndecodable,  // one frame cannot be decoded (the message names it)
  Cancelled,         // the run was cancelled while the file was read
};

class SourceError : public Error {
 public:
  // Message: "<name>: <what>".
  SourceError(SourceErrorCode code, const std::string& name, const std::string& what)
      : Error(name + ": " + what), code_(code) {}
  // For a message in another shape, which still starts with the name
  // ("clip.avi uses the codec 'QZX9', which this build cannot decode").
  struct WholeMessage {};
  SourceError(SourceErrorCode code, const std::string& message, WholeMessage) : Error(message), code_(code) {}
  SourceErrorCode code() const { return code_; }

 private:
  SourceErrorCode code_;
};

// A still reader's errors are one table: each of its own codes with the code
// every reader shares and its text. A reader declares its codes (an enum
// counted from 0), writes its table in their order, checks it with
// ListsEveryCode and gives it out through ErrorRowOf(Code); its error is
// then ReaderError<Code>.
template <typename Code>
struct ReaderErrorRow {
  Code code;
  SourceErrorCode shared;
  const char* text;        // in English, marked with TrNoop; shown in the user's language
  bool translated = true;  // false: words that stay as they are in every language
};

// Whether table holds one row per code, in the enum's order, up to last.
template <typename Code, std::size_t N>
constexpr bool ListsEveryCode(const ReaderErrorRow<Code> (&table)[N], Code last) {
  if (N != static_cast<std::size_t>(last) + 1) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].code != static_cast<Code>(i)) return false;
  }
  return true;
}

// The text for a reader's code, without the file name, in English: what()
// carries it in the user's language.
template <typename Code>
auto Describe(Code code) -> decltype(ErrorRowOf(code).text) {
  return ErrorRowOf(code).text;
}

// A still reader's error: a SourceError with the shared code of its table's
// row and the row's text, carrying the reader's own code too.
template <typename Code>
class ReaderError : public SourceError {
 public:
  // Message: "<name>: <Describe(code)>".
  ReaderError(Code code, const std::string& name) : SourceError(Shared(code), name, Text(code)), code_(code) {}
  Code readerCode() const { return code_; }

 private:
  static SourceErrorCode Shared(Code code) { return ErrorRowOf(code).shared; }
  static std::string Text(Code code) {
    const ReaderErrorRow<Code>& row = ErrorRowOf(code);
    return row.translated ? Tr(row.text) : row.text;
  }

  Code code_;
};

}  // namespace tavrin
