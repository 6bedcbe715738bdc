/*
 * Checks what the info command of the command line tool reports about a converted animation
 * against independent evidence. Each test runs the tool, splits or pattern-matches its text and
 * JSON output, and compares the numbers with the conversion log, the size of the file on disk, or
 * what a second conversion printed. The text and JSON forms are held to the same values, so
 * neither can drift alone. The tests rest on the 40-frame demo of the fixture, and fixed line
 * positions in the output tie them to its layout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ConvertedDemo.h"
#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"

namespace tavrin {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using test::Demo;
using test::Matches;
using test::Result;
using test::RunTool;

// A final line break adds no empty entry, so the sizes checked below count real lines. A trailing
// '\r' is dropped, which lets files with CRLF endings compare equal to plain ones.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST_F(Demo, InfoAgreesWithTheConvertersLogOnEveryFrame) {
  const Result info = RunTool({"info", ani});
  ASSERT_EQ(info.status, kExitOk) << info.err;
  const std::vector<std::string> log = Lines(test::ReadFileText(folder / "splash.log"));
  const std::vector<std::string> table = Lines(info.out);
  ASSERT_EQ(log.size(), 40u);
  ASSERT_EQ(table.size(), 2 + log.size());  // header line, column names, no warnings
  // The last frame has index 39 and starts two ticks after its predecessor: 39 * 2 = 78 ticks, and
  // 78 / 60 = 1.300 s.
  EXPECT_THAT(table[0], StartsWith(ani + ": 40 frames, 78 ticks (1.300 s) to the last frame, 30.00 frames/s"));
  EXPECT_THAT(table[0], HasSubstr("flags 0x00000001 (WaitForTerminate)"));

  const Result json = RunTool({"info", "--json", ani});
  ASSERT_EQ(json.status, kExitOk);
  std::vector<std::string> jsonFrames;
  for (const std::string& line : Lines(json.out)) {
    // This relies on the JSON keeping each frame's object on a line of its own.
    if (line.find("{\"index\"") != std::string::npos) jsonFrames.push_back(line);
  }
  ASSERT_EQ(jsonFrames.size(), log.size());

  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(log[i]);
    int frame = -1, vsync = -1, compressed = -1, decompressed = -1;
    char name[64];
    // The count of five proves that every field was read before any is compared. The width 63
    // leaves room in name for the terminating null.
    ASSERT_EQ(std::sscanf(log[i].c_str(), "Frame:%d %63s VSync:%d CompressedSize:%dbyte DecompressedSize:%d", &frame,
                          name, &vsync, &compressed, &decompressed),
              5);
    int index = -1, infoVSync = -1, rows = -1;
    unsigned long long bytes = 0;
    char ticks[16], kind[8];
    // Row i sits at 2 + i, after the header line and the column names.
    ASSERT_EQ(
        std::sscanf(table[2 + i].c_str(), "%d %d %15s %d %llu %7s", &index, &infoVSync, ticks, &rows, &bytes, kind), 6);
    EXPECT_EQ(index, frame);
    EXPECT_EQ(infoVSync, vsync);
    // The key frame is compared with the log's compressed size, the delta frames with their
    // decompressed size.
    EXPECT_EQ(bytes, static_cast<unsigned long long>(i == 0 ? compressed : decompressed));
    EXPECT_STREQ(kind, i == 0 ? "key" : "delta");
    if (i == 0) {
      // A row is 256 pixels of 2 bytes, so 192 rows would make 98304 bytes.
      EXPECT_EQ(rows * 256 * 2, decompressed);
    }
    EXPECT_THAT(jsonFrames[i], HasSubstr("{\"index\": " + std::to_string(frame) + ", \"vsync\": " +
                                         std::to_string(vsync) + ", \"startTick\": " + std::to_string(vsync)));
    // The closing comma stops a value such as 12 from matching the start of 123.
    EXPECT_THAT(jsonFrames[i], HasSubstr("\"bytes\": " + std::to_string(bytes) + ","));
  }
}

std::vector<std::uint64_t> Numbers(const std::vector<std::string>& texts) {
  std::vector<std::uint64_t> numbers;
  for (const std::string& t : texts) numbers.push_back(std::stoull(t));
  return numbers;
}

TEST_F(Demo, CostAddsUpToTheFileSizeInTextAndJson) {
  const std::uint64_t fileSize = std::filesystem::file_size(ani);
  const Result json = RunTool({"info", "--cost", "--json", ani});
  ASSERT_EQ(json.status, kExitOk) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"fileSize\": " + std::to_string(fileSize) + ",\n  \"headerBytes\": 8,\n"));
  const std::vector<std::uint64_t> data = Numbers(Matches(json.out, R"re("dataBytes": (\d+))re"));
  // The long pattern accepts only full frame rows; a bare "bytes" would also pick up the entries
  // of the costliest list.
  const std::vector<std::uint64_t> bytes = Numbers(
      Matches(json.out, R"re(\{"index": \d+, "startTick": \d+, "kind": "\w+", "dataBytes": \d+, "bytes": (\d+))re"));
  const std::vector<std::uint64_t> totals = Numbers(Matches(json.out, R"re("runningTotal": (\d+))re"));
  ASSERT_EQ(data.size(), 40u);
  ASSERT_EQ(bytes.size(), 40u);
  ASSERT_EQ(totals.size(), 40u);
  // The sum starts with the 8 header bytes, so the first running total is 8 + 16 + data[0], the 16
  // being the frame's table entry.
  std::uint64_t sum = 8;
  for (std::size_t k = 0; k < 40; ++k) {
    EXPECT_EQ(bytes[k], 16 + data[k]) << "frame " << k;
    sum += bytes[k];
    EXPECT_EQ(totals[k], sum) << "frame " << k;
  }
  EXPECT_EQ(sum, fileSize);

  // The costliest frames are the ten largest, in order.
  const std::string costliest = json.out.substr(json.out.find("\"costliest\""));
  std::vector<std::uint64_t> largest = bytes;
  // Only sizes are compared, so frames of equal size may come in either order.
  std::sort(largest.begin(), largest.end(), std::greater<>());
  largest.resize(10);
  EXPECT_EQ(Numbers(Matches(costliest, R"re("bytes": (\d+))re")), largest);

  // The text gives the same rows: the header, then each frame ending in its
  // running total.
  const Result text = RunTool({"info", "--cost", ani});
  ASSERT_EQ(text.status, kExitOk) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  // That is 55 lines, with the frames at lines[3] to lines[42] and the ten costliest at the end.
  ASSERT_EQ(lines.size(), 1 + 2 + 40 + 2 + 10u);
  EXPECT_EQ(lines[0], ani + ": 40 frames, " + std::to_string(fileSize) +
                          " bytes: header 8, frame table 640 (16 a frame), frame data " +
                          std::to_string(fileSize - 648));
  EXPECT_THAT(lines[2], testing::MatchesRegex("header +8 +8"));
  for (std::size_t k = 0; k < 40; ++k) {
    EXPECT_THAT(lines[3 + k], testing::MatchesRegex(" *" + std::to_string(k) + " .* " + std::to_string(bytes[k]) +
                                                    " +" + std::to_string(totals[k])))
        << "frame " << k;
  }
}

// What a conversion with a tolerance said it cost is what info --cost --exact
// finds by decoding both files: the same worst frame at the same PSNR; the
// page shows the same frames over its heat map of the loss.
TEST_F(Demo, LossAgainstTheExactFileIsWhatTheConversionReported) {
  const std::string exact = (folder / "exact.ani").string();
  // The copy must come before the next conversion, which writes its lossy result over ani.
  std::filesystem::copy_file(ani, exact);
  const Result converted = RunTool({"--tolerance", "4", folder.SettingsPath()});
  ASSERT_EQ(converted.status, kExitOk) << converted.err;
  const std::vector<std::string> worst = Matches(converted.out, R"re(Worst frame: (\d+, [0-9.]+) dB)re");
  ASSERT_EQ(worst.size(), 1u) << converted.out;
  // A match such as "12, 38.51" splits into "12" and "38.51". Both stay text, so the later checks
  // compare the printed digits without rounding.
  const std::string frame = worst[0].substr(0, worst[0].find(','));
  const std::string db = worst[0].substr(worst[0].find(' ') + 1);

  const Result text = RunTool({"info", "--cost", "--exact", exact, ani});
  ASSERT_EQ(text.status, kExitOk) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  const auto against =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("against ", 0) == 0; });
  ASSERT_NE(against, lines.end()) << text.out;
  EXPECT_THAT(*against, testing::MatchesRegex("against " + exact + ": [0-9]+ frames lossy; the worst:"));
  // Guards against[2], the row of the worst frame, which comes two lines below the heading.
  ASSERT_GE(lines.end() - against, 3);
  EXPECT_THAT(against[2], testing::MatchesRegex(" *" + frame + " +[0-9]+ +" + db + " dB +[0-9]+"));

  const Result json = RunTool({"info", "--cost", "--json", "--exact", exact, ani});
  ASSERT_EQ(json.status, kExitOk) << json.err;
  EXPECT_THAT(json.out, HasSubstr(",\n  \"loss\": {\"exactFile\": \"" + exact + "\", \"lossyFrames\": "));
  // Matching from the opening bracket requires the worst frame to be the first entry.
  EXPECT_THAT(json.out, HasSubstr("\"worst\": [\n    {\"index\": " + frame + ", "));
  EXPECT_THAT(json.out, testing::EndsWith("]}\n}\n"));

  const std::string page = (folder / "report.html").string();
  const Result report = RunTool({"report", "--exact", exact, ani, page});
  ASSERT_EQ(report.status, kExitOk) << report.err;
  const std::string html = test::ReadFileText(page);
  EXPECT_THAT(html, HasSubstr("<img id=\"loss-map\" "));
  EXPECT_THAT(html, HasSubstr("<tr class=\"lossy\" data-frame=\"" + frame + "\">"));

  // Without --cost the option is refused as a usage error, even though both files exist.
  const Result alone = RunTool({"info", "--exact", exact, ani});
  EXPECT_EQ(alone.status, kExitUsage);
  EXPECT_EQ(alone.err,
            "tavrin-cli: option '--exact' goes with '--cost'\nTry 'tavrin-cli info --help' for more "
            "information.\n");
  const Result other = RunTool({"info", "--cost", "--exact", (folder / "frame001.bmp").string(), ani});
  EXPECT_NE(other.status, kExitOk);
}

}  // namespace
}  // namespace tavrin
