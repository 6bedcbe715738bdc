// Fault injection over a whole conversion by tavrin-cli: every file operation
// in turn fails, and separately the process is killed there. Whatever k is,
// the folder holds the previous splash.ani and log byte for byte or both new
// ones, and no temporary (after a SIGKILL, none once the next run has
// started); a failure's message names the file and the operation, and the
// exit status is the documented one. Then the same for every operation that
// undoes a failed replacement of the log, as a second fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "FaultyFileSystem.h"
#include "RunFixture.h"
#include "cli/Cli.h"
#include "common/FileSystem.h"
#include "common/TemporaryName.h"

namespace tavrin {
namespace {

using test::FaultyFileSystem;
using test::FileOperation;
using test::Pattern;
using test::RunFolder;
using testing::HasSubstr;

constexpr const char* kOldAni = "previous splash.ani";
constexpr const char* kOldLog = "previous log\r\n";

// With unnamed temporaries a kill is SIGKILL (nothing of the program runs
// after it); with named ones it is SIGTERM, whose handler removes them. The
// file system of named temporaries has no hard links either, as FAT has not:
// the previous splash.ani is kept as a copy there.
enum class Temporaries { Unnamed, Named };

std::string ModeName(const testing::TestParamInfo<Temporaries>& info) {
  return info.param == Temporaries::Unnamed ? "Unnamed" : "Named";
}

// What the folder holds after a run.
struct Outcome {
  std::string ani;
  std::string log;
  std::vector<std::string> temporaries;
};

// The verb a failure of the operation is reported with.
std::string VerbFor(const FileOperation& op) {
  if (op.name == "link") return "create";
  if (op.name == "seek") return "write";
  if (op.name == "sync") return "flush";
  if (op.name == "rename") return "replace";
  if (op.name == "status") return "open";
  return op.name;
}

class FaultInjection : public testing::TestWithParam<Temporaries> {
 protected:
  // A folder with two frames, their settings and a previous pair.
  static std::unique_ptr<RunFolder> PreparedFolder() {
    auto folder = std::make_unique<RunFolder>();
    folder->WriteFrame("frame0.bmp", Pattern(256, 4));
    folder->WriteFrame("frame1.bmp", Pattern(256, 4, 128));
    folder->WriteSettings();
    folder->WriteText("splash.ani", kOldAni);
    folder->WriteText("splash.log", kOldLog);
    return folder;
  }

  void SetUp() override {
    if (GetParam() == Temporaries::Unnamed) {
      const int fd = SystemFiles().CreateUnnamed(folder_->Path() / "probe");
      if (fd < 0) GTEST_SKIP() << "no unnamed files in " << folder_->Path();
      SystemFiles().Close(fd);
    }
    FaultyFileSystem counting;
    Run(*folder_, counting, &reference_);
    ASSERT_EQ(reference_.status, kExitOk) << reference_.err;
    operations_ = counting.Operations();
    newAni_ = test::ReadFileText(*folder_ / "splash.ani");
    newLog_ = test::ReadFileText(*folder_ / "splash.log");
    ASSERT_NE(newAni_, kOldAni);
  }

  struct Result {
    int status = -1;
    std::string err;
  };

  // A fresh folder run with the k-th operation failed or killed.
  struct Trial {
    Result result;
    Outcome outcome;
    Outcome afterNextRun;  // a clean run in the same folder
    bool killed = false;
    std::size_t attempted = 0;  // operations
  };
  enum class Injection { Fail, Kill };

  // firstFault, when given, is failed as well: k is then a second fault.
  Trial RunInjected(int k, Injection injection, int firstFault = 0) const {
    const auto folder = PreparedFolder();
    FaultyFileSystem files;
    if (firstFault > 0) files.FailAt(firstFault);
    if (injection == Injection::Fail) files.FailAt(k);
    if (injection == Injection::Kill) files.KillAt(k);
    Trial trial;
    Run(*folder, files, &trial.result);
    trial.outcome = Inspect(*folder);
    trial.killed = files.Killed();
    trial.attempted = files.Operations().size();
    FaultyFileSystem clean;
    Result next;
    Run(*folder, clean, &next);
    EXPECT_EQ(next.status, kExitOk) << next.err;
    trial.afterNextRun = Inspect(*folder);
    // Messages name this folder's files; the expectations, the reference run's.
    const std::string here = folder->Path().string(), there = folder_->Path().string();
    for (std::size_t at; (at = trial.result.err.find(here)) != std::string::npos;) {
      trial.result.err.replace(at, here.size(), there);
    }
    return trial;
  }

