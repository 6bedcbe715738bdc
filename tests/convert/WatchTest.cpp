#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "ChangedFolder.h"
#include "RunFixture.h"
#include "WatchedProject.h"
#include "common/FolderWatcher.h"
#include "convert/ConversionRun.h"
#include "convert/Startup.h"
#include "convert/Watch.h"
#include "convert/WatchPlan.h"
#include "raster/BmpWriter.h"

namespace tavrin {
namespace {

using test::ExpectFreshOutputs;
using test::FrameImage;
using test::FrameName;
using test::kFrames;
using test::Pattern;
using test::ReadFileText;
using test::RunFolder;
using test::SaveFrame;
using test::SaveSettings;
using test::SaveText;
using test::TempDir;
using test::WatchedProject;
using test::WithFrames;
using testing::ElementsAre;
using testing::HasSubstr;

// The passes a watch reports, for a test to wait on; a pass can be held (its
// report does not return) until the test lets it go.
class PassLog : public WatchObserver {
 public:
  void PassFinished(const PassReport& report) override {
    std::unique_lock lock(mutex_);
    reports_.push_back(report);
    changed_.notify_all();
    changed_.wait(lock, [&] { return held_ != report.number; });
  }

  // The report of pass number, once it came; a failure after a generous time
  // (a guard against a hang, not a timing).
  PassReport WaitFor(int number) {
    std::unique_lock lock(mutex_);
    const bool came =
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return static_cast<int>(reports_.size()) >= number; });
    if (!came) {
      ADD_FAILURE() << "no pass " << number;
      return {};
    }
    return reports_[static_cast<std::size_t>(number - 1)];
  }

  void Hold(int number) {
    std::lock_guard lock(mutex_);
    held_ = number;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = 0;
    changed_.notify_all();
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(reports_.size());
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PassReport> reports_;
  int held_ = 0;
};

// A watch on its own thread, stopped and joined at the end of the test.
class RunningWatch {
 public:
  RunningWatch(const RunFolder& folder, PassLog& log, std::uint64_t maxBytes = 0,
               std::chrono::milliseconds quiet = std::chrono::milliseconds(20))
      : watch_({.settingsPath = folder.SettingsPath(), .run = {.jobs = 2, .maxBytes = maxBytes}, .quiet = quiet}, log),
        thread_([this] { watch_.Run(); }) {}
  ~RunningWatch() { Stop(); }
  void Stop() {
    watch_.Stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  Watch watch_;
  std::thread thread_;
};

TEST(Watch, ConvertsAtOnceThenOnEachChangeEncodingOnlyWhatChanged) {
  RunFolder folder;
  WithFrames(folder);
  PassLog log;
  RunningWatch watch(folder, log);
  const PassReport first = log.WaitFor(1);
  EXPECT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.frames, kFrames);
  EXPECT_EQ(first.encoded, kFrames);
  EXPECT_EQ(first.bytes, std::filesystem::file_size(folder / "splash.ani"));

  SaveFrame(folder, FrameName(3), Pattern(256, 8, 50));
  const PassReport second = log.WaitFor(2);
  EXPECT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.encoded, 1);
  ExpectFreshOutputs(folder);

  SaveSettings(folder, 12);
  const PassReport third = log.WaitFor(3);
  EXPECT_EQ(third.encoded, kFrames);
  ExpectFreshOutputs(folder);

  watch.Stop();
  EXPECT_EQ(log.Count(), 3);
  EXPECT_THAT(folder.Entries(), ElementsAre("frame0.bmp", "frame1.bmp", "frame2.bmp", "frame3.bmp", "frame4.bmp",
                                            "splash.ani", "splash.ini", "splash.log"));
}

