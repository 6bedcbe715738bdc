#include "convert/BackgroundRun.h"

#include <atomic>
#include <exception>
#include <stdexcept>
#include <utility>

#include "common/Translate.h"
#include "convert/ToleranceCost.h"

namespace tavrin {

// What the run's thread has to tell and the window has not taken yet.
class BackgroundRun::Progress : public RunObserver {
 public:
  explicit Progress(int frameCount) : frameCount_(frameCount) { pending_.frameCount = frameCount; }

  void SetWake(std::function<void()> wake, RunObserver* also) {
    wake_ = std::move(wake);
    also_ = also;
  }

  void FrameFinished(const FinishedFrame& frame) override {
    if (also_ != nullptr) also_->FrameFinished(frame);
    std::unique_lock lock(mutex_);
    pending_.framesDone = frame.index + 1;
    pending_.newLogLines.push_back(frame.logLine);
    // A copy only when the window has taken the previous one, and always of
    // the last frame, so the preview ends on it.
    if ((previewWanted_ || frame.index + 1 == frame.frameCount) && frame.loaded != nullptr) {
      pending_.preview =
          std::make_shared<const FramePreview>(FramePreview{frame.index, *frame.loaded, *frame.dithered});
      previewWanted_ = false;
    }
    WakeLocked(lock);
  }

  void ClosingLineAdded(const std::string& line) override {
    if (also_ != nullptr) also_->ClosingLineAdded(line);
    std::unique_lock lock(mutex_);
    pending_.newLogLines.push_back(line);
    WakeLocked(lock);
  }

  void FitRestarted(int tolerance) override {
    if (also_ != nullptr) also_->FitRestarted(tolerance);
    std::unique_lock lock(mutex_);
    pending_.newLogLines.push_back(FitRestartLine(tolerance));
    WakeLocked(lock);
  }

  // Only the frame the window will take next is kept as loaded, and always
  // the last, so the preview ends on it.
  bool WantsPreview(int index) const override { return previewWanted_ || index + 1 == frameCount_; }

  void CancelRequested() override {
    if (also_ != nullptr) also_->CancelRequested();
  }

  void End(RunStatus status, std::string message) {
    std::unique_lock lock(mutex_);
    pending_.status = status;
    pending_.message = std::move(message);
    WakeLocked(lock);
    ended_.notify_all();
  }

  RunSnapshot Take() {
    std::lock_guard lock(mutex_);
    RunSnapshot snapshot = pending_;
    pending_.newLogLines.clear();
    if (pending_.preview) previewWanted_ = true;
    pending_.preview.reset();
    wakePending_ = false;
    return snapshot;
  }

  void WaitForEnd() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return pending_.status != RunStatus::Running; });
  }

 private:
  // One wake-up per Poll at most: the window's queue never fills with them.
  void WakeLocked(std::unique_lock<std::mutex>& lock) {
    if (wakePending_ || !wake_) return;
    wakePending_ = true;
    lock.unlock();
    wake_();
  }

  std::mutex mutex_;
  std::condition_variable ended_;
  RunSnapshot pending_;
  const int frameCount_;
  std::atomic<bool> previewWanted_ = true;  // read by the workers, set under mutex_
  bool wakePending_ = false;
  std::function<void()> wake_;
  RunObserver* also_ = nullptr;
};

BackgroundRun::BackgroundRun(TSplash& splash, std::string settingsPath, RunOptions options) {
  options.previews = true;
  run_ = std::make_unique<ConversionRun>(splash, std::move(settingsPath), options);
  progress_ = std::make_unique<Progress>(run_->FrameCount());
}

BackgroundRun::~BackgroundRun() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void BackgroundRun::Start(std::function<void()> wake, RunObserver* observer) {
  if (thread_.joinable()) throw std::logic_error("the run was started already");
  progress_->SetWake(std::move(wake), observer);
  thread_ = std::thread([this] {
    try {
      run_->Run(progress_.get());
      run_->TakeReplaced().Remove();  // the window may stay open long after: nothing is left beside the outputs
      Finish(RunStatus::Done, run_->CompletionMessage());
    } catch (const RunCancelled&) {
      Finish(RunStatus::Cancelled, {});
    } catch (const std::exception& error) {
      Finish(RunStatus::Failed, error.what());
    } catch (...) {
      Finish(RunStatus::Failed, Tr("The conversion stopped on an unknown error."));
    }
  });
}

void BackgroundRun::Finish(RunStatus status, std::string message) {
  // The temporaries are gone or committed before the window hears of the end.
  progress_->End(status, std::move(message));
}

void BackgroundRun::Cancel() { run_->Cancel(); }

RunSnapshot BackgroundRun::Poll() { return progress_->Take(); }

void BackgroundRun::Wait() { progress_->WaitForEnd(); }

}  // namespace tavrin
