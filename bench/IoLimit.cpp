// tavrin-io-limit: the least a conversion's input and output can cost on this
// machine, as a yardstick for the end-to-end benchmark. It reads every file
// named on the command line whole into one page-aligned buffer (reused, as a
// worker reuses its own), then writes OUTPUT_BYTES bytes to a new file beside
// OUTPUT (handed to the disk every 4 MiB as they are written), flushes it to
// disk, renames it to OUTPUT and flushes the folder: what a conversion must do
// whatever it computes.
//
//   tavrin-io-limit OUTPUT OUTPUT_BYTES FRAME...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPiece = std::size_t{4} << 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "tavrin-io-limit: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

struct AlignedBuffer {
  std::byte* data = nullptr;
  std::size_t capacity = 0;
  ~AlignedBuffer() { Release(); }
  void Release() {
    if (data != nullptr) ::operator delete (data, std::align_val_t{kPage});
    data = nullptr;
  }
  void Reserve(std::size_t bytes) {
    if (bytes <= capacity) return;
    Release();
    data = static_cast<std::byte*>(::operator new (bytes, std::align_val_t{kPage}));
    capacity = bytes;
  }
};

void ReadWhole(const char* path, AlignedBuffer& buffer) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail(path);
  const auto size = static_cast<std::size_t>(st.st_size);
  buffer.Reserve(size);
  for (std::size_t got = 0; got < size;) {
    const ssize_t now = ::read(fd, buffer.data + got, size - got);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) Fail(path);
    got += static_cast<std::size_t>(now);
  }
  ::close(fd);
}

void WriteAndSync(const std::string& output, std::size_t bytes) {
  AlignedBuffer piece;
  piece.Reserve(kPiece);
  std::memset(piece.data, 0x5A, kPiece);
  const std::string part = output + ".limit-part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(part);
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t now = std::min(kPiece, bytes - done);
    const ssize_t written = ::write(fd, piece.data, now);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) Fail(part);
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, static_cast<off_t>(done), written, SYNC_FILE_RANGE_WRITE);
#endif
    done += static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) Fail(part);
  ::close(fd);
  if (::rename(part.c_str(), output.c_str()) != 0) Fail(output);
  const std::string folder = output.find('/') == std::string::npos ? "." : output.substr(0, output.rfind('/'));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tavrin-io-limit OUTPUT OUTPUT_BYTES FRAME...\n");
    return 2;
  }
  AlignedBuffer frame;
  for (int i = 3; i < argc; ++i) ReadWhole(argv[i], frame);
  WriteAndSync(argv[1], static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)));
  return 0;
}
