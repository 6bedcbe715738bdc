#include "console/WindowsConsole.h"

#include <ostream>
#include <streambuf>

#include "common/Text.h"
#include "common/WindowsApi.h"

namespace tavrin {

namespace {

// How much of text ends on a whole UTF-8 sequence: a sequence cut by a flush
// waits for its remaining bytes.
std::size_t CompletePrefix(const std::string& text) {
  auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  std::size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 3 && isContinuation(text[lead - 1])) --lead;
  if (lead == 0) return text.size();
  --lead;  // the byte that starts the last sequence
  const auto first = static_cast<unsigned char>(text[lead]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  return text.size() - lead < length ? lead : text.size();
}

}  // namespace

// Collects the UTF-8 bytes and writes them as UTF-16 at every line end and
// every flush.
class Utf8ConsoleStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(HANDLE console) : console_(console) {}
  ~Buffer() override { WriteComplete(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_.push_back(traits_type::to_char_type(c));
    if (c == '\n') WriteComplete();
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.find('\n') != std::string::npos) WriteComplete();
    return n;
  }

  int sync() override {
    WriteComplete();
    return 0;
  }

 private:
  void WriteComplete() {
    const std::size_t complete = CompletePrefix(pending_);
    const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    DWORD written = 0;
    if (!wide.empty()) ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }

  HANDLE console_;
  std::string pending_;
};

Utf8ConsoleStream::Utf8ConsoleStream(std::ostream& stream, unsigned long standardHandle) : stream_(stream) {
  const HANDLE handle = ::GetStdHandle(standardHandle);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode)) return;
  stream_.flush();
  buffer_ = std::make_unique<Buffer>(handle);
  previous_ = stream_.rdbuf(buffer_.get());
}

bool OutputToParentConsole() {
  // Attached first: a console handle inherited from the parent only works
  // once the program shares that console.
  const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  const HANDLE given = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (given != nullptr && given != INVALID_HANDLE_VALUE && ::GetFileType(given) != FILE_TYPE_UNKNOWN) return true;
  if (!attached) return false;
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
  return console != INVALID_HANDLE_VALUE && ::SetStdHandle(STD_OUTPUT_HANDLE, console) != 0;
}

Utf8ConsoleStream::~Utf8ConsoleStream() {
  if (!buffer_) return;
  stream_.flush();
  stream_.rdbuf(previous_);
}

}  // namespace tavrin