// With a tolerance the pass reports its cost and keeps the frames it encoded:
// after one frame changed it encodes that one alone; a fit chooses again on
// every pass; each pass writes what a fresh conversion does.
TEST(Watch, ATolerancesCostIsReportedAndAFitChoosesOnEveryPass) {
  RunFolder folder;
  WithFrames(folder);
  const std::string settings = "[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\n";
  SaveText(folder, "splash.ini", settings + "Tolerance=2\r\n");
  PassLog log;
  RunningWatch watch(folder, log);
  const PassReport first = log.WaitFor(1);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_THAT(first.cost, testing::StartsWith("Tolerance 2: " + std::to_string(first.bytes) + " bytes, "));
  ExpectFreshOutputs(folder);
  SaveFrame(folder, FrameName(3), FrameImage(1));
  const PassReport second = log.WaitFor(2);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.encoded, 1);
  ExpectFreshOutputs(folder);

  SaveText(folder, "splash.ini", settings + "MaxSize=" + std::to_string(second.bytes) + "\r\nFit=1\r\n");
  const PassReport third = log.WaitFor(3);
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_THAT(third.cost, testing::StartsWith("Fit within " + std::to_string(second.bytes) + " bytes: "));
  ExpectFreshOutputs(folder);
  SaveFrame(folder, FrameName(4), FrameImage(2));
  const PassReport fourth = log.WaitFor(4);
  ASSERT_TRUE(fourth.ok) << fourth.error;
  ExpectFreshOutputs(folder);
}

// Many frames saved at once, while a pass is under way, make one pass.
TEST(Watch, FramesSavedTogetherMakeOnePass) {
  RunFolder folder;
  WithFrames(folder);
  PassLog log;
  log.Hold(1);
  RunningWatch watch(folder, log);
  log.WaitFor(1);
  for (int i = kFrames; i < kFrames + 30; ++i) folder.WriteFrame(FrameName(i), FrameImage(i % 7));
  log.Release();
  const PassReport second = log.WaitFor(2);
  EXPECT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.frames, kFrames + 30);
  EXPECT_EQ(second.encoded, 30);
  // The next change is the next pass: nothing came between.
  SaveFrame(folder, FrameName(1), Pattern(256, 8, 33));
  EXPECT_EQ(log.WaitFor(3).frames, kFrames + 30);
  ExpectFreshOutputs(folder);
}

// A frame caught half written fails its pass, which keeps the previous files;
// the frame complete is converted on the next change.
TEST(Watch, AFrameStillBeingWrittenIsTakenOnItsNextChange) {
  RunFolder folder;
  WithFrames(folder);
  PassLog log;
  RunningWatch watch(folder, log);
  ASSERT_TRUE(log.WaitFor(1).ok);
  const std::string ani = ReadFileText(folder / "splash.ani");
  const std::string logText = ReadFileText(folder / "splash.log");

  const std::string whole = [&] {
    SaveBmp24(Pattern(256, 8, 66), folder / "whole.part");
    return ReadFileText(folder / "whole.part");
  }();
  SaveText(folder, FrameName(2), whole.substr(0, whole.size() / 2));
  const PassReport failed = log.WaitFor(2);
  EXPECT_FALSE(failed.ok);
  ASSERT_EQ(failed.problems.size(), 1u);
  EXPECT_THAT(failed.problems[0], HasSubstr(FrameName(2)));
  EXPECT_TRUE(ReadFileText(folder / "splash.ani") == ani);
  EXPECT_EQ(ReadFileText(folder / "splash.log"), logText);

  SaveText(folder, FrameName(2), whole);
  const PassReport retried = log.WaitFor(3);
  EXPECT_TRUE(retried.ok) << retried.error;
  EXPECT_EQ(retried.encoded, 1);
  std::filesystem::remove(folder / "whole.part");
  ExpectFreshOutputs(folder);
}

// Frames in a sub-folder the mask names are watched there, from when the
// folder appears.
TEST(Watch, FollowsFramesInTheMasksSubFolder) {
  RunFolder folder;
  folder.WriteSettings("art/frame*.bmp", 30);
  PassLog log;
  RunningWatch watch(folder, log);
  EXPECT_FALSE(log.WaitFor(1).ok);
  std::filesystem::create_directory(folder / "staging");
  for (int i = 0; i < 3; ++i) folder.WriteFrame("staging/" + FrameName(i), FrameImage(i));
  std::filesystem::rename(folder / "staging", folder / "art");
  const PassReport second = log.WaitFor(2);
  EXPECT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.frames, 3);
  SaveFrame(folder, "art/" + FrameName(1), Pattern(256, 8, 20));
  const PassReport third = log.WaitFor(3);
  EXPECT_TRUE(third.ok) << third.error;
  EXPECT_EQ(third.encoded, 1);
}

