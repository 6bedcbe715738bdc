#pragma once
// The one error every reader of sources raises: a code for programs, shared by
// the still and the timed readers, and a message naming the file for people
// ("<file>: <what is wrong>"). The still readers add their format's own finer
// code (BmpError, PngError derive from it), so a test checks a code, never a
// piece of text.
#include <string>

#include "common/Error.h"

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

}  // namespace tavrin
