#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iterator>
#include <string>

#include "FaultyFileSystem.h"
#include "OutputTestSupport.h"
#include "TempDir.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/TemporaryName.h"
#include "output/AtomicFile.h"
#include "output/TemporaryRegistry.h"

namespace tavrin {
namespace {

using test::AsBytes;
using test::NamesIn;
using test::ReadFileText;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Whether the system gives this folder unnamed files (not every file system
// does; the named temporary is the fallback there).
bool UnnamedFilesIn(const std::filesystem::path& folder) {
  const int fd = SystemFiles().CreateUnnamed(folder / "probe");
  if (fd < 0) return false;
  SystemFiles().Close(fd);
  return true;
}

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

  file.Commit();
  EXPECT_EQ(ReadFileText(target), "00xyabcd");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani"));
}

// Where the system has unnamed files, the folder shows nothing until the
// commit; elsewhere the temporary is "<name>.tmp-" and six random letters or
// digits, which an abandoned file removes.
TEST(AtomicFile, TheTemporaryIsUnnamedOrNamedAfterTheTarget) {
  TempDir dir;
  const auto target = dir / "splash.ani";
  if (UnnamedFilesIn(dir.Path())) {
    AtomicFile file(target);
    file.Write(AsBytes("data"));
    EXPECT_EQ(file.TemporaryPath(), "");
    EXPECT_THAT(NamesIn(dir.Path()), ElementsAre());
  }
  test::FaultyFileSystem noUnnamedFiles;
  noUnnamedFiles.RefuseUnnamed();
  const ScopedFileSystem scope(noUnnamedFiles);
  {
    AtomicFile file(target);
    file.Write(AsBytes("data"));
    const std::string name = file.TemporaryPath().filename().string();
    EXPECT_THAT(name, MatchesRegex("splash\\.ani\\.tmp-[A-Za-z0-9]{6}"));
    EXPECT_TRUE(IsTemporaryName(name));
    EXPECT_THAT(NamesIn(dir.Path()), ElementsAre(name));
  }
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre());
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

// The bytes go to the disk in pieces of 4 MiB as they are written, from the
// first byte on and from where a seek went, so the flush before the commit
// waits only for the last piece.
TEST(AtomicFile, WrittenBytesAreHandedToTheDiskAsTheyGrow) {
  TempDir dir;
  test::FaultyFileSystem files;
  const ScopedFileSystem scope(files);
  constexpr std::uint64_t kMiB = 1 << 20;
  const std::string mib(kMiB, 'x');
  AtomicFile file(dir / "splash.ani");
  for (int i = 0; i < 9; ++i) file.Write(AsBytes(mib));
  file.Seek(0);
  for (int i = 0; i < 4; ++i) file.Write(AsBytes(mib));
  using Range = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(files.WriteBacks(), (std::vector<Range>{{0, 4 * kMiB}, {4 * kMiB, 4 * kMiB}, {0, 4 * kMiB}}));
  file.Commit();
  EXPECT_EQ(std::filesystem::file_size(dir / "splash.ani"), 9 * kMiB);
}

// Gathered, small writes reach the system in pieces of up to the gather size, in
// order across a seek; a failure of a gathered write comes from the call that
// passes it on, names the target and keeps the previous file.
TEST(AtomicFile, GatheredWritesReachTheSystemInLargePieces) {
  TempDir dir;
  const auto target = dir.Write("splash.ani", "previous");
  constexpr std::size_t kGather = 64 * 1024;
  std::string expected;
  for (int i = 0; expected.size() < 5 * kGather; ++i) expected += std::to_string(i) + ",";
  const auto writeAll = [&](AtomicFile& file) {
    for (std::size_t at = 0; at < expected.size(); at += 1000) file.Write(AsBytes(expected.substr(at, 1000)));
    file.Seek(1);
    file.Write(AsBytes("#"));
  };
  {
    test::FaultyFileSystem files;
    const ScopedFileSystem scope(files);
    AtomicFile file(target, kGather);
    writeAll(file);
    file.Commit();
    const auto writes = std::count_if(files.Operations().begin(), files.Operations().end(),
                                      [](const test::FileOperation& op) { return op.name == "write"; });
    // Five pieces of 65 writes (65,000 bytes, as many as fit), the rest at
    // the seek, the byte after it at the commit.
    EXPECT_EQ(writes, 7);
  }
  expected[1] = '#';
  EXPECT_TRUE(ReadFileText(target) == expected);

  test::FaultyFileSystem files;
  const ScopedFileSystem scope(files);
  files.FailAt(2, ENOSPC);  // the first write, after the create
  AtomicFile file(target, kGather);
  file.Write(AsBytes("gathered"));
  EXPECT_THAT([&] { file.Commit(); }, ThrowsMessage<FileError>(StrEq("Cannot write file \"" + target.string() +
                                                                     "\". No space left on device")));
  EXPECT_TRUE(ReadFileText(target) == expected);
}

// Lasting bytes (streams of a mapped file) that follow each other in memory
// reach the system in one write, in their place among the others.
TEST(AtomicFile, LastingBytesNextToEachOtherAreWrittenTogether) {
  TempDir dir;
  const std::string kept = "0123456789";
  test::FaultyFileSystem files;
  {
    const ScopedFileSystem scope(files);
    AtomicFile file(dir / "splash.ani");
    const auto piece = [&](std::size_t at, std::size_t count) { return AsBytes(kept).subspan(at, count); };
    file.WriteLasting(piece(0, 3));
    file.WriteLasting(piece(3, 4));  // joined: one write of 0123456
    file.Write(AsBytes("-"));
    file.WriteLasting(piece(8, 2));
    file.WriteLasting(piece(2, 1));  // not next to 89: a write of its own
    file.Commit();
  }
  EXPECT_EQ(ReadFileText(dir / "splash.ani"), "0123456-892");
  const auto writes = std::count_if(files.Operations().begin(), files.Operations().end(),
                                    [](const test::FileOperation& op) { return op.name == "write"; });
  EXPECT_EQ(writes, 4);
}

// Every commit flushes a file's bytes to disk after its last write and before
// it takes the target's name: else a power cut could leave the name on a file
// whose bytes never reached the disk. With unnamed temporaries and named ones.
TEST(AtomicFile, EveryCommitFlushesTheBytesBeforeTheRename) {
  TempDir dir;
  const auto ani = dir.Write("splash.ani", "old animation"), log = dir / "splash.log";
  const std::function<void()> commits[] = {
      [&] { WriteFileAtomically(log, AsBytes("log")); },
      [&] {
        AtomicFile first(ani), second(log);
        first.Write(AsBytes("animation"));
        second.Write(AsBytes("log"));
        CommitPair(first, second);
      },
  };
  for (const bool unnamed : {true, false}) {
    for (std::size_t c = 0; c < std::size(commits); ++c) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + " temporaries, commit " + std::to_string(c));
      test::FaultyFileSystem files;
      if (!unnamed) files.RefuseUnnamed();
      {
        const ScopedFileSystem scope(files);
        commits[c]();
      }
      const auto& ops = files.Operations();
      for (const auto& target : {ani, log}) {
        const auto on = [&](const test::FileOperation& op, const char* name) {
          return op.name == name && op.file == target;
        };
        const auto rename = std::find_if(ops.begin(), ops.end(), [&](const auto& op) { return on(op, "rename"); });
        if (rename == ops.end()) continue;  // not a target of this commit
        const auto lastWrite = std::find_if(std::make_reverse_iterator(rename), ops.rend(),
                                            [&](const auto& op) { return on(op, "write"); });
        ASSERT_NE(lastWrite, ops.rend()) << target;
        EXPECT_TRUE(std::any_of(lastWrite.base(), rename, [&](const auto& op) { return on(op, "sync"); })) << target;
      }
    }
  }
}

