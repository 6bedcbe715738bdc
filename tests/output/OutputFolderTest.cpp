#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "TempDir.h"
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

}  // namespace
}  // namespace tavrin