// Changes a test scripts at times of its own: the watch's clock runs only as
// far as its waits take it, and each step's files are written when the watch
// reaches the step. The watch ends when the script does.
class ScriptedChanges : public ChangeSource {
 public:
  struct Step {
    std::chrono::milliseconds at;
    std::filesystem::path folder;
    std::string name;
    std::function<void()> act;
  };

  explicit ScriptedChanges(std::vector<Step> steps) : steps_(std::move(steps)) {}

  std::vector<int> Watch(const std::vector<FolderToWatch>& folders) override {
    watched_.clear();
    for (const FolderToWatch& folder : folders) watched_.push_back(folder.path);
    return std::vector<int>(folders.size(), 0);
  }

  std::vector<Change> Wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::vector<Change> changes;
    if (interrupted_) return changes;
    if (next_ == steps_.size() && !timeout) interrupted_ = true;
    if (next_ == steps_.size() || (timeout && steps_[next_].at > now_ + *timeout)) {
      if (timeout) now_ += *timeout;
      return changes;
    }
    now_ = std::max(now_, steps_[next_].at);
    for (; next_ < steps_.size() && steps_[next_].at <= now_; ++next_) {
      const Step& step = steps_[next_];
      if (step.act) step.act();
      // A folder not watched tells nothing.
      for (std::size_t i = 0; i < watched_.size(); ++i) {
        if (watched_[i] == step.folder) changes.push_back({i, step.name});
      }
    }
    return changes;
  }

  void Interrupt() override { interrupted_ = true; }
  bool Interrupted() const override { return interrupted_; }
  std::chrono::steady_clock::time_point Now() const override { return std::chrono::steady_clock::time_point() + now_; }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<std::filesystem::path> watched_;
  std::chrono::milliseconds now_{0};
  bool interrupted_ = false;
};

// When each pass came, on the script's clock, and how many frames it saw.
class PassTimes : public WatchObserver {
 public:
  struct Pass {
    long long at;
    int frames;
    bool operator==(const Pass&) const = default;
  };
  explicit PassTimes(const ChangeSource& clock) : clock_(clock) {}
  void PassFinished(const PassReport& report) override {
    passes.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now().time_since_epoch()).count(),
                      report.ok ? report.frames : -1});
  }
  std::vector<Pass> passes;

 private:
  const ChangeSource& clock_;
};

void PrintTo(const PassTimes::Pass& pass, std::ostream* out) {
  *out << "{" << pass.at << " ms, " << pass.frames << "}";
}

// A renderer's batch: frames saved count times, gap(i) ms apart, each with a
// line appended to its log beside them halfway to the next; returns the time
// of the last frame.
long long Batch(const RunFolder& folder, std::vector<ScriptedChanges::Step>& steps, long long from, int first,
                int count, const std::function<long long(int)>& gap) {
  long long at = from;
  for (int i = first; i < first + count; ++i) {
    const std::string name = "frame" + std::to_string(1000 + i) + ".bmp";
    steps.push_back({std::chrono::milliseconds(at), folder.Path(), name,
                     [&folder, name, i] { folder.WriteFrame(name, Pattern(256, 8, i % 90)); }});
    const long long next = gap(i);
    steps.push_back({std::chrono::milliseconds(at + next / 2), folder.Path(), "render.log",
                     [&folder, i] { std::ofstream(folder / "render.log", std::ios::app) << "frame " << i << "\n"; }});
    at += next;
  }
  return at - gap(first + count - 1);
}