// Of a pair, the second target cannot be replaced (a folder stands there):
// the first goes back to what it was, or where there was none, the new one is
// removed; only when that fails too (the second fault) is the first new and
// the second previous, and the message says which is which.
TEST(CommitPair, WhenTheSecondCannotReplaceItsTargetTheFirstIsPutBack) {
  for (const bool previous : {true, false}) {
    for (const bool putBackFails : {false, true}) {
      SCOPED_TRACE(std::string(previous ? "a previous" : "no previous") + " first target, putting back " +
                   (putBackFails ? "fails" : "works"));
      TempDir dir;
      const auto ani = dir / "splash.ani", log = dir / "splash.log";
      if (previous) dir.Write("splash.ani", "old animation");
      dir.Write("splash.log/keep.txt", "a folder in the way");
      const auto commit = [&](test::FaultyFileSystem& files) {
        const ScopedFileSystem scope(files);
        AtomicFile first(ani), second(log);
        first.Write(AsBytes("new animation"));
        second.Write(AsBytes("new log"));
        CommitPair(first, second);
      };
      // The operation that puts the first back: the last on it.
      test::FaultyFileSystem counting;
      EXPECT_THROW(commit(counting), FileError);
      const auto& ops = counting.Operations();
      const auto putBack =
          std::find_if(ops.rbegin(), ops.rend(), [&](const test::FileOperation& op) { return op.file == ani; });
      EXPECT_EQ(putBack->name, previous ? "rename" : "remove");
      const std::string logFailure = "Cannot replace file \"" + log.string() + "\". Is a directory";
      if (!putBackFails) {
        if (previous) {
          EXPECT_EQ(ReadFileText(ani), "old animation");
        }
      } else {
        test::FaultyFileSystem files;
        files.FailAt(static_cast<int>(ops.rend() - putBack));
        EXPECT_THAT([&] { commit(files); },
                    ThrowsMessage<PartlyReplacedError>(
                        StrEq(logFailure + ". The new \"" + ani.string() +
                              "\" is in place, and the previous one could not be put back (Cannot " +
                              (previous ? "replace" : "remove") + " file \"" + ani.string() +
                              "\". Input/output error); \"" + log.string() + "\" is still the previous one.")));
        EXPECT_EQ(ReadFileText(ani), "new animation");
      }
      EXPECT_EQ(ReadFileText(log / "keep.txt"), "a folder in the way");
      std::vector<std::string> names{"splash.log"};
      if (previous || putBackFails) names.insert(names.begin(), "splash.ani");
      EXPECT_EQ(NamesIn(dir.Path()), names);
    }
  }
}

