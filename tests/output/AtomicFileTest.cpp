#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "OutputTestSupport.h"
#include "TempDir.h"
#include "common/Error.h"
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

TEST(AtomicFile, TargetAppearsOnlyAtCommitAndSeekOverwrites) {
  TempDir dir;
  const auto target = dir / "splash.ani";
  AtomicFile file(target);
  file.Write(AsBytes("0000abcd"));
  file.Seek(2);
  EXPECT_EQ(file.Position(), 2u);
  file.Write(AsBytes("xy"));
  EXPECT_EQ(file.Position(), 4u);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(file.TemporaryPath().parent_path(), dir.Path());
  EXPECT_THAT(file.TemporaryPath().filename().string(), ::testing::StartsWith(".splash.ani.tmp-"));

  file.Commit();
  EXPECT_EQ(ReadFileText(target), "00xyabcd");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani"));
}

TEST(AtomicFile, AbandonedFileLeavesThePreviousOneAndNoTemporary) {
  TempDir dir;
  const auto target = dir.Write("splash.log", "previous");
  {
    AtomicFile file(target);
    file.Write(AsBytes("new and longer"));
  }
  EXPECT_EQ(ReadFileText(target), "previous");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.log"));
}

TEST(AtomicFile, WriteFileAtomicallyReplacesTheFile) {
  TempDir dir;
  const auto target = dir.Write("splash.log", std::string(1000, 'x'));
  WriteFileAtomically(target, AsBytes("Frame:0\r\n"));
  EXPECT_EQ(ReadFileText(target), "Frame:0\r\n");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.log"));
}

TEST(AtomicFile, MissingFolderIsACreateErrorNamingTheTarget) {
  TempDir dir;
  const auto target = dir / "missing" / "splash.ani";
  EXPECT_THAT(
      [&] { AtomicFile file(target); },
      ThrowsMessage<FileError>(StrEq("Cannot create file \"" + target.string() + "\". No such file or directory")));
}

TEST(AtomicFile, FailedReplaceRemovesTheTemporary) {
  TempDir dir;
  const auto target = dir / "splash.ani";
  dir.Write("splash.ani/keep.txt", "a folder in the way");
  AtomicFile file(target);
  file.Write(AsBytes("data"));
  EXPECT_THAT([&] { file.Commit(); },
              ThrowsMessage<FileError>(StrEq("Cannot replace file \"" + target.string() + "\". Is a directory")));
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani"));
  EXPECT_EQ(ReadFileText(target / "keep.txt"), "a folder in the way");
}

// A real write failure from the system: the process may not write past 100
// bytes into any file, so the write fails with EFBIG.
TEST(AtomicFile, SystemWriteErrorKeepsThePreviousFile) {
  TempDir dir;
  const auto target = dir.Write("splash.ani", "previous");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  std::string message;
  try {
    AtomicFile file(target);
    file.Write(AsBytes(std::string(200, 'n')));
  } catch (const FileError& e) {
    message = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, "Cannot write file \"" + target.string() + "\". File too large");
  EXPECT_EQ(ReadFileText(target), "previous");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani"));
}

}  // namespace
}  // namespace tavrin
