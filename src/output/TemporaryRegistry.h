#pragma once
// Named temporaries that an interruption must not leave behind. Where an
// output cannot be written to an unnamed file, its temporary has a name from
// creation to commit; the registry holds those names in fixed storage, so a
// signal handler can remove them without allocating.
//
// RemoveTemporariesOnSignals() makes SIGINT, SIGTERM and (where it exists)
// SIGHUP remove every registered temporary and end the process with status
// 128 + the signal's number; on Windows, closing the console counts as
// SIGTERM. While a pair of outputs replaces its targets, a
// signal waits until both are replaced or the replacing failed, so it never
// separates splash.ani from its log.
#include <atomic>
#include <filesystem>

namespace tavrin {

// Whether signals wait, and the one that came meanwhile: the holders' count
// and the signal's number in one atomic word, so that a signal arriving on
// any thread and the last holder's release always see each other. Exactly
// one of them acts on the signal: Defer returns true when the holders will
// (the last Release returns its number), false when the caller must.
class SignalHold {
 public:
  void Hold() noexcept;
  // The signal to act on now that the last holder is gone; else 0.
  int Release() noexcept;
  bool Defer(int signalNumber) noexcept;
  bool Held() const noexcept;

 private:
  static constexpr unsigned kHolderMask = 0xFFFF;
  static constexpr int kSignalShift = 16;
  std::atomic<unsigned> state_{0};
};

// Registers a temporary's name; returns its slot, or -1 when the registry is
// full (the name is then only removed by its owner).
int RegisterTemporary(const std::filesystem::path& path) noexcept;

// The name in slot is gone (renamed or removed); -1 is ignored.
void ForgetTemporary(int slot) noexcept;

// Removes every registered temporary; async-signal-safe. What the signal
// handler does before the process ends.
void RemoveRegisteredTemporaries() noexcept;

// Whether a SignalsHeldBack is alive (a signal now would wait).
bool SignalsAreHeldBack() noexcept;

// Installs the handlers (once per process; later calls do nothing).
void RemoveTemporariesOnSignals();

// Holds back the handlers' work while it lives: a signal that comes meanwhile
// is acted on when the last holder ends.
class SignalsHeldBack {
 public:
  SignalsHeldBack() noexcept;
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
};

}  // namespace tavrin
