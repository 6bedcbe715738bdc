#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "common/FolderWatcher.h"

namespace tavrin {
namespace {

using test::TempDir;
using testing::ElementsAre;

// The changes of a watcher until one of them is {folder, name}: all of them,
// or those seen until a wait of seconds found nothing (a guard against a
// hang; where the system tells of changes at once it never waits).
std::vector<std::pair<std::size_t, std::string>> ChangesUntil(FolderWatcher& watcher, std::size_t folder,
                                                              const std::string& name) {
  std::vector<std::pair<std::size_t, std::string>> seen;
  for (;;) {
    const std::vector<ChangeSource::Change> changes = watcher.Wait(std::chrono::seconds(10));
    if (changes.empty()) return seen;
    for (const ChangeSource::Change& change : changes) seen.emplace_back(change.folder, change.name);
    if (std::find(seen.begin(), seen.end(), std::pair(folder, name)) != seen.end()) return seen;
  }
}

TEST(FolderWatcher, WatchesWhereThePathLeadsNowAndSaysWhyNot) {
  using Seen = std::pair<std::size_t, std::string>;
  TempDir root;
  std::filesystem::create_directory(root / "a");
  root.Write("file", "x");
  FolderWatcher watcher;
  const std::vector<FolderToWatch> folders{root / "a", root / "missing", root / "file", root.Path() / "a" / "."};
  EXPECT_THAT(watcher.Watch(folders), ElementsAre(0, ENOENT, ENOTDIR, 0));
  // Two paths of one folder: each change under both.
  root.Write("a/one", "1");
  EXPECT_THAT(ChangesUntil(watcher, 3, "one"), testing::IsSupersetOf({Seen(0, "one"), Seen(3, "one")}));
  // The folder replaced: once named again, the new one is watched.
  std::filesystem::rename(root / "a", root / "a.old");
  std::filesystem::create_directory(root / "a");
#ifndef _WIN32
  // Where the system says so (inotify), the folder went: an empty name.
  EXPECT_THAT(ChangesUntil(watcher, 0, ""), testing::Contains(Seen(0, "")));
#endif
  EXPECT_THAT(watcher.Watch({root / "a"}), ElementsAre(0));
  root.Write("a.old/stale", "1");
  root.Write("a/two", "2");
  const auto seen = ChangesUntil(watcher, 0, "two");
  EXPECT_THAT(seen, testing::Contains(Seen(0, "two")));
  EXPECT_THAT(seen, testing::Not(testing::Contains(Seen(0, "stale"))));
}

// A folder watched for its names only tells of entries made, renamed and
// removed, not of writes to a file in it (a log growing above the project);
// named for everything under another path as well, it tells of both.
TEST(FolderWatcher, WatchesOnlyTheNamesOfAFolderAskedSo) {
  using Seen = std::pair<std::size_t, std::string>;
  TempDir root;
  std::filesystem::create_directory(root / "a");
  root.Write("a/log", "start\n");
  FolderWatcher watcher;
  EXPECT_THAT(watcher.Watch({{root / "a", true}}), ElementsAre(0));
  std::ofstream(root / "a" / "log", std::ios::app) << "a line\n";
  root.Write("a/made", "1");
  std::filesystem::rename(root / "a" / "made", root / "a" / "moved");
  std::filesystem::remove(root / "a" / "moved");
  root.Write("a/last", "1");
  // Changes come in order within a folder: the append's would be before "last".
  const auto seen = ChangesUntil(watcher, 0, "last");
  EXPECT_THAT(seen, testing::IsSupersetOf({Seen(0, "made"), Seen(0, "moved"), Seen(0, "last")}));
  EXPECT_THAT(seen, testing::Not(testing::Contains(Seen(0, "log"))));

  EXPECT_THAT(watcher.Watch({{root.Path() / "a" / ".", false}, {root / "a", true}}), ElementsAre(0, 0));
  std::ofstream(root / "a" / "log", std::ios::app) << "another line\n";
  EXPECT_THAT(ChangesUntil(watcher, 1, "log"), testing::IsSupersetOf({Seen(0, "log"), Seen(1, "log")}));
}

}  // namespace
}  // namespace tavrin
