/*
 * Checks the HTML page that the report command writes, and what becomes of an older page when the
 * command fails. The first test uses the shared Demo fixture and holds the page against the JSON
 * of info for the same animation. The second plants a marker page and then provokes a malformed
 * input and an output path that cannot be created.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConvertedDemo.h"
#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"

namespace tavrin {
namespace {

using testing::HasSubstr;

using test::Demo;
using test::Matches;
using test::Result;
using test::RunTool;

TEST_F(Demo, ReportShowsEveryFrameInlineWithTheBytesInfoCounts) {
  const auto page = folder / "report.html";
  const Result r = RunTool({"report", ani, page.string()});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string html = test::ReadFileText(page);
  // The size announced is checked against the page read back from disk.
  EXPECT_EQ(r.out, "Wrote " + page.string() + " (" + std::to_string(html.size()) + " bytes)\n");
  const std::string json = RunTool({"info", "--cost", "--json", ani}).out;
  // Both patterns capture the byte count, so the bars must carry the same numbers in the same
  // order as the JSON.
  EXPECT_EQ(Matches(html, R"re(<rect class="bar \w+" data-frame="\d+" data-tick="\d+" data-bytes="(\d+)")re"),
            Matches(json, R"re("dataBytes": \d+, "bytes": (\d+))re"));
  EXPECT_EQ(Matches(html, R"re(<figure data-frame="(\d+)")re").size(), 40u);
  // The capture stops after 22 characters, just the length of the expected prefix, so the image
  // data stays out of the comparison.
  for (const std::string& source : Matches(html, R"re(src="([^"]{0,22}))re"))
    EXPECT_EQ(source, "data:image/png;base64,");
  // A finished report must leave no temporary file beside the page.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr(".tmp-")));
  }
}

// A page is replaced only by a complete one: a malformed file leaves the
// previous page, and a page that cannot be written is named.
TEST(ReportCommand, AReportThatFailsLeavesThePreviousPage) {
  test::RunFolder folder;
  // The length is given because the text holds NULs, at which a plain C string would end.
  folder.WriteText("short.ani", std::string("\x01\0\0\0\x02\0", 6));
  folder.WriteText("report.html", "previous");
  const std::string shortFile = (folder / "short.ani").string();
  EXPECT_EQ(RunTool({"report", shortFile, (folder / "report.html").string()}).status, kExitMalformed);
  EXPECT_EQ(test::ReadFileText(folder / "report.html"), "previous");

  const std::string demoAni = std::string(TAVRIN_SOURCE_DIR) + "/tests/data/ani/three_frames_256x1.ani";
  // The parent folder does not exist, so creating the page fails although the input is good.
  const std::string unwritable = (folder / "missing" / "report.html").string();
  const Result r = RunTool({"report", demoAni, unwritable});
  EXPECT_EQ(r.status, kExitCannotWrite);
  EXPECT_EQ(r.err, "tavrin-cli: Cannot create file \"" + unwritable + "\". No such file or directory\n");
}

}  // namespace
}  // namespace tavrin
