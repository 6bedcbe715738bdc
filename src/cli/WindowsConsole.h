#pragma once
// The Windows edge of tavrin-cli: the command line and the console in UTF-16,
// so names in any script arrive and show whatever the code page. Inside, all
// text is UTF-8 as everywhere else.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

// The arguments after the program name, from the wide command line, as UTF-8.
std::vector<std::string> Utf8CommandLineArguments();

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
