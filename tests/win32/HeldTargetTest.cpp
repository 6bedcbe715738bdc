// The atomic write on Windows while a reader holds the previous file open:
// the player reading splash.ani as a conversion replaces it, or another
// program that keeps the file and does not share it for deletion.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstddef>
#include <functional>
#include <string>

#include "OutputTestSupport.h"
#include "TempDir.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/WindowsApi.h"
#include "output/AtomicFile.h"

namespace tavrin {
namespace {

using test::AsBytes;
using test::NamesIn;
using test::ReadFileText;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Whether the folder's file system renames with POSIX semantics (NTFS on
// Windows 10 1709 and later; not FAT, most network shares, or Wine 8).
bool PosixRenamesIn(const std::filesystem::path& folder) {
  constexpr DWORD kSupportsPosixUnlinkRename = 0x400;  // FILE_SUPPORTS_POSIX_UNLINK_RENAME
  const HANDLE handle =
      CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  const bool known = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0;
  CloseHandle(handle);
  return known && (flags & kSupportsPosixUnlinkRename) != 0;
}

// A descriptor of the file opened for reading and shared only for reading
// and writing, as many programs open files.
int OpenUnsharedForDeletion(const std::filesystem::path& path) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
}

std::string ReadText(int fd, std::size_t size) {
  std::string text(size, '\0');
  const long long got = SystemFiles().Read(fd, reinterpret_cast<std::byte*>(text.data()), size);
  text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return text;
}

// The holder has read part of the previous file when the new one is written;
// it reads the rest of the previous bytes afterwards, whatever the write did.
// A holder that shares the file for deletion is no obstacle where renames have
// POSIX semantics; elsewhere, and for a holder that does not share it so, the
// write waits a little for the file, then fails and leaves it as it was.
TEST(AtomicFile, AFileHeldOpenIsReplacedOrKeptWholeAndItsHolderReadsThePreviousBytes) {
  struct Case {
    const char* name;
    std::function<int(const std::filesystem::path&)> open;
    bool sharedForDeletion;
  } cases[] = {
      {"the player's reader", [](const std::filesystem::path& path) { return Files().OpenForReading(path); }, true},
      {"a program not sharing it for deletion", OpenUnsharedForDeletion, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto target = dir.Write("splash.ani", "previous animation");
    const int holder = c.open(target);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(ReadText(holder, 8), "previous");

    if (c.sharedForDeletion && PosixRenamesIn(dir.Path())) {
      EXPECT_NO_THROW(WriteFileAtomically(target, AsBytes("next animation")));
      EXPECT_EQ(ReadFileText(target), "next animation");
    } else {
      EXPECT_THAT(
          [&] { WriteFileAtomically(target, AsBytes("next animation")); },
          ThrowsMessage<FileError>(StrEq("Cannot replace file \"" + target.string() + "\". Permission denied")));
      EXPECT_EQ(ReadFileText(target), "previous animation");
    }
    EXPECT_EQ(ReadText(holder, 64), " animation");
    SystemFiles().Close(holder);
    EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani"));
  }
}

}  // namespace
}  // namespace tavrin