  // Runs tavrin-cli on the folder with files in use; status -1 when killed.
  void Run(const RunFolder& folder, FaultyFileSystem& files, Result* result) const {
    if (GetParam() == Temporaries::Named) {
      files.RefuseUnnamed();
      files.RefuseHardLinks();
    }
    const ScopedFileSystem scope(files);
    std::ostringstream out, err;
    // One thread, so the operations come in the same order every time.
    const std::vector<std::string> args{"-q", "-j", "1", folder.SettingsPath()};
    try {
      result->status = RunCli(args, out, err, false);
    } catch (const test::ProcessKilled&) {
      files.CloseAll();  // as the kernel does for a dead process
    }
    result->err = err.str();
  }

  static Outcome Inspect(const RunFolder& folder) {
    Outcome outcome{test::ReadFileText(folder / "splash.ani"), test::ReadFileText(folder / "splash.log"), {}};
    for (const std::string& name : folder.Entries()) {
      if (name != "frame0.bmp" && name != "frame1.bmp" && name != "splash.ini" && name != "splash.ani" &&
          name != "splash.log") {
        outcome.temporaries.push_back(name);
      }
    }
    return outcome;
  }

  // Operations of the clean run before the k-th that are named so.
  int CountBefore(int k, const std::string& name) const {
    return static_cast<int>(std::count_if(operations_.begin(), operations_.begin() + (k - 1),
                                          [&](const FileOperation& op) { return op.name == name; }));
  }

  // The first operation on an output: before it, the start-up checks run.
  int FirstOutputOperation() const {
    const auto it =
        std::find_if(operations_.begin(), operations_.end(), [](const FileOperation& op) { return op.writing; });
    return static_cast<int>(it - operations_.begin()) + 1;
  }

  // The operation that replaces the log with the new one.
  int LogRename() const {
    const auto it = std::find_if(operations_.begin(), operations_.end(), [&](const FileOperation& op) {
      return op.name == "rename" && op.file == *folder_ / "splash.log";
    });
    return static_cast<int>(it - operations_.begin()) + 1;
  }

  static std::string TraceFor(int k, const std::vector<FileOperation>& operations) {
    const FileOperation& op = operations[static_cast<std::size_t>(k - 1)];
    return "operation " + std::to_string(k) + " of " + std::to_string(operations.size()) + ": " + op.name + " " +
           op.file.string();
  }
  std::string TraceFor(int k) const { return TraceFor(k, operations_); }

