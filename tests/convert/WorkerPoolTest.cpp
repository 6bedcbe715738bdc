// The ordered worker ring on its own, with a scripted step in place of a
// frame's conversion: the frames reach the writer in order up to a failure,
// the earliest failing frame's error is the one thrown, and no frame starts
// after it. The step decides when each frame may finish, so every row runs
// the same way on any machine: nothing waits on time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/WorkerPool.h"

namespace tavrin {
namespace {

struct FakeSlot {
  int frame = -1;
};

// A worker's own tools: what it converted, to tell the workers apart.
struct FakeTools {
  int steps = 0;
};

std::string FailureOf(int frame) { return "frame " + std::to_string(frame) + " failed"; }

std::vector<int> Range(int first, int end) {
  std::vector<int> frames(static_cast<std::size_t>(std::max(end - first, 0)));
  std::iota(frames.begin(), frames.end(), first);
  return frames;
}

// The step: frames before the failing one convert at once. The failing frame
// throws once every other worker holds a later frame; those wait until the
// writer has the error (the gate), then fail too, so only the earliest error
// may reach the writer.
class ScriptedStep {
 public:
  ScriptedStep(int failing, int laterInHand) : failing_(failing), laterInHand_(laterInHand) {}

  void operator()(int frame, FakeTools& tools, FakeSlot& slot) {
    ++tools.steps;
    std::unique_lock lock(mutex_);
    started_.push_back(frame);
    if (failing_ < 0 || frame < failing_) {
      slot.frame = frame;
      return;
    }
    if (frame == failing_) {
      // A bound against a hang should the pool not hand the later frames
      // out; never reached when it does.
      if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waitingLater_ == laterInHand_; })) {
        ADD_FAILURE() << "the other workers never took the frames after " << frame;
      }
      throw std::runtime_error(FailureOf(frame));
    }
    ++waitingLater_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return gateOpen_; });
    throw std::runtime_error(FailureOf(frame));
  }

  void OpenGate() {
    {
      std::lock_guard lock(mutex_);
      gateOpen_ = true;
    }
    changed_.notify_all();
  }

  std::vector<int> Started() {
    std::lock_guard lock(mutex_);
    std::vector<int> frames = started_;
    std::sort(frames.begin(), frames.end());
    return frames;
  }

 private:
  const int failing_;
  const int laterInHand_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> started_;
  int waitingLater_ = 0;
  bool gateOpen_ = false;
};

// Opens the gate before the pool waits for its workers, whatever happened.
struct OpenGateOnExit {
  ScriptedStep& step;
  ~OpenGateOnExit() { step.OpenGate(); }
};

TEST(WorkerPool, FramesReachTheWriterInOrderUpToTheEarliestFailure) {
  constexpr int kFirst = 1;
  constexpr int kEnd = 40;
  struct Case {
    const char* name;
    int workers;
    int failing;  // -1: none
  };
  const Case cases[] = {
      {"one worker, no failure", 1, -1},
      {"four workers, no failure", 4, -1},
      {"one worker, the first frame fails", 1, kFirst},
      {"two workers, the first frame fails", 2, kFirst},
      {"three workers, a middle frame fails", 3, 17},
      {"eight workers, a frame several rings on fails", 8, 33},
      {"four workers, the last frame fails", 4, kEnd - 1},
  };
  const std::atomic<bool> never = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int laterInHand = c.failing < 0 ? 0 : std::min(c.workers - 1, kEnd - 1 - c.failing);
    ScriptedStep step(c.failing, laterInHand);
    std::vector<int> written;
    std::string error;
    {
      WorkerPool<FakeSlot, FakeTools> pool(c.workers, kFirst, kEnd, std::ref(step));
      const OpenGateOnExit gate{step};
      try {
        for (int i = kFirst; i < kEnd; ++i) {
          const FakeSlot* slot = pool.WaitForNext(never);
          if (slot == nullptr) {
            ADD_FAILURE() << "no frame " << i;
            break;
          }
          written.push_back(slot->frame);
          pool.ReleaseNext();
        }
      } catch (const std::runtime_error& e) {
        error = e.what();
      }
    }
    const int writtenEnd = c.failing < 0 ? kEnd : c.failing;
    EXPECT_EQ(written, Range(kFirst, writtenEnd));
    EXPECT_EQ(error, c.failing < 0 ? "" : FailureOf(c.failing));
    // Each frame once, and after the failure none but those in hand.
    const int startedEnd = c.failing < 0 ? kEnd : c.failing + 1 + laterInHand;
    EXPECT_EQ(step.Started(), Range(kFirst, startedEnd));
  }
}

// A later frame that fails first does not hide an earlier one's error: the
// writer gets the error of the first frame in order that failed.
TEST(WorkerPool, ALaterFrameFailingFirstLeavesTheEarlierErrorToTheWriter) {
  constexpr int kFailing = 5;
  std::mutex mutex;
  std::condition_variable changed;
  bool laterFailed = false;
  const auto step = [&](int frame, FakeTools&, FakeSlot& slot) {
    std::unique_lock lock(mutex);
    if (frame == kFailing) {
      changed.wait(lock, [&] { return laterFailed; });
      throw std::runtime_error(FailureOf(frame));
    }
    if (frame == kFailing + 1) {
      laterFailed = true;
      changed.notify_all();
      throw std::runtime_error(FailureOf(frame));
    }
    slot.frame = frame;
  };
  const std::atomic<bool> never = false;
  std::vector<int> written;
  WorkerPool<FakeSlot, FakeTools> pool(3, 0, 20, step);
  try {
    for (int i = 0; i < 20; ++i) {
      written.push_back(pool.WaitForNext(never)->frame);
      pool.ReleaseNext();
    }
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), FailureOf(kFailing));
  }
  EXPECT_EQ(written, Range(0, kFailing));
}

// A cancelled writer stops waiting for a frame still in hand.
TEST(WorkerPool, ACancelledWaitReturnsNoFrame) {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  const auto release = [&] {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  };
  {
    WorkerPool<FakeSlot, FakeTools> pool(1, 0, 1, [&](int, FakeTools&, FakeSlot&) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return released; });
    });
    const std::atomic<bool> cancelled = true;
    EXPECT_EQ(pool.WaitForNext(cancelled), nullptr);
    release();
  }
}

}  // namespace
}  // namespace tavrin
