#include "output/TemporaryRegistry.h"

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#include <wchar.h>

#include "common/WindowsApi.h"
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

namespace tavrin {
namespace {

using Char = std::filesystem::path::value_type;

// Room for a run's two outputs many times over; a path longer than a slot
// is not registered (its owner still removes it).
constexpr int kSlots = 16;
constexpr std::size_t kMaxPathLength = 4096;

enum SlotState : int { kFree, kFilling, kLive };

struct Slot {
  std::atomic<int> state{kFree};
  std::array<Char, kMaxPathLength> name{};
};

std::array<Slot, kSlots> slots;
SignalHold signalHold;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

void RemoveFile(const Char* name) noexcept {
#ifdef _WIN32
  ::_wunlink(name);
#else
  ::unlink(name);
#endif
}

[[noreturn]] void RemoveAndExit(int signalNumber) noexcept {
  RemoveRegisteredTemporaries();
  ::_exit(128 + signalNumber);
}

extern "C" void OnInterruption(int signalNumber) {
  if (!signalHold.Defer(signalNumber)) RemoveAndExit(signalNumber);
}

#ifdef _WIN32
// Closing the console window (or logging off, or shutting down) ends the
// process once this returns: it counts as SIGTERM. Ctrl-C and Ctrl-Break go
// on to the C library's handler, which raises SIGINT.
BOOL WINAPI OnConsoleClosing(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) return FALSE;
  OnInterruption(SIGTERM);
  // The replacing under way ends the process when it is done.
  ::Sleep(INFINITE);
  return TRUE;
}
#endif

}  // namespace

void SignalHold::Hold() noexcept { state_.fetch_add(1); }

int SignalHold::Release() noexcept {
  unsigned seen = state_.load();
  for (;;) {
    const unsigned holders = (seen & kHolderMask) - 1;
    // The last holder takes the signal along, leaving the word clear.
    const unsigned next = holders == 0 ? 0 : (seen & ~kHolderMask) | holders;
    if (state_.compare_exchange_weak(seen, next)) return holders == 0 ? static_cast<int>(seen >> kSignalShift) : 0;
  }
}

bool SignalHold::Defer(int signalNumber) noexcept {
  unsigned seen = state_.load();
  // Recorded only while the word still shows a holder: should the last one
  // release in between, the exchange fails and the signal is acted on now.
  while ((seen & kHolderMask) != 0) {
    const unsigned recorded = (seen & kHolderMask) | (static_cast<unsigned>(signalNumber) << kSignalShift);
    if (state_.compare_exchange_weak(seen, recorded)) return true;
  }
  return false;
}

bool SignalHold::Held() const noexcept { return (state_.load() & kHolderMask) != 0; }

int RegisterTemporary(const std::filesystem::path& path) noexcept {
  const auto& native = path.native();
  if (native.size() >= kMaxPathLength) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::copy(native.begin(), native.end(), slots[i].name.begin());
    slots[i].name[native.size()] = Char{0};
    slots[i].state.store(kLive);
    return i;
  }
  return -1;
}

void ForgetTemporary(int slot) noexcept {
  if (slot < 0 || slot >= kSlots) return;
  slots[slot].state.store(kFree);
}

void RemoveRegisteredTemporaries() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == kLive) RemoveFile(slot.name.data());
  }
}

void RemoveTemporariesOnSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
#ifdef _WIN32
  std::signal(SIGINT, OnInterruption);
  std::signal(SIGTERM, OnInterruption);
  ::SetConsoleCtrlHandler(OnConsoleClosing, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = OnInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
#endif
}

bool SignalsAreHeldBack() noexcept { return signalHold.Held(); }

SignalsHeldBack::SignalsHeldBack() noexcept { signalHold.Hold(); }

SignalsHeldBack::~SignalsHeldBack() {
  if (const int signalNumber = signalHold.Release(); signalNumber != 0) RemoveAndExit(signalNumber);
}

}  // namespace tavrin
