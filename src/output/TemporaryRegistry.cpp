#include "output/TemporaryRegistry.h"

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#include <wchar.h>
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
std::atomic<int> holders{0};
std::atomic<int> pendingSignal{0};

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
  if (holders.load() > 0) {
    pendingSignal.store(signalNumber);
    return;
  }
  RemoveAndExit(signalNumber);
}

}  // namespace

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
#else
  struct sigaction action {};
  action.sa_handler = OnInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
#endif
}

bool SignalsAreHeldBack() noexcept { return holders.load() > 0; }

SignalsHeldBack::SignalsHeldBack() noexcept { holders.fetch_add(1); }

SignalsHeldBack::~SignalsHeldBack() {
  if (holders.fetch_sub(1) == 1) {
    if (const int signalNumber = pendingSignal.exchange(0); signalNumber != 0) RemoveAndExit(signalNumber);
  }
}

}  // namespace tavrin
