/*
 * Runs the commands that read a finished animation or a settings file (info, extract, report,
 * list) through RunTool and compares exit status, standard output and standard error with exact
 * expectations. The Demo fixture draws and converts 40 frames for the tests derived from it, which
 * then hold one output against another: the converter's log against info, info --cost against the
 * file size, the report against the JSON, the extracted pictures against pixels encoded again
 * here. The remaining tests build small folders of their own for bad input, help texts and list.
 * Text output is cut up with Lines, JSON and HTML with Matches and Numbers, so those tests depend
 * on the exact layout of the output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "RunTool.h"
#include "cli/Cli.h"
#include "common/Text.h"
#include "encode/B15.h"
#include "encode/Dither.h"
#include "sources/FrameFile.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tavrin {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using test::Result;
using test::RunTool;

// Splits on '\n' and drops one trailing '\r', so the log and the tool's output can be handled
// alike. Empty lines are kept, but a final newline adds no empty last line; the line counts
// asserted below rely on both.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The bundled demo, drawn by its generator and converted by the tool.
class Demo : public testing::Test {
 protected:
  // This is SetUp and not a constructor because ASSERT_ macros return from the enclosing function,
  // which a constructor does not allow. GoogleTest makes a new fixture object for each test, so
  // the demo is drawn and converted again every time and no test sees what another one wrote.
  void SetUp() override {
    // Both paths are quoted because the shell would otherwise split them at spaces.
    const std::string command = std::string("\"") + TAVRIN_DEMO_FRAMES + "\" \"" + folder.Path().string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The settings go into the same folder as the frames, at the path that SettingsPath() names
    // for the conversion below.
    std::filesystem::copy_file(std::filesystem::path(TAVRIN_SOURCE_DIR) / "examples/demo/splash.ini",
                               folder / "splash.ini");
    // The conversion leaves splash.ani and splash.log in the folder, and the tests read both. It
    // must come after the frames and the settings are in place.
    ASSERT_EQ(RunTool({"-q", folder.SettingsPath()}).status, kExitOk);
    ani = (folder / "splash.ani").string();
  }

  test::RunFolder folder;
  std::string ani;
};

// Reads the same 40 frames from three places, the log of the conversion, the info table and the
// info JSON, and compares them row by row.
TEST_F(Demo, InfoAgreesWithTheConvertersLogOnEveryFrame) {
  const Result info = RunTool({"info", ani});
  ASSERT_EQ(info.status, kExitOk) << info.err;
  const std::vector<std::string> log = Lines(test::ReadFileText(folder / "splash.log"));
  const std::vector<std::string> table = Lines(info.out);
  ASSERT_EQ(log.size(), 40u);
  // Forty frames make 42 lines, so the row of frame i is table[2 + i]. A warning line would break
  // the count here before it could shift the rows.
  ASSERT_EQ(table.size(), 2 + log.size());  // header line, column names, no warnings
  // The last frame is number 39 and the frames are 2 ticks apart, so it starts at tick 78, and 78
  // / 60 is 1.300 s.
  EXPECT_THAT(table[0], StartsWith(ani + ": 40 frames, 78 ticks (1.300 s) to the last frame, 30.00 frames/s"));
  EXPECT_THAT(table[0], HasSubstr("flags 0x00000001 (WaitForTerminate)"));

  const Result json = RunTool({"info", "--json", ani});
  ASSERT_EQ(json.status, kExitOk);
  std::vector<std::string> jsonFrames;
  // Picks out the frame objects by how their lines begin, so it needs the JSON to keep a frame's
  // opening fields on one line.
  for (const std::string& line : Lines(json.out)) {
    if (line.find("{\"index\"") != std::string::npos) jsonFrames.push_back(line);
  }
  ASSERT_EQ(jsonFrames.size(), log.size());

  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(log[i]);
    int frame = -1, vsync = -1, compressed = -1, decompressed = -1;
    char name[64];
    // The result counts conversions, so 5 means that even the last number was found after its
    // label. %63s leaves room in name for the terminating zero.
    ASSERT_EQ(std::sscanf(log[i].c_str(), "Frame:%d %63s VSync:%d CompressedSize:%dbyte DecompressedSize:%d", &frame,
                          name, &vsync, &compressed, &decompressed),
              5);
    int index = -1, infoVSync = -1, rows = -1;
    unsigned long long bytes = 0;
    char ticks[16], kind[8];
    // The tick column is read as text just to step over it. The widths 15 and 7 are one less than
    // their buffers, for the terminating zero.
    ASSERT_EQ(
        std::sscanf(table[2 + i].c_str(), "%d %d %15s %d %llu %7s", &index, &infoVSync, ticks, &rows, &bytes, kind), 6);
    EXPECT_EQ(index, frame);
    EXPECT_EQ(infoVSync, vsync);
    // The first frame is stored as a compressed block, so its size in the file is the log's
    // CompressedSize. The later ones are stored as streams whose size the log gives as
    // DecompressedSize.
    EXPECT_EQ(bytes, static_cast<unsigned long long>(i == 0 ? compressed : decompressed));
    EXPECT_STREQ(kind, i == 0 ? "key" : "delta");
    if (i == 0) {
      // A key frame unpacks to whole rows of 256 pixels at 2 bytes each: 192 rows would give 98304
      // bytes.
      EXPECT_EQ(rows * 256 * 2, decompressed);
    }
    // The log's VSync is expected under both names, "vsync" and "startTick". The number is
    // followed by no delimiter here, so a longer number that begins with the same digits would
    // match as well.
    EXPECT_THAT(jsonFrames[i], HasSubstr("{\"index\": " + std::to_string(frame) + ", \"vsync\": " +
                                         std::to_string(vsync) + ", \"startTick\": " + std::to_string(vsync)));
    EXPECT_THAT(jsonFrames[i], HasSubstr("\"bytes\": " + std::to_string(bytes) + ","));
  }
}

// Every match of a pattern's first group, in order.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  // The expression is a named local because the iterators keep a pointer to it and to the text.
  // Matches do not overlap, and text without a match gives an empty list.
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

std::vector<std::uint64_t> Numbers(const std::vector<std::string>& texts) {
  std::vector<std::uint64_t> numbers;
  // std::stoull throws on text that does not begin with a number; the patterns whose results come
  // here capture \d+, so they hand over digits alone.
  for (const std::string& t : texts) numbers.push_back(std::stoull(t));
  return numbers;
}

// Checks the cost accounting against the size the file system reports, which does not depend on
// the tool's own sums. The JSON is checked first, and its numbers then serve as the expectation
// for the text table.
TEST_F(Demo, CostAddsUpToTheFileSizeInTextAndJson) {
  const std::uint64_t fileSize = std::filesystem::file_size(ani);
  const Result json = RunTool({"info", "--cost", "--json", ani});
  ASSERT_EQ(json.status, kExitOk) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"fileSize\": " + std::to_string(fileSize) + ",\n  \"headerBytes\": 8,\n"));
  const std::vector<std::uint64_t> data = Numbers(Matches(json.out, R"re("dataBytes": (\d+))re"));
  // The pattern spells out the whole start of a frame row because "bytes" is also a key in the
  // list of costliest frames, whose rows must not be counted here.
  const std::vector<std::uint64_t> bytes = Numbers(
      Matches(json.out, R"re(\{"index": \d+, "startTick": \d+, "kind": "\w+", "dataBytes": \d+, "bytes": (\d+))re"));
  const std::vector<std::uint64_t> totals = Numbers(Matches(json.out, R"re("runningTotal": (\d+))re"));
  ASSERT_EQ(data.size(), 40u);
  ASSERT_EQ(bytes.size(), 40u);
  ASSERT_EQ(totals.size(), 40u);
  // The sum starts with the 8 header bytes. A frame then adds its data and 16 bytes for its table
  // entry, so with 100 bytes of data the first frame would bring the total to 8 + 16 + 100 = 124.
  std::uint64_t sum = 8;
  for (std::size_t k = 0; k < 40; ++k) {
    EXPECT_EQ(bytes[k], 16 + data[k]) << "frame " << k;
    sum += bytes[k];
    EXPECT_EQ(totals[k], sum) << "frame " << k;
  }
  EXPECT_EQ(sum, fileSize);

  // The costliest frames are the ten largest, in order.
  const std::string costliest = json.out.substr(json.out.find("\"costliest\""));
  // Sorts a copy, because bytes must stay in frame order for the text rows below. Sizes alone are
  // compared, so the order of equally costly frames does not matter.
  std::vector<std::uint64_t> largest = bytes;
  std::sort(largest.begin(), largest.end(), std::greater<>());
  largest.resize(10);
  EXPECT_EQ(Numbers(Matches(costliest, R"re("bytes": (\d+))re")), largest);

  // The text gives the same rows: the header, then each frame ending in its
  // running total.
  const Result text = RunTool({"info", "--cost", ani});
  ASSERT_EQ(text.status, kExitOk) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  // That is 55 lines: the summary, two lines up to and including the header's row, 40 frames, two
  // lines before the costliest frames, and those ten.
  ASSERT_EQ(lines.size(), 1 + 2 + 40 + 2 + 10u);
  // The table takes 40 x 16 = 640 bytes; with the 8 header bytes that leaves the file size less
  // 648 for frame data.
  EXPECT_EQ(lines[0], ani + ": 40 frames, " + std::to_string(fileSize) +
                          " bytes: header 8, frame table 640 (16 a frame), frame data " +
                          std::to_string(fileSize - 648));
  // The header's own size and the running total after it are both 8, as nothing comes before it.
  EXPECT_THAT(lines[2], testing::MatchesRegex("header +8 +8"));
  for (std::size_t k = 0; k < 40; ++k) {
    // MatchesRegex must match the whole line, so the running total has to be the last thing on it.
    // The middle part skips the columns that are not checked here.
    EXPECT_THAT(lines[3 + k], testing::MatchesRegex(" *" + std::to_string(k) + " .* " + std::to_string(bytes[k]) +
                                                    " +" + std::to_string(totals[k])))
        << "frame " << k;
  }
}

TEST_F(Demo, ReportShowsEveryFrameInlineWithTheBytesInfoCounts) {
  const auto page = folder / "report.html";
  const Result r = RunTool({"report", ani, page.string()});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string html = test::ReadFileText(page);
  // The size announced has to equal the length of the page as read back, so the count must cover
  // everything written.
  EXPECT_EQ(r.out, "Wrote " + page.string() + " (" + std::to_string(html.size()) + " bytes)\n");
  const std::string json = RunTool({"info", "--cost", "--json", ani}).out;
  // The bars carry the cost with the table entry included ("bytes"), not the bare "dataBytes", and
  // must come in frame order.
  EXPECT_EQ(Matches(html, R"re(<rect class="bar \w+" data-frame="\d+" data-tick="\d+" data-bytes="(\d+)")re"),
            Matches(json, R"re("dataBytes": \d+, "bytes": (\d+))re"));
  EXPECT_EQ(Matches(html, R"re(<figure data-frame="(\d+)")re").size(), 40u);
  // The text "data:image/png;base64," is exactly 22 characters long, so the pattern captures just
  // that much of a picture. A src that pointed to a separate file would give different text.
  for (const std::string& source : Matches(html, R"re(src="([^"]{0,22}))re"))
    EXPECT_EQ(source, "data:image/png;base64,");
  // Looks for leftovers of writing the page: no name in the folder may contain ".tmp-" once the
  // command has ended.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr(".tmp-")));
  }
}

// A page is replaced only by a complete one: a malformed file leaves the
// previous page, and a page that cannot be written is named.
TEST(AniCommands, AReportThatFailsLeavesThePreviousPage) {
  test::RunFolder folder;
  // The length 6 is given explicitly, since a string made from the literal alone would end at its
  // first zero byte.
  folder.WriteText("short.ani", std::string("\x01\0\0\0\x02\0", 6));
  folder.WriteText("report.html", "previous");
  const std::string shortFile = (folder / "short.ani").string();
  EXPECT_EQ(RunTool({"report", shortFile, (folder / "report.html").string()}).status, kExitMalformed);
  EXPECT_EQ(test::ReadFileText(folder / "report.html"), "previous");

  // This input is well formed, so the one thing that can fail is the output path, whose folder
  // does not exist.
  const std::string demoAni = std::string(TAVRIN_SOURCE_DIR) + "/tests/data/ani/three_frames_256x1.ani";
  const std::string unwritable = (folder / "missing" / "report.html").string();
  const Result r = RunTool({"report", demoAni, unwritable});
  EXPECT_EQ(r.status, kExitCannotWrite);
  EXPECT_EQ(r.err, "tavrin-cli: Cannot create file \"" + unwritable + "\". No such file or directory\n");
}

// 8-bit RGB of a PNG file, with its size.
std::vector<std::uint8_t> DecodePng(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height) {
  // The decoder reads straight from this string, so it must live until the context is freed.
  const std::string file = test::ReadFileText(path);
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  // Starts as zeros, so a header that cannot be read gives a width of 0, which the caller's size
  // check catches.
  spng_ihdr ihdr{};
  // EXPECT_ is used because ASSERT_ cannot return from a function that has a result.
  EXPECT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
  std::size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
  std::vector<std::uint8_t> rgb(size);
  EXPECT_EQ(spng_decode_image(ctx, rgb.data(), size, SPNG_FMT_RGB8, 0), 0);
  spng_ctx_free(ctx);
  width = ihdr.width;
  height = ihdr.height;
  return rgb;
}

// A 5-bit channel widened by bit replication.
std::uint8_t Widened(unsigned level) { return static_cast<std::uint8_t>(level << 3 | level >> 2); }

// Encodes the source bitmaps again here and expects the PNG files to hold those very pixels, then
// expects the preview to hold the pixels of the PNG files.
TEST_F(Demo, ExtractWritesTheEncodedPixelsWidenedAndAPreviewAtTheFilesTiming) {
  const auto out = folder / "frames";
  const Result r = RunTool({"extract", "--last-ticks", "2", ani, out.string()});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "Wrote 40 frames and preview.webp to " + out.string() + "\n");

  std::vector<std::vector<std::uint8_t>> pngs;
  for (int i = 0; i < 40; ++i) {
    char bmp[32], png[32];
    // The generator's bitmaps are numbered with three digits and the extracted PNG files with
    // four.
    std::snprintf(bmp, sizeof bmp, "frame%03d.bmp", i);
    std::snprintf(png, sizeof png, "frame%04d.png", i);
    SCOPED_TRACE(png);
    // What the converter encodes: the frame dithered, then packed into b15 words.
    Raster frame = LoadStillFrame(folder / bmp);
    DitherBitmap(frame);
    std::vector<std::uint16_t> words(256 * 192);
    BitmapToB15(frame, words);

    std::uint32_t width = 0, height = 0;
    pngs.push_back(DecodePng(out / png, width, height));
    // These must be ASSERTs: the loop below indexes rgb for 256 x 192 pixels and would run past
    // the end of a smaller picture.
    ASSERT_EQ(width, 256u);
    ASSERT_EQ(height, 192u);
    const std::vector<std::uint8_t>& rgb = pngs.back();
    std::size_t differing = 0;
    for (std::size_t p = 0; p < words.size(); ++p) {
      // Red is in bits 0 to 4, green in 5 to 9 and blue in 10 to 14; bit 15 is ignored. The word
      // 0x7C00, for example, must come out as 0, 0, 255. Differences are counted so that a bad
      // frame gives one failure and not thousands.
      const unsigned w = words[p];
      differing += rgb[3 * p] != Widened(w & 31) || rgb[3 * p + 1] != Widened(w >> 5 & 31) ||
                   rgb[3 * p + 2] != Widened(w >> 10 & 31);
    }
    EXPECT_EQ(differing, 0u);
  }

  // Every frame in the preview, lossless, ending where the next one is due:
  // round(VSync x 1000 / 60) ms, the last held two ticks.
  const std::string webp = test::ReadFileText(out / "preview.webp");
  // WebPData merely points into the string, which therefore has to outlive the decoder.
  const WebPData data{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr);
  std::vector<int> ends;
  for (std::size_t k = 0; WebPAnimDecoderHasMoreFrames(decoder); ++k) {
    // The decoder owns this canvas and reuses it at the next call, so it is compared at once and
    // not kept. The timestamp is the time at which the frame ends, in milliseconds.
    std::uint8_t* rgba = nullptr;
    int end = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &end));
    ends.push_back(end);
    // Stops before pngs[k] is read out of range if the preview has more frames than were
    // extracted.
    ASSERT_LT(k, pngs.size());
    std::size_t differing = 0;
    for (std::size_t p = 0; p < 256 * 192; ++p) {
      differing += rgba[4 * p] != pngs[k][3 * p] || rgba[4 * p + 1] != pngs[k][3 * p + 1] ||
                   rgba[4 * p + 2] != pngs[k][3 * p + 2];
    }
    EXPECT_EQ(differing, 0u) << "preview frame " << k;
  }
  WebPAnimDecoderDelete(decoder);
  ASSERT_EQ(ends.size(), 40u);
  for (std::size_t k = 0; k < 40; ++k) {
    // Frame k ends where frame k + 1 starts, at tick 2(k + 1). The last has no successor and ends
    // at 78 + 2 = 80 because of --last-ticks 2.
    const int endTick = k < 39 ? 2 * static_cast<int>(k + 1) : 80;
    // Adding 30 before dividing by 60 rounds to the nearest millisecond: tick 2 gives 2030 / 60 =
    // 33, and tick 4 gives 4030 / 60 = 67.
    EXPECT_EQ(ends[k], (endTick * 1000 + 30) / 60) << "frame " << k;
  }
}

TEST(AniCommands, BadFilesExitWithTheirStatusAndWriteNothing) {
  test::RunFolder folder;
  folder.WriteText("short.ani", std::string("\x01\0\0\0\x02\0", 6));
  const std::string missing = (folder / "missing.ani").string();
  const std::string shortFile = (folder / "short.ani").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Some rows also fix an order of checks. A bad --last-ticks is a usage error although the file
  // named with it is malformed, so the options are judged before the file is opened. A usage error
  // points to the help of its own command.
  const Case cases[] = {
      {{"info", shortFile},
       kExitMalformed,
       "tavrin-cli: " + shortFile + ": the file is 6 bytes, shorter than its 8-byte header\n"},
      {{"info", "--json", missing},
       kExitCannotRead,
       "tavrin-cli: Cannot open file \"" + missing + "\". No such file or directory\n"},
      {{"extract", shortFile, (folder / "out").string()},
       kExitMalformed,
       "tavrin-cli: " + shortFile + ": the file is 6 bytes, shorter than its 8-byte header\n"},
      {{"info"},
       kExitUsage,
       "tavrin-cli: missing FILE (the path of a splash.ani)\nTry 'tavrin-cli info --help' for more information.\n"},
      {{"extract", shortFile},
       kExitUsage,
       "tavrin-cli: missing OUTDIR (the folder to write to)\nTry 'tavrin-cli extract --help' for more "
       "information.\n"},
      {{"extract", "--last-ticks", "0", shortFile, "out"},
       kExitUsage,
       "tavrin-cli: --last-ticks needs a whole number of ticks from 1 to 216000, not '0'\nTry 'tavrin-cli extract "
       "--help' for more information.\n"},
      {{"list", "--json", "x.ini"},
       kExitUsage,
       "tavrin-cli: unknown option '--json'\nTry 'tavrin-cli list --help' for more information.\n"},
      {{"report", shortFile, (folder / "out").string()},
       kExitMalformed,
       "tavrin-cli: " + shortFile + ": the file is 6 bytes, shorter than its 8-byte header\n"},
      {{"report", missing, (folder / "out").string()},
       kExitCannotRead,
       "tavrin-cli: Cannot open file \"" + missing + "\". No such file or directory\n"},
      {{"report", shortFile},
       kExitUsage,
       "tavrin-cli: missing OUT.html (the page to write)\nTry 'tavrin-cli report --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Checked once after all cases: neither extract nor report may have created its output path.
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

#ifndef _WIN32
// A FIFO is not waited on: info, extract and report refuse it at once, as a
// conversion refuses one as a frame.
TEST(AniCommands, AFifoIsRefusedAtOnceAsAFileThatCannotBeRead) {
  test::RunFolder folder;
  const std::string fifo = (folder / "x.ani").string();
  // Nothing ever opens the other end, so a plain blocking open for reading would hang the test.
  // Mode 0600 lets the owner read it, which rules out permissions as the reason for the refusal.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", fifo}, std::vector<std::string>{"extract", fifo, (folder / "out").string()},
        std::vector<std::string>{"report", fifo, (folder / "out").string()}}) {
    SCOPED_TRACE(args[0]);
    const Result r = RunTool(args);
    EXPECT_EQ(r.status, kExitCannotRead);
    EXPECT_EQ(r.err, "tavrin-cli: " + fifo + ": not a regular file\n");
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}
#endif

TEST(AniCommands, HelpListsTheExitStatuses) {
  const Result info = RunTool({"info", "--help"});
  EXPECT_EQ(info.status, kExitOk);
  EXPECT_THAT(info.out, StartsWith("Usage: tavrin-cli info [--cost] [--json] FILE\n"));
  EXPECT_THAT(info.out, HasSubstr("65  the file is malformed"));
  EXPECT_THAT(info.out, HasSubstr("66  the file cannot be read"));
  EXPECT_THAT(RunTool({"extract", "-h"}).out, HasSubstr("73  an output file or the folder cannot be written"));
  EXPECT_THAT(RunTool({"report", "-h"}).out, HasSubstr("73  the page cannot be written"));
  EXPECT_THAT(RunTool({"--help"}).out, HasSubstr("tavrin-cli info|extract|report|list"));
}

TEST(AniCommands, ACommandNameIsACommandOnlyAsTheFirstArgument) {
  test::RunFolder folder;
  folder.WriteFrame("frame0.bmp", test::Pattern(256, 4));
  folder.WriteSettings();
  // After "--", "info" is a settings file name like any other.
  const Result r = RunTool({"--", "info"});
  // Had "info" been taken as the command, the missing FILE would have given kExitUsage instead.
  EXPECT_EQ(r.status, kExitStartupProblems);
  EXPECT_EQ(r.err, "tavrin-cli: settings file not found: info\n");
}

TEST(AniCommands, ListPrintsTheRunsSettingsAndFramesAndWarnsOfTheirOrder) {
  test::RunFolder folder;
  // The names sort by character, and '1' comes before '9', so frame10 is listed first. The
  // different heights show which file a row describes.
  folder.WriteFrame("frame10.bmp", test::Pattern(256, 4));
  folder.WriteFrame("frame9.bmp", test::Pattern(256, 2));
  folder.WriteSettings("frame*.bmp", 24);

  const Result r = RunTool({"list", folder.SettingsPath()});

  EXPECT_EQ(r.status, kExitOk) << r.err;
  const std::string warning =
      "warning: frame10.bmp comes before frame9.bmp: the numbers in the frame names have different widths, and the "
      "frames go in name order, not in number order (give every number the same count of digits)\n";
  // At 24 frames a second frame 1 is due at tick 60 / 24 = 2.5, which is given as 2. The warning
  // belongs to the listing and is printed on standard output, after the table.
  EXPECT_EQ(r.out, "settings: " + folder.SettingsPath() +
                       "\n"
                       "  folder          " +
                       folder.BaseDir() +
                       "\n"
                       "  SourceFileMask  frame*.bmp\n"
                       "  SourceFPS       24\n"
                       "  flags           0x00000000 (none)\n"
                       "frame   vsync  size       file\n"
                       "    0       0  256 x 4    frame10.bmp\n"
                       "    1       2  256 x 2    frame9.bmp\n" +
                       warning);
  EXPECT_EQ(r.err, "");

  // The conversion says the same on standard error, and its log stays as it was.
  const Result run = RunTool({"-q", folder.SettingsPath()});
  EXPECT_EQ(run.status, kExitOk);
  // Even -q does not silence this warning.
  EXPECT_EQ(run.err, warning);
  EXPECT_THAT(test::ReadFileText(folder / "splash.log"), testing::Not(HasSubstr("warning")));
}

// list reads the settings as a conversion would, --encoding included, and
// explains the same problems with the same hint lines.
TEST(AniCommands, ListTakesTheEncodingAndGivesTheConversionsHints) {
  test::RunFolder folder;
  folder.WriteFrame(
      "\u30D5\u30EC\u30FC\u30E0"
      "0.bmp",
      test::Pattern(256, 2));
  // The text is encoded to CP932, so its bytes differ from the UTF-8 in which the frame's name is
  // written above; without the right encoding the mask matches no file.
  folder.WriteText("splash.ini", Charset::Named("CP932")
                                     ->Encode("[ConvertSetting]\r\nSourceFileMask=\u30D5\u30EC"
                                              "\u30FC\u30E0*.bmp\r\nSourceFPS=30\r\n")
                                     .value());

  const Result withoutEncoding = RunTool({"list", folder.SettingsPath()});
  EXPECT_EQ(withoutEncoding.status, kExitStartupProblems);
  EXPECT_THAT(withoutEncoding.err, HasSubstr("\nhint: "));
  // The two error texts must be identical, not merely similar, so a change to the conversion's
  // hints has to reach list as well.
  EXPECT_EQ(withoutEncoding.err, RunTool({folder.SettingsPath()}).err);

  const Result listed = RunTool({"list", "--encoding", "CP932", folder.SettingsPath()});
  EXPECT_EQ(listed.status, kExitOk) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("    0       0  256 x 2    \u30D5\u30EC\u30FC\u30E0"
                                    "0.bmp\n"));
  EXPECT_EQ(listed.err, "");
}

}  // namespace
}  // namespace tavrin