// The file a commit replaced stays under a temporary name, with its bytes,
// until the caller removes it (after reporting the commit), with a hard link
// and with a copy where none can be made; the new pair is in place already.
TEST(CommitPair, ThePreviousFileGoesOnlyWhenTheCallerRemovesIt) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard link" : "copy");
    TempDir dir;
    dir.Write("splash.ani", "old animation");
    test::FaultyFileSystem files;
    if (!links) files.RefuseHardLinks();
    const ScopedFileSystem scope(files);
    ReplacedFile replaced;
    {
      AtomicFile first(dir / "splash.ani"), second(dir / "splash.log");
      first.Write(AsBytes("new animation"));
      second.Write(AsBytes("new log"));
      replaced = CommitPair(first, second);
    }
    EXPECT_EQ(ReadFileText(dir / "splash.ani"), "new animation");
    EXPECT_EQ(ReadFileText(dir / "splash.log"), "new log");
    const std::vector<std::string> names = NamesIn(dir.Path());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_THAT(names[1], MatchesRegex("splash\\.ani\\.tmp-[A-Za-z0-9]{6}"));
    EXPECT_EQ(ReadFileText(dir / names[1]), "old animation");
    replaced.Remove();
    EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani", "splash.log"));
  }
}

// Where no hard link can be made, the previous file is kept as a copy made in
// pieces (of 1 MiB): one of several pieces comes back byte for byte.
TEST(CommitPair, APreviousFileCopiedInPiecesComesBackWhole) {
  TempDir dir;
  std::string previous;
  for (int i = 0; previous.size() < (std::size_t{3} << 20) + 5; ++i) previous += std::to_string(i) + ",";
  dir.Write("splash.ani", previous);
  dir.Write("splash.log/keep.txt", "a folder in the way");
  test::FaultyFileSystem files;
  files.RefuseHardLinks();
  {
    const ScopedFileSystem scope(files);
    AtomicFile first(dir / "splash.ani"), second(dir / "splash.log");
    first.Write(AsBytes("new animation"));
    second.Write(AsBytes("new log"));
    EXPECT_THROW(CommitPair(first, second), FileError);
  }
  EXPECT_TRUE(ReadFileText(dir / "splash.ani") == previous);
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("splash.ani", "splash.log"));
}

// What a process that dies with its outputs half written leaves behind, run
// in a child process: nothing, for a kill as for the handled signals.
class Interruption : public testing::Test {
 protected:
  // Writes splash.ani's temporary, then lets act() end the process.
  template <typename Act>
  static void WriteThen(const std::filesystem::path& target, Act act) {
    AtomicFile file(target);
    file.Write(AsBytes("half written"));
    act();
  }
  TempDir dir;
};

TEST_F(Interruption, AKillLeavesNoUnnamedTemporary) {
  if (!UnnamedFilesIn(dir.Path())) GTEST_SKIP() << "no unnamed files in " << dir.Path();
  EXPECT_EXIT(WriteThen(dir / "splash.ani", [] { std::raise(SIGKILL); }), testing::KilledBySignal(SIGKILL), "");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre());
}

TEST_F(Interruption, HandledSignalsRemoveNamedTemporariesAndExitWith128PlusTheirNumber) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    const auto act = [&] {
      test::FaultyFileSystem noUnnamedFiles;
      noUnnamedFiles.RefuseUnnamed();
      const ScopedFileSystem scope(noUnnamedFiles);
      RemoveTemporariesOnSignals();
      WriteThen(dir / "splash.ani", [&] { std::raise(signalNumber); });
    };
    EXPECT_EXIT(act(), testing::ExitedWithCode(128 + signalNumber), "");
    EXPECT_THAT(NamesIn(dir.Path()), ElementsAre());
  }
}

// A signal while a pair replaces its targets waits for the end of it.
TEST_F(Interruption, ASignalWaitsWhileTargetsAreReplaced) {
  const auto act = [&] {
    RemoveTemporariesOnSignals();
    {
      const SignalsHeldBack held;
      std::raise(SIGTERM);
      dir.Write("went on", "");
    }
    dir.Write("too far", "");
  };
  EXPECT_EXIT(act(), testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("went on"));
}

}  // namespace
}  // namespace tavrin
