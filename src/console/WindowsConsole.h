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

// For a program without a console of its own (the window): makes standard
// output the console of the program that started it (a command prompt), or
// keeps it where it was redirected to (a file or a pipe). False when there is
// neither, and text written there would be lost.
bool OutputToParentConsole();

}  // namespace tavrin
