#pragma once
// An ordered ring of workers: threads running a step on frames first .. end - 1,
// each into a slot of a ring, while one writer takes the results strictly in
// frame order.
//
// A worker takes the next frame only when its slot is free (the frame a ring's
// length before it was written), which bounds the frames in flight to one per
// worker and two more (one being written, one ready) whatever the number of
// frames: the writer, the serial part, then always has a frame ready, and a
// deeper ring only held more memory (twice as deep measured no faster on 15
// cores). Each worker has tools of its own (Tools, made on its thread and
// reused for every frame it takes: a reader and its buffers).
//
// Wake-ups. Each wait is for one thing, and only the thread that thing lets
// go on is woken: a written frame frees one slot, so it wakes one idle worker
// (any of them can take the next frame), unless one is woken already; a
// worker that takes a frame wakes the next idle one while frames can go; a
// converted frame wakes the writer only when it is the one the writer waits
// for. Waking every worker for every freed slot, and the writer for every
// frame, cost more than the work itself on many cores: most woke to find
// nothing to do.
//
// Failure. A step that throws stops the pool: no worker takes a further frame,
// and the frames already taken finish. Frames are taken in order, so every
// frame before a failing one was taken and comes to the writer; the writer
// gets the earliest failing frame's error, whatever failed after it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin {

template <typename Slot, typename Tools>
class WorkerPool {
 public:
  // Converts frame into slot, whose storage is the one an earlier frame of
  // the ring left. Runs on a worker thread; may throw.
  using Step = std::function<void(int frame, Tools& tools, Slot& slot)>;

  WorkerPool(int workers, int first, int end, Step step)
      : entries_(static_cast<std::size_t>(workers + 2)),
        nextToTake_(first),
        nextToWrite_(first),
        end_(end),
        step_(std::move(step)) {
    threads_.reserve(static_cast<std::size_t>(workers));
    try {
      for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;
    }
  }

  // Waits for the frames in hand.
  ~WorkerPool() { Stop(); }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The slot of the next frame in order once it is converted, or null when
  // cancelled turned true first. When that frame's step threw, throws its
  // error.
  Slot* WaitForNext(const std::atomic<bool>& cancelled) {
    std::unique_lock lock(mutex_);
    Entry& entry = EntryOf(nextToWrite_);
    // The timeout only bounds how late a cancellation is seen.
    writerWaiting_ = true;
    while (!entry.ready && !cancelled) frameReady_.wait_for(lock, std::chrono::milliseconds(20));
    writerWaiting_ = false;
    if (cancelled) return nullptr;
    if (entry.error) std::rethrow_exception(entry.error);
    return &entry.slot;
  }

  // The next frame in order is written; its slot takes a later frame.
  void ReleaseNext() {
    bool wakeWorker = false;
    {
      std::lock_guard lock(mutex_);
      EntryOf(nextToWrite_).ready = false;
      EntryOf(nextToWrite_).error = nullptr;
      ++nextToWrite_;
      wakeWorker = WakeWorker();
    }
    if (wakeWorker) slotFreed_.notify_one();
  }

 private:
  struct Entry {
    Slot slot;
    std::exception_ptr error;
    bool ready = false;
  };

  Entry& EntryOf(int frame) { return entries_[static_cast<std::size_t>(frame) % entries_.size()]; }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    slotFreed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  // Whether a worker may take nextToTake_ now (under the lock).
  bool CanTake() const {
    return !stopping_ && nextToTake_ < end_ && nextToTake_ < nextToWrite_ + static_cast<int>(entries_.size());
  }

  // The next frame to convert, waiting for its slot to be written; -1 when
  // there is none any more. A worker that takes a frame while a further one
  // can go wakes the next idle worker itself, so the writer, the serial part,
  // wakes at most one however many slots it frees meanwhile.
  int Take() {
    std::unique_lock lock(mutex_);
    while (!CanTake() && !stopping_ && nextToTake_ < end_) {
      ++idleWorkers_;
      slotFreed_.wait(lock);
      --idleWorkers_;
      wakePending_ = false;
    }
    if (stopping_ || nextToTake_ >= end_) return -1;
    const int frame = nextToTake_++;
    const bool wakeNext = WakeWorker();
    lock.unlock();
    if (wakeNext) slotFreed_.notify_one();
    return frame;
  }

  // Whether an idle worker is to be woken for a frame it can take now, with
  // none woken already (under the lock); it then counts as woken.
  bool WakeWorker() {
    if (idleWorkers_ == 0 || wakePending_ || !CanTake()) return false;
    wakePending_ = true;
    return true;
  }

  void Work() {
    Tools tools;
    for (int frame = Take(); frame >= 0; frame = Take()) {
      Entry& entry = EntryOf(frame);
      try {
        step_(frame, tools, entry.slot);
      } catch (...) {
        entry.error = std::current_exception();
      }
      bool wakeWriter = false;
      {
        std::lock_guard lock(mutex_);
        entry.ready = true;
        if (entry.error) stopping_ = true;  // the frames already taken still finish
        wakeWriter = writerWaiting_ && frame == nextToWrite_;
      }
      if (wakeWriter) frameReady_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::condition_variable frameReady_;
  std::vector<Entry> entries_;
  int nextToTake_;
  int nextToWrite_;
  int end_;
  int idleWorkers_ = 0;         // workers waiting in Take
  bool wakePending_ = false;    // one of them is woken and has not run yet
  bool writerWaiting_ = false;  // the writer waits in WaitForNext
  bool stopping_ = false;
  Step step_;
  std::vector<std::thread> threads_;
};

}  // namespace tavrin
