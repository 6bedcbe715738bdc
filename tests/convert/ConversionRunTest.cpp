/*
 * Runs whole conversions in folders of their own and checks what they leave there: splash.ani read
 * back with LoadAni, the log, and the folder's list of names. Prepared fills the folder and the
 * TSplash, a ConversionRun is made on both, and Run either replaces the outputs or throws and
 * leaves the earlier ones. An observer records the log lines and previews on the way, or cancels
 * the run. Several tests repeat with one and more jobs, because neither the files nor the error
 * may depend on the number of workers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <functional>
#include <optional>

#include "OutputTestSupport.h"
#include "PeakMemory.h"
#include "PreparedRun.h"
#include "RunFixture.h"
#include "common/Error.h"
#include "common/Text.h"
#include "convert/ConversionRun.h"
#include "convert/Startup.h"
#include "encode/B15.h"
#include "output/AniReader.h"

namespace tavrin {
namespace {

using test::Dithered;
using test::Pattern;
using test::Prepared;
using test::RandomChanges;
using test::ReadFileText;
using test::RecordingObserver;
using test::RunFolder;
using testing::ElementsAre;

// Gives the raster in the form LoadAni gives a decoded frame, so that the two can be compared. The
// vector gets its full size, one word per pixel, before BitmapToB15 writes into it.
std::vector<std::uint16_t> B15Of(const Raster& raster) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(raster.Width() * raster.Height()));
  BitmapToB15(raster, words);
  return words;
}

TEST(ConversionRun, OneFrameGivesOneEntryTheLogAndTheCompletionMessage) {
  RunFolder folder;
  const Raster frame = Pattern(256, 192);
  TSplash splash = Prepared(folder, {frame});
  RecordingObserver view;
  ConversionRun run(splash, folder.SettingsPath(), {.previews = true});
  run.Run(&view);

  const std::int32_t compSize = splash.Screens[0].CompSize;
  EXPECT_GT(compSize, 0);
  EXPECT_EQ(compSize % 4, 0);
  // The decompressed size is that of the 16-bit pixels: 256 x 192 x 2 = 98304 bytes.
  const std::string line =
      "Frame:0 frame0.bmp VSync:0 CompressedSize:" + std::to_string(compSize) + "byte DecompressedSize:98304";
  EXPECT_THAT(view.log, ElementsAre(line));
  EXPECT_EQ(ReadFileText(folder / "splash.log"), line + "\r\n");
  EXPECT_EQ(run.CompletionMessage(), folder.BaseDir() + "splash.ani\r\nCreated.");

  ASSERT_EQ(view.previews.size(), 1u);
  EXPECT_EQ(view.previews[0].loaded, frame);
  EXPECT_EQ(view.previews[0].dithered, Dithered(frame));

  // With a single entry, 24 bytes come ahead of the frame's data. The data therefore starts at
  // offset 24, and the file ends where the data does.
  EXPECT_EQ(std::filesystem::file_size(folder / "splash.ani"), 24u + static_cast<std::uintmax_t>(compSize));
  const AniFile ani = LoadAni(folder / "splash.ani");
  ASSERT_EQ(ani.Entries.size(), 1u);
  EXPECT_EQ(ani.Entries[0].VSync, 0);
  EXPECT_EQ(ani.Entries[0].Offset, 24);
  EXPECT_EQ(ani.Entries[0].PixelCount, 256 * 192);
  EXPECT_EQ(ani.Entries[0].Size, compSize);
  EXPECT_EQ(ani.Frames[0], B15Of(Dithered(frame)));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"frame0.bmp", "splash.ani", "splash.ini", "splash.log"}));
}

TEST(ConversionRun, LaterFramesAreDeltaStreamsAgainstFrameZero) {
  RunFolder folder;
  // Frame 1 equals frame 0 and gives a delta of only 4 bytes; frame 2 differs so much that its
  // delta is as long as the raw pixels.
  const std::vector<Raster> frames = {Pattern(256, 192), Pattern(256, 192), Pattern(256, 192, 128)};
  TSplash splash = Prepared(folder, frames);
  RecordingObserver view;
  ConversionRun run(splash, folder.SettingsPath());
  EXPECT_EQ(run.FrameCount(), 3);
  run.Run(&view);
  EXPECT_THROW(run.Run(), Error);  // a run runs once

  const std::string compSize = std::to_string(splash.Screens[0].CompSize);
  EXPECT_THAT(view.log,
              ElementsAre("Frame:0 frame0.bmp VSync:0 CompressedSize:" + compSize + "byte DecompressedSize:98304",
                          "Frame:1 frame1.bmp VSync:2 CompressedSize:0byte DecompressedSize:4",
                          "Frame:2 frame2.bmp VSync:4 CompressedSize:0byte DecompressedSize:98304"));
  EXPECT_EQ(ReadFileText(folder / "splash.log"), view.log[0] + "\r\n" + view.log[1] + "\r\n" + view.log[2] + "\r\n");

  const AniFile ani = LoadAni(folder / "splash.ani");
  ASSERT_EQ(ani.Entries.size(), 3u);
  EXPECT_EQ(ani.Entries[0].Size, splash.Screens[0].CompSize);
  // For a later frame Size counts 16-bit words, where entry 0 counts compressed bytes: the 4 bytes
  // logged for frame 1 are 2 words, and the 98304 of frame 2 are 49152.
  EXPECT_EQ(ani.Entries[1].Size, 2);
  EXPECT_EQ(ani.Entries[2].Size, 256 * 192);
  EXPECT_EQ(ani.Entries[2].VSync, 4);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ani.Frames[i], B15Of(Dithered(frames[i])));
  }
  // Each frame's data went to the file, not into the run state.
  EXPECT_TRUE(splash.Data.empty());
}

TEST(ConversionRun, AShorterLaterFrameIsEncodedOverItsOwnRows) {
  RunFolder folder;
  // Frame 1 has 3 rows against the 8 of frame 0. Its entry must count 256 x 3 = 768 pixels and
  // decode to just those, with no rows of frame 0 left below them.
  const std::vector<Raster> frames = {Pattern(256, 8), Pattern(256, 3, 128)};
  TSplash splash = Prepared(folder, frames);
  RecordingObserver view;
  ConversionRun run(splash, folder.SettingsPath(), {.previews = true});
  run.Run(&view);

  ASSERT_EQ(view.previews.size(), 2u);
  EXPECT_EQ(view.previews[1].loaded, frames[1]);
  EXPECT_EQ(view.previews[1].dithered, Dithered(frames[1]));
  const AniFile ani = LoadAni(folder / "splash.ani");
  EXPECT_EQ(ani.Entries[1].PixelCount, 256 * 3);
  EXPECT_EQ(ani.Frames[1], B15Of(Dithered(frames[1])));
}

// The run copies a frame as loaded only for the frames its observer will
// show, whatever the number of workers.
TEST(ConversionRun, PreviewsComeOnlyWithTheFramesTheObserverWants) {
  RunFolder folder;
  const std::vector<Raster> frames = {Pattern(256, 4), Pattern(256, 4, 40), Pattern(256, 4, 80), Pattern(256, 4, 120)};
  class OddFramesOnly : public RecordingObserver {
    // Private here, yet the run reaches it, since it calls through the base class.
    bool WantsPreview(int index) const override { return index % 2 == 1; }
  };
  for (int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    TSplash splash = Prepared(folder, frames);
    OddFramesOnly view;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs, .previews = true});
    run.Run(&view);
    ASSERT_EQ(view.log.size(), 4u);
    ASSERT_EQ(view.previews.size(), 2u);
    EXPECT_EQ(view.previews[0].index, 1);
    EXPECT_EQ(view.previews[1].index, 3);
    EXPECT_EQ(view.previews[1].loaded, frames[3]);
    EXPECT_EQ(view.previews[1].dithered, Dithered(frames[3]));
  }
}

TEST(ConversionRun, ATallerLaterFrameStopsTheRunNamingItAndReplacesNothing) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    // Frame 0 has rows 0 to 3, so row 4 of frame 2 has nothing to be compared with. Two frames
    // come before it, and both must still be reported.
    TSplash splash = Prepared(folder, {Pattern(256, 4), Pattern(256, 4), Pattern(256, 5)});
    folder.WriteText("splash.ani", "previous animation");
    const auto entriesBefore = folder.Entries();
    RecordingObserver view;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    try {
      run.Run(&view);
      FAIL() << "no error";
    } catch (const ScanLineError& e) {
      EXPECT_EQ(e.what(), (folder / "frame2.bmp").string() + ": Scan line index out of range");
    }
    EXPECT_EQ(view.log.size(), 2u);  // the frames finished before it
    EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
    EXPECT_EQ(folder.Entries(), entriesBefore);
  }
}

// Each failure must leave the previous splash.ani and log byte for byte and no
// temporary file behind.
TEST(ConversionRun, AFailedRunLeavesThePreviousOutputAsItWas) {
  struct Case {
    const char* title;
    std::function<void(const RunFolder&)> breakIt;  // after a clean start-up
    const char* messagePart;
  };
  const Case cases[] = {
      {"frame vanished", [](const RunFolder& f) { std::filesystem::remove(f / "frame1.bmp"); }, "frame1.bmp"},
      {"frame corrupted", [](const RunFolder& f) { std::filesystem::resize_file(f / "frame1.bmp", 30); }, "frame1.bmp"},
      // The run encodes what it checks: a frame swapped since the start-up
      // for one of another size is refused, not written into splash.ani.
      {"frame swapped for a wider one", [](const RunFolder& f) { f.WriteFrame("frame1.bmp", Pattern(320, 4)); },
       "frame1.bmp: Width is not 256pixels."},
      {"frame swapped for a too tall one", [](const RunFolder& f) { f.WriteFrame("frame1.bmp", Pattern(256, 193)); },
       "frame1.bmp: Height is over 192pixels."},
      {"frame 0 swapped for one without rows", [](const RunFolder& f) { f.WriteFrame("frame0.bmp", Pattern(256, 0)); },
       "frame0.bmp: Height is 0pixel."},
      {"frame swapped for a folder",
       [](const RunFolder& f) {
         std::filesystem::remove(f / "frame1.bmp");
         std::filesystem::create_directory(f / "frame1.bmp");
       },
       "frame1.bmp: not a regular file"},
      {"log path is a folder",
       [](const RunFolder& f) {
         std::filesystem::remove(f / "splash.log");
         std::filesystem::create_directory(f / "splash.log");
       },
       "splash.log"},
  };
  for (const Case& c : cases) {
    for (const int jobs : {1, 2}) {
      SCOPED_TRACE(std::string(c.title) + ", jobs " + std::to_string(jobs));
      RunFolder folder;
      TSplash splash = Prepared(folder, {Pattern(256, 4), Pattern(256, 4, 128), Pattern(256, 4, 64)});
      folder.WriteText("splash.ani", "previous animation");
      folder.WriteText("splash.log", "previous log\r\n");
      // The fault is made only after Prepared has passed the start-up checks, so that the run
      // itself has to find it. The names are listed after that, because a fault may remove one.
      c.breakIt(folder);
      const auto entriesBefore = folder.Entries();
      try {
        // The constructor stands inside the try as well: a case passes whichever of the two
        // throws.
        ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
        run.Run();
        // Unlike FAIL, this does not return from the test, so the checks below and the remaining
        // cases still run.
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(c.messagePart));
      }
      EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
      // In the last case the log's path is a folder, which has no text to compare; the list of
      // names still covers it.
      if (std::filesystem::is_regular_file(folder / "splash.log")) {
        EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log\r\n");
      }
      EXPECT_EQ(folder.Entries(), entriesBefore);
    }
  }
}

TEST(ConversionRun, RefusesToStartWhenItsLogWouldReplaceTheSettingsFile) {
  RunFolder folder;
  TSplash splash = Prepared(folder, {Pattern(256, 4)});
  // The log is named after the settings file, as splash.ini gives splash.log, so settings that
  // already end in this extension would be overwritten by their own log. The capital letter must
  // not hide the clash.
  const std::string settings = (folder / "convert.Log").string();
  std::filesystem::rename(folder.SettingsPath(), settings);
  const std::string settingsText = ReadFileText(settings);
  try {
    // The constructor alone has to refuse; Run is not called here.
    ConversionRun run(splash, settings);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr(settings));
  }
  EXPECT_EQ(ReadFileText(settings), settingsText);
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"convert.Log", "frame0.bmp"}));
}

TEST(ConversionRun, TheOutputIsTheSameByteForByteForEveryThreadCount) {
  RunFolder folder;
  const std::vector<Raster> frames = RandomChanges(10);  // frame0 .. frame9: list order is index order
  TSplash prepared = Prepared(folder, frames);
  std::string firstAni, firstLog;
  for (const int jobs : {1, 2, 3, 8}) {
    SCOPED_TRACE(jobs);
    // Every run gets its own copy of the prepared state, so that nothing one run leaves in it can
    // reach the next.
    TSplash splash = prepared;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    run.Run();
    const std::string ani = ReadFileText(folder / "splash.ani");
    const std::string log = ReadFileText(folder / "splash.log");
    // The serial run comes first and is checked against the source frames. For the other thread
    // counts it is then enough that the bytes are the same.
    if (jobs == 1) {
      firstAni = ani;
      firstLog = log;
      // The serial run against the reader: every frame decodes to its own
      // dithered pixels.
      const AniFile read = LoadAni(folder / "splash.ani");
      ASSERT_EQ(read.Frames.size(), frames.size());
      for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.Frames[i], B15Of(Dithered(frames[i])));
      }
    } else {
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a failure.
      EXPECT_TRUE(ani == firstAni);
      EXPECT_EQ(log, firstLog);
    }
  }
}

// The most heap a start-up and a serial run hold at once over `frames`
// copies of one small frame.
std::size_t PeakHeapOfRun(int frames) {
  RunFolder folder;
  folder.WriteFrame("frame0000.bmp", Pattern(256, 2));
  for (int i = 1; i < frames; ++i) {
    // Padding to four digits gives every name the same length, so each costs the same memory. It
    // limits frames to 10000: with a fifth digit the unsigned 4 - number.size() would wrap round
    // to a huge length.
    const std::string number = std::to_string(i);
    std::filesystem::copy_file(folder / "frame0000.bmp",
                               folder / ("frame" + std::string(4 - number.size(), '0') + number + ".bmp"));
  }
  folder.WriteSettings("frame*.bmp", 30);
  // Made after the files are written and before the TSplash, so that the measured stretch holds
  // the start-up and the run but not the making of the folder.
  const test::PeakMemory memory;
  TSplash splash;
  EXPECT_THAT(PrepareRun(splash, folder.SettingsPath()), testing::IsEmpty());
  ConversionRun(splash, folder.SettingsPath(), {.jobs = 1}).Run();
  return memory.Bytes();
}

// A run holds a frame's table entry and its name to the end, and nothing
// else of it: a few dozen bytes per frame, where a string and two arrays in
// every record took more than a hundred.
#ifdef __linux__
// A process confined to one processor (as taskset does) gets one worker by
// default, not one per processor of the machine.
TEST(ConversionRun, TheDefaultJobsAreTheProcessorsTheProcessMayRunOn) {
  cpu_set_t saved;
  // The 0 stands for the calling thread. Its processors are saved here and put back before the
  // expectations, or later tests in this process would stay confined to one.
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  // Searches for the lowest permitted processor, because processor 0 need not be among those this
  // process may use.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int confined = DefaultJobCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(confined, 1);
  EXPECT_EQ(DefaultJobCount(), CPU_COUNT(&saved));
}
#endif

TEST(ConversionRun, HoldsOnlyATableEntryAndANamePerFrame) {
  constexpr int kFew = 50, kMany = 4000;
  const std::size_t few = PeakHeapOfRun(kFew), many = PeakHeapOfRun(kMany);
  // The sizes are unsigned: without this check a smaller second peak would wrap round in the
  // subtraction below.
  ASSERT_GT(many, few);
  // The difference drops what a run needs whatever its length. The division rounds down, so the
  // 3950 additional frames may take less than 3950 x 65 = 256750 bytes together.
  EXPECT_LE((many - few) / (kMany - kFew), 64u)
      << few << " bytes at " << kFew << " frames, " << many << " at " << kMany;
}

TEST(ConversionRun, StopsWithTheErrorOfTheEarliestFailingFrame) {
  for (const int jobs : {1, 2, 3}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    std::vector<Raster> frames(10, Pattern(256, 4));
    TSplash splash = Prepared(folder, frames);
    // Two frames are broken, and with several workers the later one may be met first. The error
    // must still be that of frame 4, as in a serial run.
    folder.WriteFrame("frame7.bmp", Pattern(320, 4));
    // This keeps the usual 54 bytes of BMP headers and 6 bytes of pixels, so the headers can be
    // read and the fault lies in the pixel data.
    std::filesystem::resize_file(folder / "frame4.bmp", 60);
    RecordingObserver view;
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    try {
      run.Run(&view);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), (folder / "frame4.bmp").string() + ": pixel data is truncated");
    }
    // Frames 0 to 3 are reported, and nothing after the failing frame, even if a worker had
    // already finished it.
    EXPECT_EQ(view.log.size(), 4u);
    EXPECT_EQ(folder.Entries().size(), 11u);  // the frames and splash.ini: no temporary
  }
}

// Cancels the run when it hears of a given frame.
class CancelAt : public RunObserver {
 public:
  CancelAt(ConversionRun& run, int frame) : run_(run), frame_(frame) {}
  void FrameFinished(const FinishedFrame& frame) override {
    // Counted before the cancel and also after it, so heard shows how many frames the run still
    // reported once it was cancelled.
    ++heard;
    if (frame.index == frame_) run_.Cancel();
  }
  int heard = 0;

 private:
  ConversionRun& run_;
  int frame_;
};

TEST(ConversionRun, ACancelledRunStopsWithinAFrameOrTwoAndReplacesNothing) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    RunFolder folder;
    TSplash splash = Prepared(folder, std::vector<Raster>(8, Pattern(256, 4)));
    folder.WriteText("splash.ani", "previous animation");
    folder.WriteText("splash.log", "previous log\r\n");
    const auto entriesBefore = folder.Entries();
    ConversionRun run(splash, folder.SettingsPath(), {.jobs = jobs});
    CancelAt cancel(run, 1);
    EXPECT_THROW(run.Run(&cancel), RunCancelled);
    // Frames 0 and 1 are heard up to the cancel; the bound allows one more of the eight.
    EXPECT_LE(cancel.heard, 3);
    EXPECT_EQ(ReadFileText(folder / "splash.ani"), "previous animation");
    EXPECT_EQ(ReadFileText(folder / "splash.log"), "previous log\r\n");
    EXPECT_EQ(folder.Entries(), entriesBefore);
  }
}

// Names in any script, end to end: frames named in Japanese, accented Latin or
// with characters outside the Basic Multilingual Plane, also in a sub-folder of
// the mask, listed from a settings file saved in each way users save it.
struct NameCase {
  const char* name;
  // A folder part is written with a backslash here, and the listed names keep it, while the files
  // are created with a slash.
  std::string mask;
  std::vector<std::string> files;   // as created below the settings folder
  std::vector<std::string> listed;  // as the source list names them
};

const NameCase kNameCases[] = {
    {"Japanese", "アニメ*.bmp", {"アニメ0000.bmp", "アニメ0001.bmp"}, {"アニメ0000.bmp", "アニメ0001.bmp"}},
    {"accented Latin", "ébauche_À*.bmp", {"ébauche_À1.bmp", "ébauche_À2.bmp"}, {"ébauche_À1.bmp", "ébauche_À2.bmp"}},
    {"outside the BMP",
     "\U0001F39E*.bmp",
     {"\U0001F39E01.bmp", "\U0001F39E02.bmp"},
     {"\U0001F39E01.bmp", "\U0001F39E02.bmp"}},
    {"folder part",
     "フォルダ\\コマ?.bmp",
     {"フォルダ/コマ1.bmp", "フォルダ/コマ2.bmp"},
     {"フォルダ\\コマ1.bmp", "フォルダ\\コマ2.bmp"}},
};

// Takes the result of Encode without a check, so the charset must be able to hold the text. That
// is true of UTF-16 for any valid UTF-8; the code page 932 form calls Encode itself and passes an
// empty result on.
std::string Encoded(const char* charset, const std::string& utf8) { return *Charset::Named(charset)->Encode(utf8); }

struct SettingsForm {
  const char* name;
  std::optional<std::string> (*encode)(const std::string& utf8);  // nothing: the form cannot hold the text
  const char* chosenEncoding;                                     // the user's --encoding, or null
};

// The first four forms must be recognised from the file alone, three of them by their byte order
// mark. Code page 932 has no mark, so its encoding is given as the user's choice.
const SettingsForm kSettingsForms[] = {
    {"UTF-8", [](const std::string& t) -> std::optional<std::string> { return t; }, nullptr},
    {"UTF-8 with mark", [](const std::string& t) -> std::optional<std::string> { return "\xEF\xBB\xBF" + t; }, nullptr},
    {"UTF-16LE", [](const std::string& t) -> std::optional<std::string> { return "\xFF\xFE" + Encoded("UTF-16LE", t); },
     nullptr},
    {"UTF-16BE", [](const std::string& t) -> std::optional<std::string> { return "\xFE\xFF" + Encoded("UTF-16BE", t); },
     nullptr},
    {"code page 932, chosen", [](const std::string& t) { return Charset::Named("CP932")->Encode(t); }, "CP932"},
};

TEST(ConversionRun, NamesInAnyScriptConvertFromEverySettingsForm) {
  // Kept across all names and all forms: every conversion has the same two pictures and frame
  // rate, so all must give the same animation.
  std::optional<std::string> firstAni;
  for (const NameCase& c : kNameCases) {
    for (const SettingsForm& form : kSettingsForms) {
      const std::string settingsText = "[ConvertSetting]\r\nSourceFileMask=" + c.mask + "\r\nSourceFPS=30\r\n";
      const std::optional<std::string> saved = form.encode(settingsText);
      if (!saved) continue;  // e.g. accented Latin in code page 932
      SCOPED_TRACE(std::string(c.name) + ", settings in " + form.name);

      RunFolder folder;
      // Makes the sub-folder of the last name case; for a plain name the parent is the run folder,
      // which exists, and nothing happens.
      std::filesystem::create_directories((folder / c.files[0]).parent_path());
      folder.WriteFrame(c.files[0], Pattern(256, 2));
      folder.WriteFrame(c.files[1], Pattern(256, 2, 128));
      folder.WriteText("splash.ini", *saved);
      std::optional<Charset> chosen;
      if (form.chosenEncoding) chosen = Charset::Named(form.chosenEncoding);

      TSplash splash;
      ASSERT_THAT(PrepareRun(splash, folder.SettingsPath(), UnloadableFrames::Stop, chosen), testing::IsEmpty());
      ASSERT_EQ(splash.FrameCount, 2);
      EXPECT_EQ(splash.FileNames[0], c.listed[0]);
      EXPECT_EQ(splash.FileNames[1], c.listed[1]);

      RecordingObserver view;
      ConversionRun(splash, folder.SettingsPath()).Run(&view);
      ASSERT_EQ(view.log.size(), 2u);
      // At 30 frames per second a frame lasts two VSyncs, so frame 1 starts at 2.
      EXPECT_THAT(view.log[1], testing::StartsWith("Frame:1 " + c.listed[1] + " VSync:2 "));
      // Here the log is UTF-8, without a mark.
      EXPECT_EQ(ReadFileText(folder / "splash.log"), view.log[0] + "\r\n" + view.log[1] + "\r\n");
      const std::string ani = ReadFileText(folder / "splash.ani");
      if (!firstAni) firstAni = ani;
      EXPECT_EQ(ani, *firstAni);  // the names never reach the animation
    }
  }
}

}  // namespace
}  // namespace tavrin