// Only changes that matter start or prolong the quiet period (300 ms), and
// once it has passed the pass sees every frame saved until then.
TEST(Watch, MakesOnePassOnceWhatMattersHasBeenQuiet) {
  struct Case {
    const char* name;
    std::function<std::vector<ScriptedChanges::Step>(const RunFolder&, std::vector<PassTimes::Pass>&)> script;
  };
  const Case cases[] = {
      {"200 frames up to 0.3 s apart, in a seeded order of gaps, a log growing beside them",
       [](const RunFolder& folder, std::vector<PassTimes::Pass>& expected) {
         std::vector<ScriptedChanges::Step> steps;
         std::mt19937 random(27);
         std::vector<long long> gaps(200);
         for (long long& gap : gaps) gap = static_cast<long long>(random() % 301);
         gaps[7] = 300;
         const long long last =
             Batch(folder, steps, 1000, 0, 200, [&](int i) { return gaps[static_cast<std::size_t>(i)]; });
         expected.push_back({last + 300, 201});
         return steps;
       }},
      {"frames tens of ms apart right after a pass",
       [](const RunFolder& folder, std::vector<PassTimes::Pass>& expected) {
         std::vector<ScriptedChanges::Step> steps;
         const long long last = Batch(folder, steps, 0, 0, 5, [](int) { return 40; });
         expected.push_back({last + 300, 6});
         return steps;
       }},
      {"a pause longer than the quiet period between two batches",
       [](const RunFolder& folder, std::vector<PassTimes::Pass>& expected) {
         std::vector<ScriptedChanges::Step> steps;
         long long last = Batch(folder, steps, 100, 0, 10, [](int) { return 100; });
         expected.push_back({last + 300, 11});
         last = Batch(folder, steps, last + 301, 10, 10, [](int) { return 100; });
         expected.push_back({last + 300, 21});
         return steps;
       }},
      {"only other files: a log and a temporary of splash.ani",
       [](const RunFolder& folder, std::vector<PassTimes::Pass>&) {
         std::vector<ScriptedChanges::Step> steps;
         for (int i = 0; i < 20; ++i) {
           steps.push_back({std::chrono::milliseconds(100 * i), folder.Path(), "render.log", nullptr});
           steps.push_back({std::chrono::milliseconds(100 * i + 50), folder.Path(), "splash.ani.tmp-a1B2c3", nullptr});
         }
         return steps;
       }},
      {"the settings file",
       [](const RunFolder& folder, std::vector<PassTimes::Pass>& expected) {
         expected.push_back({500 + 300, 1});
         return std::vector<ScriptedChanges::Step>{
             {std::chrono::milliseconds(500), folder.Path(), "SPLASH.INI", nullptr}};
       }},
      {"frames in the mask's folders, made one by one after the start",
       [](const RunFolder& folder, std::vector<PassTimes::Pass>& expected) {
         folder.WriteSettings("a/b/frame*.bmp", 30);
         std::filesystem::remove(folder / "frame0000.bmp");
         std::vector<ScriptedChanges::Step> steps{
             {std::chrono::milliseconds(100), folder.Path(), "a",
              [&] { std::filesystem::create_directory(folder / "a"); }},
             {std::chrono::milliseconds(200), folder / "a", "b",
              [&] { std::filesystem::create_directory(folder / "a" / "b"); }},
         };
         for (int i = 0; i < 3; ++i) {
           const std::string name = FrameName(i);
           steps.push_back({std::chrono::milliseconds(300 + 200 * i), folder / "a" / "b", name,
                            [&folder, name] { folder.WriteFrame("a/b/" + name, Pattern(256, 8)); }});
         }
         expected.push_back({700 + 300, 3});
         return steps;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder;
    folder.WriteFrame("frame0000.bmp", Pattern(256, 8, 200));
    folder.WriteSettings("frame*.bmp", 30);
    std::vector<PassTimes::Pass> expected{{0, -2}};
    ScriptedChanges script(c.script(folder, expected));
    PassTimes log(script);
    Watch({.settingsPath = folder.SettingsPath(), .run = {.jobs = 2}, .changes = &script}, log).Run();
    ASSERT_FALSE(log.passes.empty());
    expected[0].frames = log.passes[0].frames;  // the first pass, whatever it finds
    EXPECT_EQ(log.passes, expected);
  }
}

// Each real change the watch must follow, in a project whose frames are in
// a folder of their own, some of them links to a render folder beside it:
// after each, the watch settles with a successful pass whose splash.ani and
// log are a fresh conversion's.
TEST(Watch, FollowsFoldersReplacedMadeOrReachedThroughLinks) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& project, const std::filesystem::path& renders)> change;
    // Not on Windows: links need a privilege there, and a folder with a
    // watched folder inside cannot be renamed.
    bool windows = true;
  };
  const auto saveFrame = [](const std::filesystem::path& path, int base) {
    SaveBmp24(Pattern(256, 8, base), path.parent_path() / "saving.part");
    std::filesystem::rename(path.parent_path() / "saving.part", path);
  };
  const Case cases[] = {
      {"the frames' folder replaced", [&](const auto& project, const auto&) { test::ReplaceFolder(project / "art"); }},
      {"a frame saved in the replaced frames' folder",
       [&](const auto& project, const auto&) { saveFrame(project / "art" / FrameName(1), 11); }},
      {"the settings folder replaced", [&](const auto& project, const auto&) { test::ReplaceFolder(project); }, false},
      {"a frame saved in the replaced settings folder's frames",
       [&](const auto& project, const auto&) { saveFrame(project / "art" / FrameName(2), 22); }},
      {"a linked frame's target saved", [&](const auto&, const auto& renders) { saveFrame(renders / "r1.bmp", 33); },
       false},
      {"a linked frame's target written in place",
       [&](const auto&, const auto& renders) { SaveBmp24(Pattern(256, 8, 44), renders / "r1.bmp"); }, false},
      {"a link retargeted",
       [&](const auto& project, const auto&) {
         std::filesystem::create_symlink("../../renders/r2.bmp", project / "art" / "link.part");
         std::filesystem::rename(project / "art" / "link.part", project / "art" / FrameName(3));
       },
       false},
      {"the new target saved", [&](const auto&, const auto& renders) { saveFrame(renders / "r2.bmp", 55); }, false},
      {"the render folder replaced",
       [&](const auto&, const auto& renders) {
         test::ReplaceFolder(renders);
         saveFrame(renders / "r2.bmp", 66);
       },
       false},
  };
  TempDir root;
  const std::filesystem::path project = root / "project";
  const std::filesystem::path renders = root / "renders";
  std::filesystem::create_directories(project / "art");
  std::filesystem::create_directories(renders);
  for (int i = 0; i < 3; ++i) SaveBmp24(Pattern(256, 8, i * 9), project / "art" / FrameName(i));
  for (int i = 1; i <= 2; ++i) SaveBmp24(Pattern(256, 8, 100 + i), renders / ("r" + std::to_string(i) + ".bmp"));
