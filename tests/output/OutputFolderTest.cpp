#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "FaultyFileSystem.h"
#include "OutputTestSupport.h"
#include "TempDir.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "output/OutputFolder.h"

namespace tavrin {
namespace {

using test::NamesIn;
using test::TempDir;
using ::testing::ElementsAreArray;

const std::vector<std::filesystem::path> kOutputs = {"splash.ani", "run.log"};

// A file of each kind a sweep meets, and whether it goes.
struct Entry {
  const char* name;
  bool swept;
};
constexpr Entry kEntries[] = {
    {"splash.ani.tmp-Ab12Cd", true},
    {"run.log.tmp-x9Y8z7", true},
    {"splash.ani", false},
    {"run.log", false},
    {"splash.ani.tmp-Ab12C", false},    // five random characters
    {"splash.ani.tmp-Ab12Cd7", false},  // seven
    {"splash.ani.tmp-Ab_2Cd", false},   // not a letter or digit
    {"splash.ani.tmp-Ab12Cd.bak", false},
    {"Splash.ani.tmp-Ab12Cd", false},  // another spelling of the output
    {"other.ani.tmp-Ab12Cd", false},   // not this run's output
    {"splash.log.tmp-Ab12Cd", false},  // this run's log is run.log
    {"frame0.bmp", false},
};

std::vector<std::string> NamesKept() {
  std::vector<std::string> kept;
  for (const Entry& e : kEntries) {
    if (!e.swept) kept.push_back(e.name);
  }
  return kept;
}

TEST(OutputFolder, SweepsOnlyRegularFilesNamedAsTheOutputsTemporaries) {
  TempDir dir;
  for (const Entry& e : kEntries) dir.Write(e.name, "x");
  // A folder and a link of the temporaries' form stay, and so does what the
  // link points to.
  std::filesystem::create_directory(dir / "splash.ani.tmp-F0lder");
  std::filesystem::create_symlink(dir / "frame0.bmp", dir / "run.log.tmp-L1nk00");

  EXPECT_EQ(SweepLeftoverTemporaries(dir.Path(), kOutputs), 2);

  std::vector<std::string> kept = NamesKept();
  kept.push_back("run.log.tmp-L1nk00");
  kept.push_back("splash.ani.tmp-F0lder");
  std::sort(kept.begin(), kept.end());
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAreArray(kept));
  EXPECT_EQ(test::ReadFileText(dir / "frame0.bmp"), "x");
}

// A run that finds no other run holding the folder sweeps it as it claims it;
// while any run holds it, the temporaries there may be that run's and stay.
TEST(OutputFolder, AClaimSweepsOnlyWhenNoOtherRunHoldsTheFolder) {
  TempDir dir;
  const auto leftover = dir.Write("splash.ani.tmp-Dead00", "killed run");
  OutputFolderClaim first(dir.Path(), kOutputs);
  EXPECT_FALSE(std::filesystem::exists(leftover));

  const auto live = dir.Write("splash.ani.tmp-Live00", "the first run's");
  {
    OutputFolderClaim second(dir.Path(), kOutputs);
    EXPECT_TRUE(std::filesystem::exists(live));
  }
  EXPECT_TRUE(std::filesystem::exists(live));

  first.Release();
  OutputFolderClaim third(dir.Path(), kOutputs);
  EXPECT_FALSE(std::filesystem::exists(live));
}

#ifndef _WIN32
// Whether some open file description holds the folder's lock, as another run
// would find it.
bool HeldShared(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool exclusiveRefused = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const bool sharedGranted = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return exclusiveRefused && sharedGranted;
}

// Turning the sweep's exclusive lock shared is not one step: another run may
// take it in between. The claim then waits for the lock shared and holds it.
TEST(OutputFolder, AClaimWhoseLockIsTakenAwayWhileTurningSharedTakesItAgain) {
  TempDir dir;
  test::FaultyFileSystem recorder;
  {
    const ScopedFileSystem inUse(recorder);
    OutputFolderClaim claim(dir.Path(), kOutputs);
  }
  std::vector<int> locks;
  for (std::size_t k = 0; k < recorder.Operations().size(); ++k) {
    if (recorder.Operations()[k].name == "lock folder") locks.push_back(static_cast<int>(k + 1));
  }
  ASSERT_EQ(locks.size(), 2u);  // exclusive to sweep, then shared

  test::FaultyFileSystem files;
  files.FailAt(locks[1], EWOULDBLOCK);
  const ScopedFileSystem inUse(files);
  OutputFolderClaim claim(dir.Path(), kOutputs);
  EXPECT_TRUE(HeldShared(dir.Path()));
}

// A folder some other program keeps locked exclusively is never written
// without the claim: the run stops, naming the folder.
TEST(OutputFolder, AClaimThatCannotBeHeldStopsTheRun) {
  TempDir dir;
  const int other = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  try {
    OutputFolderClaim claim(dir.Path(), kOutputs);
    ADD_FAILURE() << "the run went on without its claim";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot lock the folder \"" + dir.Path().string() + "\" for the conversion: another program holds it.");
  }
  ::close(other);
}
#endif

}  // namespace
}  // namespace tavrin