  std::unique_ptr<RunFolder> folder_ = PreparedFolder();
  Result reference_;
  std::vector<FileOperation> operations_;
  std::string newAni_, newLog_;
};

TEST_P(FaultInjection, EveryFailedOperationKeepsThePairAndSaysWhatFailed) {
  ASSERT_GT(operations_.size(), 10u);
  // The folder is locked exclusively for the sweep, then shared.
  const auto TurnsTheFolderLockShared = [this](int k) {
    const auto isLock = [](const FileOperation& o) { return o.name == "lock folder"; };
    return isLock(operations_[static_cast<std::size_t>(k - 1)]) &&
           std::any_of(operations_.begin(), operations_.begin() + (k - 1), isLock);
  };
  for (int k = 1; k <= static_cast<int>(operations_.size()); ++k) {
    const FileOperation& op = operations_[static_cast<std::size_t>(k - 1)];
    SCOPED_TRACE(TraceFor(k));
    const Trial trial = RunInjected(k, Injection::Fail);
    const Result& result = trial.result;
    const Outcome& outcome = trial.outcome;
    EXPECT_THAT(trial.afterNextRun.temporaries, testing::IsEmpty());
    if (op.name == "link existing") {
      // Where no hard link can be made, the previous splash.ani is copied.
      EXPECT_EQ(result.status, kExitOk) << result.err;
      EXPECT_EQ(outcome.ani, newAni_);
      EXPECT_EQ(outcome.log, newLog_);
      EXPECT_THAT(outcome.temporaries, testing::IsEmpty());
      continue;
    }
    if (op.name == "remove") {
      // Only the copy of the previous splash.ani kept during the commit is
      // removed in a run that succeeds: it is left to the next run.
      EXPECT_EQ(result.status, kExitOk) << result.err;
      EXPECT_EQ(outcome.ani, newAni_);
      EXPECT_EQ(outcome.log, newLog_);
      ASSERT_EQ(outcome.temporaries.size(), 1u);
      EXPECT_THAT(outcome.temporaries[0], testing::StartsWith("splash.ani.tmp-"));
      continue;
    }
    EXPECT_THAT(outcome.temporaries, testing::IsEmpty());

    const std::string failure = "Cannot " + VerbFor(op) + " file \"" + op.file.string() + "\". Input/output error";
    if (TurnsTheFolderLockShared(k)) {
      // The sweep's lock, once let go, must be had again shared: the run
      // never goes on without its claim.
      EXPECT_EQ(result.status, kExitRunFailed);
      EXPECT_EQ(result.err, "tavrin-cli: Cannot lock the folder \"" + op.file.string() +
                                "\" for the conversion: Input/output error\n");
      EXPECT_EQ(outcome.ani, kOldAni);
      EXPECT_EQ(outcome.log, kOldLog);
    } else if (op.file == folder_->Path() || (op.name == "close" && !op.writing)) {
      // The new files are in place (a failed flush of the folder leaves
      // only a power cut to undo them; without the folder's lock the run
      // goes on and sweeps nothing); a file that was read in full is not
      // worse for its close.
      EXPECT_EQ(result.status, kExitOk) << result.err;
      EXPECT_EQ(outcome.ani, newAni_);
      EXPECT_EQ(outcome.log, newLog_);
    } else if (op.file.filename() == "splash.ini") {
      // A settings file that cannot be read gives every setting its default,
      // as the platform's profile reader does: start-up problems.
      EXPECT_EQ(result.status, kExitStartupProblems);
      EXPECT_THAT(result.err, HasSubstr("SourceFPS is zero."));
      EXPECT_EQ(outcome.ani, kOldAni);
      EXPECT_EQ(outcome.log, kOldLog);
    } else if (op.name == "rename" && op.file.filename() == "splash.log") {
      // The new splash.ani was in place already: the previous one went back.
      EXPECT_EQ(result.status, kExitRunFailed);
      EXPECT_EQ(result.err, "tavrin-cli: " + failure + "\n");
      EXPECT_EQ(outcome.ani, kOldAni);
      EXPECT_EQ(outcome.log, kOldLog);
    } else {
      EXPECT_EQ(result.status, k < FirstOutputOperation() ? kExitStartupProblems : kExitRunFailed);
      EXPECT_THAT(result.err, HasSubstr(failure));
      EXPECT_EQ(outcome.ani, kOldAni);
      EXPECT_EQ(outcome.log, kOldLog);
    }
  }
}

TEST_P(FaultInjection, EveryKillKeepsThePairAndLeavesNoTemporary) {
  for (int k = 1; k <= static_cast<int>(operations_.size()); ++k) {
    SCOPED_TRACE(TraceFor(k));
    const Trial trial = RunInjected(k, Injection::Kill);
    const Outcome& outcome = trial.outcome;
    ASSERT_TRUE(trial.killed);
    EXPECT_EQ(trial.result.status, -1);
    // Whatever a kill left, the next run in the folder removes.
    EXPECT_THAT(trial.afterNextRun.temporaries, testing::IsEmpty());
    EXPECT_EQ(trial.afterNextRun.ani, newAni_);
    EXPECT_EQ(trial.afterNextRun.log, newLog_);

    const int renamed = CountBefore(k, "rename");
    if (GetParam() == Temporaries::Named) {
      // The handler removed the named temporaries; while the targets were
      // being replaced it waited until both were.
      EXPECT_THAT(outcome.temporaries, testing::IsEmpty());
      const bool replacing = renamed > 0 || operations_[static_cast<std::size_t>(k - 1)].name == "rename";
      EXPECT_EQ(outcome.ani, replacing ? newAni_ : kOldAni);
      EXPECT_EQ(outcome.log, replacing ? newLog_ : kOldLog);
      continue;
    }
    // SIGKILL: nothing of the run follows the operation it hit, so unnamed
    // temporaries vanish with the process. Only between giving them names
    // and renaming them (a few system calls after both were flushed) can a
    // kill leave a named temporary, or the new animation with the old log.
    EXPECT_EQ(trial.attempted, static_cast<std::size_t>(k));
    const int named = CountBefore(k, "link") + CountBefore(k, "link existing");
    EXPECT_EQ(outcome.temporaries.size(), static_cast<std::size_t>(named - renamed - CountBefore(k, "remove")));
    for (const std::string& name : outcome.temporaries) EXPECT_TRUE(IsTemporaryName(name)) << name;
    EXPECT_EQ(outcome.ani, renamed >= 1 ? newAni_ : kOldAni);
    EXPECT_EQ(outcome.log, renamed >= 2 ? newLog_ : kOldLog);
  }
}

// The log cannot replace its predecessor (the first fault), and then each
// operation that follows fails or is killed in turn. A failure leaves both
// files as they were, except where splash.ani cannot be put back: then the
// new splash.ani stays beside the previous log, with status 3 and an error
// that says so. A kill leaves whatever was reached, and the next run in the
// folder sweeps what is left and converts.
TEST_P(FaultInjection, EverySecondFaultWhileTheLogsFailureIsUndone) {
  const int logRename = LogRename();
  FaultyFileSystem counting;
  counting.FailAt(logRename);
  Result undone;
  Run(*PreparedFolder(), counting, &undone);
  ASSERT_EQ(undone.status, kExitRunFailed) << undone.err;
  const std::vector<FileOperation> operations = counting.Operations();
  ASSERT_GT(operations.size(), static_cast<std::size_t>(logRename));
  // The run was in a folder of its own: the operations are told apart by the
  // file's name.
  const auto before = [&](int k, const std::string& name, const char* fileName) {
    return std::any_of(operations.begin() + logRename, operations.begin() + (k - 1),
                       [&](const FileOperation& op) { return op.name == name && op.file.filename() == fileName; });
  };
  const auto ani = *folder_ / "splash.ani", log = *folder_ / "splash.log";
  bool putBack = false;
  for (int k = logRename + 1; k <= static_cast<int>(operations.size()); ++k) {
    const FileOperation& op = operations[static_cast<std::size_t>(k - 1)];
    SCOPED_TRACE(TraceFor(k, operations));

    const Trial failed = RunInjected(k, Injection::Fail, logRename);
    EXPECT_THAT(failed.afterNextRun.temporaries, testing::IsEmpty());
    EXPECT_EQ(failed.afterNextRun.ani, newAni_);
    if (op.name == "rename" && op.file.filename() == "splash.ani") {
      putBack = true;
      EXPECT_EQ(failed.result.status, kExitLogNotReplaced);
      EXPECT_EQ(failed.result.err, "tavrin-cli: Cannot replace file \"" + log.string() +
                                       "\". Input/output error. The new \"" + ani.string() +
                                       "\" is in place, and the previous one could not be put back (Cannot replace "
                                       "file \"" +
                                       ani.string() + "\". Input/output error); \"" + log.string() +
                                       "\" is still the previous one.\n");
      EXPECT_EQ(failed.outcome.ani, newAni_);
      EXPECT_THAT(failed.outcome.temporaries, testing::IsEmpty());
    } else {
      EXPECT_EQ(failed.result.status, kExitRunFailed);
      EXPECT_EQ(failed.outcome.ani, kOldAni);
      // A temporary that cannot be removed waits for the next run.
      EXPECT_EQ(failed.outcome.temporaries.size(), op.name == "remove" ? 1u : 0u);
    }
    EXPECT_EQ(failed.outcome.log, kOldLog);

    // The folder's lock is let go by a destructor as the error passes, where
    // the kill's exception cannot go; a kill there finds everything in place.
    if (op.name == "close") continue;
    const Trial killed = RunInjected(k, Injection::Kill, logRename);
    ASSERT_TRUE(killed.killed);
    EXPECT_THAT(killed.afterNextRun.temporaries, testing::IsEmpty());
    EXPECT_EQ(killed.afterNextRun.ani, newAni_);
    EXPECT_EQ(killed.outcome.log, kOldLog);
    if (GetParam() == Temporaries::Named) {
      // The handler waits until splash.ani is back, then removes the rest.
      EXPECT_EQ(killed.outcome.ani, kOldAni);
      EXPECT_THAT(killed.outcome.temporaries, testing::IsEmpty());
      continue;
    }
    const bool restored = before(k, "rename", "splash.ani");
    EXPECT_EQ(killed.outcome.ani, restored ? kOldAni : newAni_);
    const std::size_t left = (restored ? 0 : 1) + (before(k, "remove", "splash.log") ? 0 : 1);
    EXPECT_EQ(killed.outcome.temporaries.size(), left);
  }
  EXPECT_TRUE(putBack);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, FaultInjection, testing::Values(Temporaries::Unnamed, Temporaries::Named),
                         ModeName);

}  // namespace
}  // namespace tavrin