#ifdef _WIN32
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
  std::filesystem::create_symlink("../../renders/r1.bmp", project / "art" / FrameName(3));
#endif
  root.Write("project/splash.ini", "[ConvertSetting]\r\nSourceFileMask=art/frame*.bmp\r\nSourceFPS=30\r\n");
  WatchedProject watch((project / "splash.ini").string(), {project / "art"});
  ASSERT_EQ(watch.CheckOutputs(watch.Settle(), {}, project), "");
  for (const Case& c : cases) {
    if (kWindows && !c.windows) continue;
    SCOPED_TRACE(c.name);
    const test::OutputPair before = test::ReadOutputs(project);
    c.change(project, renders);
    const WatchedProject::Settled settled = watch.Settle();
    ASSERT_FALSE(settled.passes.empty());
    EXPECT_TRUE(settled.passes.back().ok)
        << settled.passes.back().error << testing::PrintToString(settled.passes.back().problems);
    EXPECT_EQ(watch.CheckOutputs(settled, before, project), "");
  }
}

// What a pass reads through links is watched where the system finds it: a
// settings file that is a link to a shared one, and a frame linked through a
// folder link on its way (frame3 -> ../renders/current/r.bmp, current -> v1).
// After each change the watch settles with a pass whose outputs are a fresh
// conversion's. (inotify keeps one queue in the order of the changes, so the
// markers in the project are seen after any change made before them.)
TEST(Watch, FollowsASettingsFileLinkAndFolderLinksOnAFramesWay) {
#ifdef _WIN32
  GTEST_SKIP() << "links need a privilege on Windows";
#else
  TempDir root;
  const std::filesystem::path project = root / "project";
  const std::filesystem::path shared = root / "shared";
  const std::filesystem::path renders = project / "renders";
  std::filesystem::create_directories(project / "art");
  std::filesystem::create_directories(shared);
  for (int i = 0; i < 3; ++i) SaveBmp24(Pattern(256, 8, i * 9), project / "art" / FrameName(i));
  for (int v = 1; v <= 2; ++v) {
    std::filesystem::create_directories(renders / ("v" + std::to_string(v)));
    SaveBmp24(Pattern(256, 8, 100 + v), renders / ("v" + std::to_string(v)) / "r.bmp");
  }
  std::filesystem::create_directory_symlink("v1", renders / "current");
  std::filesystem::create_symlink("../renders/current/r.bmp", project / "art" / FrameName(3));
  const auto writeSettings = [&](const std::string& name, int fps) {
    std::ofstream(shared / name, std::ios::binary)
        << "[ConvertSetting]\r\nSourceFileMask=art/frame*.bmp\r\nSourceFPS=" << fps << "\r\n";
  };
  writeSettings("splash.ini", 30);
  std::filesystem::create_symlink("../shared/splash.ini", project / "splash.ini");
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the shared settings file written in place", [&] { writeSettings("splash.ini", 12); }},
      {"the shared settings file saved over",
       [&] {
         writeSettings("saving.part", 20);
         std::filesystem::rename(shared / "saving.part", shared / "splash.ini");
       }},
      {"the folder link on the frame's way retargeted",
       [&] {
         std::filesystem::create_directory_symlink("v2", renders / "current.part");
         std::filesystem::rename(renders / "current.part", renders / "current");
       }},
      {"the new target written in place", [&] { SaveBmp24(Pattern(256, 8, 77), renders / "v2" / "r.bmp"); }},
  };
  WatchedProject watch((project / "splash.ini").string(), {project / "art"});
  ASSERT_EQ(watch.CheckOutputs(watch.Settle(), {}, project), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::OutputPair before = test::ReadOutputs(project);
    c.change();
    const WatchedProject::Settled settled = watch.Settle();
    ASSERT_FALSE(settled.passes.empty());
    EXPECT_TRUE(settled.passes.back().ok) << settled.passes.back().error;
    EXPECT_EQ(watch.CheckOutputs(settled, before, project), "");
  }
