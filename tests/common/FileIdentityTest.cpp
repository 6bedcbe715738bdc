#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "common/FileIO.h"
#include "common/FileIdentity.h"

namespace tavrin {
namespace {

using test::TempDir;

// The file system's change times move in steps of its clock (a few
// milliseconds): writes until a probe's change time is past after, so that
// the next change gets a time of its own.
void WaitForTheChangeClock(const TempDir& dir, std::int64_t after) {
  while (IdentifyFile(dir.Write("probe", "x"))->changedNs <= after) {
  }
}

// What tar, rsync -t or touch -d leave: the same file, size and modification
// time, other bytes. Only the change time tells.
TEST(FileIdentity, ARewriteInPlaceWithItsTimeRestoredIsAnotherIdentity) {
  TempDir dir;
  const auto path = dir.Write("frame.bmp", "first");
  const auto modified = std::filesystem::last_write_time(path);
  const FileIdentity before = *IdentifyFile(path);
  WaitForTheChangeClock(dir, before.changedNs);
  std::ofstream(path, std::ios::binary | std::ios::in) << "other";
  std::filesystem::last_write_time(path, modified);
  const FileIdentity after = *IdentifyFile(path);
  EXPECT_TRUE(after.SameFileAndContentTimes(before));
  EXPECT_NE(after, before);
  EXPECT_FALSE(IdentifyFile(dir / "missing"));
  EXPECT_FALSE(IdentifyFile(dir.Path()));
}

// The identity of what was read is the open file's, taken after the read:
// none when the file changed while it was open, also when another file was
// renamed over it (its link count, and so its change time, moved on), never
// the identity of what the path leads to by then.
TEST(FileIdentity, WhatWasReadIsIdentifiedByTheOpenFile) {
  TempDir dir;
  const auto path = dir.Write("frame.bmp", "first");
  {
    InputFile file(path);
    EXPECT_EQ(file.IdentityOfRead(), IdentifyFile(path));
  }
  {
    InputFile file(path);
    std::ofstream(path, std::ios::binary | std::ios::app) << "more";
    EXPECT_FALSE(file.IdentityOfRead());
  }
  InputFile file(path);
  WaitForTheChangeClock(dir, IdentifyFile(path)->changedNs);
  dir.Write("replacement", "another file");
  std::filesystem::rename(dir / "replacement", path);
  EXPECT_FALSE(file.IdentityOfRead());
}

}  // namespace
}  // namespace tavrin
