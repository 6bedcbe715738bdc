#pragma once
// The Windows console for the programs that write to one: the console in
// UTF-16, so names in any script show whatever the code page (the command line
// arrives the same way: common/WindowsCommandLine.h). Inside, all text is
// UTF-8 as everywhere else. Windows only.
#include <iosfwd>
#include <memory>

namespace tavrin {

// While it lives, a stream that goes to a console window writes there through
// the wide console call; a stream redirected to a file or pipe gets the UTF-8
// bytes unchanged.
class Utf8ConsoleStream {
 public:
  explicit Utf8ConsoleStream(std::ostream& stream, unsigned long standardHandle);
  ~Utf8ConsoleStream();
  Utf8ConsoleStream(const Utf8ConsoleStream&) = delete;
  Utf8ConsoleStream& operator=(const Utf8ConsoleStream&) = delete;

 private:
  class Buffer;
  std::ostream& stream_;
  std::unique_ptr<Buffer> buffer_;
  std::streambuf* previous_ = nullptr;
};

}  // namespace tavrin
