/*
 * Checks how a file mask becomes the sorted list of source frames: matching one name against a
 * mask, searching a folder, and ordering the names found. Expected results come from the tables
 * file_masks.txt and name_order.txt and from hand-written edge cases. Folder and mask are passed
 * separately, and a listed name keeps the mask's folder part, so folder plus name is again a path
 * to the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ScopedCurrentPath.h"
#include "TableFile.h"
#include "TempDir.h"
#include "settings/SourceList.h"

namespace tavrin {
namespace {

using Names = std::vector<std::string>;

// Puts a stale entry into the list first, so the tests that go through here also check that
// ListSourceFiles replaces the old content instead of appending to it. The names are copied to
// plain strings so that a whole list, order included, can be compared at once.
Names List(const std::string& dir, const std::string& mask) {
  NameList list;
  list.push_back("stale entry");
  ListSourceFiles(dir, mask, list);
  Names names;
  for (std::size_t i = 0; i < list.size(); ++i) names.emplace_back(list[i]);
  return names;
}

// Folder and name are joined by plain concatenation, so the folder has to bring its own separator.
std::string WithSeparator(const test::TempDir& dir) { return dir.Path().string() + "/"; }

// The folder the platform's file search was measured on, with the long-name
// results of each mask (8.3 aliases do not exist here).
TEST(ListSourceFiles, FindsWhatThePlatformSearchFinds) {
  test::TempDir dir;
  // The rows are kept and walked twice: the whole folder must exist before the first mask is
  // searched, wherever the mask rows stand in the table.
  const auto rows = test::ReadTable("file_masks.txt");
  for (const test::TableRow& row : rows) {
    if (row.at(0) == "dir") std::filesystem::create_directories(dir / row.at(1));
    if (row.at(0) == "file") dir.Write(row.at(1), "");
  }
  int masks = 0;
  for (const test::TableRow& row : rows) {
    if (row.at(0) != "mask") continue;
    const std::string& mask = row.at(1);
    SCOPED_TRACE("mask \"" + mask + "\"");
    // Names are listed with the mask's folder part, as written.
    const std::string folderPart = mask.substr(0, mask.find_last_of("\\/") + 1);
    // For a mask without a separator, find_last_of gives npos, npos + 1 wraps to 0 and the folder
    // part is empty. A row that ends after its mask expects an empty list.
    Names expected;
    for (std::size_t i = 2; i < row.size(); ++i) expected.push_back(folderPart + row[i]);
    EXPECT_EQ(List(WithSeparator(dir), mask), expected);
    ++masks;
  }
  // Guards against a table without mask rows, which would pass unchecked.
  EXPECT_GT(masks, 30);
}

TEST(MatchesFileMask, AgreesWithThePlatformRules) {
  for (const test::TableRow& row : test::ReadTable("file_masks.txt")) {
    if (row.at(0) != "match") continue;
    SCOPED_TRACE(row.at(1) + " on " + row.at(2));
    // The table stores the mask before the name, while the function takes the name first.
    EXPECT_EQ(MatchesFileMask(row.at(2), row.at(1)), row.at(3) == "1");
  }
}

TEST(MatchesFileMask, WildcardEdges) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"FRAME*.BMP", "frame1.bmp", true},
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"\xC3\xA4*.bmp",
       "\xC3\x84"
       "1.bmp",
       false},                 // only ASCII letters fold
      {"<>\"", "<>\"", true},  // platform wildcard bytes are plain bytes in a mask
      {"frame*.", "frame1", true},
      {"frame*.", "frame1.bmp", false},
      // "?" is one character in any script, however many bytes it takes.
      {"???0.bmp", "アニメ0.bmp", true},
      {"??0.bmp", "アニメ0.bmp", false},
      {"caf?.bmp", "café.bmp", true},
      {"?.bmp", "\U0001F39E.bmp", true},
      {"?.bmp", "\xE4.bmp", true},  // a byte that is no UTF-8 is one character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " on " + c.name);
    EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches);
  }
}

TEST(ListSourceFiles, SortsWithoutRegardToCase) {
  test::TempDir dir;
  for (const char* name : {"B.bmp", "a.bmp", "C.BMP", "frame1.bmp", "Frame1.bmp"}) dir.Write(name, "");
  // Plain byte order would put "B.bmp" before "a.bmp". The two spellings of frame1 tie without
  // case, and the byte order of "F" (0x46) before "f" (0x66) settles them.
  EXPECT_EQ(List(WithSeparator(dir), "*.bmp"), (Names{"a.bmp", "B.bmp", "C.BMP", "Frame1.bmp", "frame1.bmp"}));
}

TEST(ListSourceFiles, SkipsFoldersAndLinksToFolders) {
  test::TempDir dir;
  dir.Write("frame1.bmp", "");
  // This write makes frame2.bmp a folder, so its name fits the mask but it must not be listed.
  dir.Write("frame2.bmp/inside.bmp", "");
  std::filesystem::create_directory_symlink(dir / "frame2.bmp", dir / "frame3.bmp");
  std::filesystem::create_symlink(dir / "frame1.bmp", dir / "frame4.bmp");
  // frame3.bmp links to a folder and is left out, while frame4.bmp links to a file and counts as a
  // frame.
  EXPECT_EQ(List(WithSeparator(dir), "frame*.bmp"), (Names{"frame1.bmp", "frame4.bmp"}));
}

// Another run's outputs on their way in ("<output>.tmp-" and six letters or
// digits) are never frames, even for the mask "*"; look-alikes are.
TEST(ListSourceFiles, SkipsTheOutputsTemporaries) {
  test::TempDir dir;
  for (const char* name :
       {"frame1.bmp", "splash.ani.tmp-Ab12Cd", "splash.log.tmp-000000", "my.log.tmp-zzzzzz", "frame.bmp.tmp-Ab12Cd",
        "splash.ani.tmp-Ab12C", "splash.ani.tmp-Ab12C_", "splash.ani.tmp-"}) {
    dir.Write(name, "");
  }
  // The three names left out have .ani or .log before a full suffix. frame.bmp.tmp-Ab12Cd has the
  // full suffix after another extension, and the remaining look-alikes have five characters, an
  // underscore as the sixth, or none.
  EXPECT_EQ(List(WithSeparator(dir), "*"), (Names{"frame.bmp.tmp-Ab12Cd", "frame1.bmp", "splash.ani.tmp-",
                                                  "splash.ani.tmp-Ab12C", "splash.ani.tmp-Ab12C_"}));
}

TEST(ListSourceFiles, NothingToListGivesAnEmptyList) {
  test::TempDir dir;
  dir.Write("a.bmp", "");
  // Folders that do not exist, a file used as a folder and masks without a file name all count as
  // nothing found, not as errors.
  for (const char* mask : {"nosuch\\*.bmp", "a.bmp/*", "*.png", "", "sub\\"}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(List(WithSeparator(dir), mask), Names{});
  }
  EXPECT_EQ(List(WithSeparator(dir) + "missing/", "*.bmp"), Names{});
}

// Every listed name, appended to the folder, opens the file that matched.
TEST(ListSourceFiles, NamesFromASubFolderKeepTheMasksFolderPart) {
  test::TempDir dir;
  dir.Write("sub/frame1.bmp", "in sub");
  dir.Write("sub/deeper/frame2.bmp", "deeper");
  dir.Write("frame1.bmp", "at the top");
  const std::string base = WithSeparator(dir);
  struct Case {
    const char* mask;
    const char* listed;
    const char* content;
  };
  const Case cases[] = {
      {"sub\\frame*.bmp", "sub\\frame1.bmp", "in sub"},
      {"sub/frame*.bmp", "sub/frame1.bmp", "in sub"},
      {"sub/deeper\\frame*.bmp", "sub/deeper\\frame2.bmp", "deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(List(base, c.mask), Names{c.listed});
    // frame1.bmp exists both at the top and in sub, so the content tells which one the joined path
    // opens. The path may hold backslashes and goes through NativePath first.
    EXPECT_EQ(test::ReadFileText(NativePath(base + c.listed)), c.content);
  }
}

TEST(ListSourceFiles, EmptyFolderIsTheCurrentFolder) {
  test::TempDir dir;
  dir.Write("frame1.bmp", "");
  dir.Write("sub/s1.bmp", "");
  const test::ScopedCurrentPath inDir(dir.Path());
  // An empty folder adds nothing to the names, not even "./".
  EXPECT_EQ(List("", "*.bmp"), Names{"frame1.bmp"});
  EXPECT_EQ(List("", "sub\\*.bmp"), Names{"sub\\s1.bmp"});
}

// The measured collation: each group sorts before every later one, names in a
// group compare equal; and random pairs compared by the platform.
TEST(CollateFileNames, OrdersLikeThePlatform) {
  std::vector<Names> groups;
  int pairs = 0;
  // Compares each name with each other one in both directions and with itself, and expects exactly
  // -1, 0 or 1. With three groups, a name of the first against one of the third gives -1, and the
  // reverse 1. The groups are cleared at the end, ready for the next block of the table.
  auto checkOrder = [&groups] {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      for (std::size_t j = 0; j < groups.size(); ++j) {
        for (const std::string& a : groups[i]) {
          for (const std::string& b : groups[j]) {
            SCOPED_TRACE(a + " vs " + b);
            EXPECT_EQ(CollateFileNames(a, b), i < j ? -1 : (i == j ? 0 : 1));
          }
        }
      }
    }
    groups.clear();
  };
  for (const test::TableRow& row : test::ReadTable("name_order.txt")) {
    // An "order" row starts a new block, so the groups gathered until then are checked here;
    // before the first block there are none.
    if (row.at(0) == "order") checkOrder();
    if (row.at(0) == "group") groups.emplace_back(row.begin() + 1, row.end());
    if (row.at(0) == "pair") {
      SCOPED_TRACE(row.at(1) + " vs " + row.at(2));
      EXPECT_EQ(CollateFileNames(row.at(1), row.at(2)), std::stoi(row.at(3)));
      ++pairs;
    }
  }
  // No "order" row follows the last block, so it has to be checked here.
  checkOrder();
  EXPECT_GT(pairs, 300);
}

TEST(CompareFileNames, BreaksTiesByBytesAndRanksOtherBytesLast) {
  EXPECT_LT(CompareFileNames("Frame1.bmp", "frame1.bmp"), 0);
  EXPECT_GT(CompareFileNames("frame1.bmp", "Frame1.bmp"), 0);
  EXPECT_EQ(CompareFileNames("frame1.bmp", "frame1.bmp"), 0);
  EXPECT_LT(CompareFileNames("z.bmp", "\xC3\xA4.bmp"), 0);
  EXPECT_LT(CompareFileNames("\xC3\xA4.bmp", "\xC3\xB6.bmp"), 0);
  // Byte 0x01 is smaller than "z" but still ranks after it, so byte values decide only where the
  // collation sees a tie.
  EXPECT_LT(CompareFileNames("z.bmp", "\x01.bmp"), 0);
}

}  // namespace
}  // namespace tavrin