#endif
}

// Only the folders that hold what a pass reads (the settings file's, the
// frames') are watched for writes to their files; those on the way to them,
// the folders above the project among them, only for their entries' names.
TEST(WatchPlan, WatchesWritesOnlyInTheFoldersAPassReadsFrom) {
  TempDir root;
  const std::filesystem::path project = root / "project";
  SaveBmp24(Pattern(256, 8), root.Write("project/a/art/frame0.bmp", ""));
  root.Write("project/splash.ini", "[ConvertSetting]\r\nSourceFileMask=a/art/frame*.bmp\r\nSourceFPS=30\r\n");
  const std::vector<FolderToWatch> folders = WatchPlan((project / "splash.ini").string(), std::nullopt).Folders();
  std::vector<std::filesystem::path> writes;
  std::vector<std::filesystem::path> names;
  for (const FolderToWatch& folder : folders) (folder.namesOnly ? names : writes).push_back(folder.path);
  EXPECT_THAT(writes, ElementsAre(project, project / "a" / "art"));
  EXPECT_THAT(names, testing::Contains(root.Path()));
  EXPECT_THAT(names, testing::Contains(project / "a"));
  EXPECT_EQ(names.size() + writes.size(), folders.size());
}

TEST(Watch, APassOverTheBudgetKeepsThePreviousFilesAndSaysSo) {
  RunFolder folder;
  WithFrames(folder);
  PassLog log;
  RunningWatch watch(folder, log, 64);
  const PassReport report = log.WaitFor(1);
  EXPECT_FALSE(report.ok);
  EXPECT_TRUE(report.overBudget);
  EXPECT_THAT(report.error, HasSubstr("over the budget of 64 bytes"));
  EXPECT_FALSE(std::filesystem::exists(folder / "splash.ani"));
}

}  // namespace
}  // namespace tavrin
