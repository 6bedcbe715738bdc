#include "convert/FrameCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "common/Error.h"
#include "common/Path.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

// The hash of the first byteCount bytes of the file at path (the file must
// still be that long); nullopt when it cannot be read.
std::optional<std::uint64_t> HashFilePrefix(const std::filesystem::path& path, std::uint64_t byteCount) {
  try {
    InputFile file(path);
    if (file.Size() < byteCount) return std::nullopt;
    ReadBuffer buffer;
    if (file.ReadInto(buffer, static_cast<std::size_t>(byteCount)) < byteCount) return std::nullopt;
    return HashBytes(buffer.Bytes());
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The fingerprint kept for the file at path, with the identity now, when the
// file still holds what it describes (StillTheContent).
std::optional<FrameFingerprint> Confirmed(const std::filesystem::path& path, const FrameFingerprint& kept,
                                          const FileIdentity& now) {
  if (!StillTheContent(kept, now, [&] { return HashFilePrefix(path, kept.hashedBytes); })) return std::nullopt;
  FrameFingerprint result = kept;
  result.identity = now;
  result.recent = IsRecentIdentity(now);
  return result;
}

// The key a fingerprint is kept under: its identity without the change time,
// so that a frame whose change time alone moved on is found and checked.
FileIdentity KeyOf(FileIdentity identity) {
  identity.changedNs = 0;
  return identity;
}

std::uint64_t RotateLeft(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

}  // namespace

std::uint64_t HashBytes(std::span<const std::byte> bytes) {
  // Four lanes of 64-bit words, each step a bijection of the lane for a given
  // word (so any one word changed changes the result), mixed at the end: a
  // few times faster than CRC-32, as every frame decoded is hashed.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t lanes[4] = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u, 0x082EFA98EC4E6C89u};
  const std::byte* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + at + 8 * lane, 8);
      lanes[lane] = RotateLeft(lanes[lane] ^ word, 31) * kMultiplier;
    }
  }
  for (; at < size; ++at) lanes[0] = RotateLeft(lanes[0] ^ std::to_integer<std::uint64_t>(data[at]), 31) * kMultiplier;
  std::uint64_t hash = size;
  for (const std::uint64_t lane : lanes) hash = RotateLeft(hash ^ (lane * kMultiplier), 27) * kMultiplier;
  return hash ^ (hash >> 29);
}

bool StillTheContent(const FrameFingerprint& kept, const FileIdentity& now,
                     const std::function<std::optional<std::uint64_t>()>& hashNow) {
  if (!kept.known || !kept.identity.SameFileAndContentTimes(now)) return false;
  if (!kept.recent && kept.identity == now) return true;
  return hashNow() == kept.hash;
}

std::size_t FrameCache::IdentityHash::operator()(const FileIdentity& identity) const {
  std::uint64_t key = identity.file;
  for (const std::uint64_t part : {identity.device, identity.size, static_cast<std::uint64_t>(identity.modifiedNs)}) {
    key = (key ^ part) * 0x100000001b3u;
  }
  return static_cast<std::size_t>(key);
}

FrameCache::FrameCache(std::filesystem::path aniPath, std::filesystem::path logPath)
    : aniPath_(std::move(aniPath)), logPath_(std::move(logPath)) {}

FrameCache::~FrameCache() = default;

void FrameCache::BeginPass(std::span<const std::byte> settingsBytes) {
  ReleasePrevious();
  previousChecked_ = false;
  pending_ = {};
  pending_.settingsHash = HashBytes(settingsBytes);
  writtenAni_.reset();
  writtenLog_.reset();
  encoded_ = 0;
  keyFound_.reset();
  found_.clear();
  {
    std::lock_guard lock(readMutex_);
    looked_.clear();
  }
  std::string afresh;
  if (committedAni_ && (IdentifyFile(aniPath_) != committedAni_ || IdentifyFile(logPath_) != committedLog_)) {
    Forget();
    afresh = Tr("splash.ani or its log was changed by another program");
  }
  {
    std::lock_guard lock(readMutex_);
    afresh_ = std::move(afresh);
  }
  usable_ = committedAni_.has_value() && committed_.settingsHash == pending_.settingsHash;
}

std::string FrameCache::Afresh() const {
  std::lock_guard lock(readMutex_);
  return afresh_;
}

void FrameCache::Forget() {
  found_.clear();  // they point into committed_
  keyFound_.reset();
  {
    std::lock_guard lock(readMutex_);
    looked_.clear();
  }
  committed_ = {};
  committedAni_.reset();
  committedLog_.reset();
  usable_ = false;
}

std::optional<RasterSize> FrameCache::VouchedStill(const std::filesystem::path& path) const {
  const std::optional<FrameFingerprint> kept = Look(path);
  if (!kept) return std::nullopt;
  return kept->stored;
}

std::optional<FrameFingerprint> FrameCache::Look(const std::filesystem::path& path) const {
  std::lock_guard lock(readMutex_);
  const auto known = looked_.find(path.native());
  if (known != looked_.end()) return known->second;
  return looked_.emplace(path.native(), LookNow(path)).first->second;
}

std::optional<FrameFingerprint> FrameCache::LookNow(const std::filesystem::path& path) const {
  const std::optional<FileIdentity> now = IdentifyFile(path);
  if (!now) return std::nullopt;
  if (committed_.key && KeyOf(committed_.key->fingerprint.identity) == KeyOf(*now)) {
    return Confirmed(path, committed_.key->fingerprint, *now);
  }
  const auto kept = committed_.frames.find(KeyOf(*now));
  if (kept == committed_.frames.end()) return std::nullopt;
  return Confirmed(path, kept->second.fingerprint, *now);
}

FrameFingerprint FrameCache::Seal(const std::optional<FileIdentity>& identityOfRead, FrameBytes decoded,
                                  RasterSize stored) {
  ++encoded_;
  FrameFingerprint fingerprint;
  // A file that changed size since it was opened: the identity does not
  // describe what was encoded.
  if (!identityOfRead || decoded.fileSize != identityOfRead->size) return fingerprint;
  fingerprint.known = true;
  fingerprint.identity = *identityOfRead;
  fingerprint.stored = stored;
  fingerprint.recent = IsRecentIdentity(fingerprint.identity);
  fingerprint.hash = HashBytes(decoded.head);
  fingerprint.hashedBytes = decoded.head.size();
  return fingerprint;
}

int FrameCache::Survey(std::span<const std::filesystem::path> framePaths, DeltaChoice choice) {
  const int later = std::max(static_cast<int>(framePaths.size()) - 1, 0);
  found_.assign(framePaths.size(), {});
  if (!usable_ || framePaths.empty() || !committed_.key) return later;
  keyFound_ = Look(framePaths[0]);
  if (keyFound_ && KeyOf(keyFound_->identity) != KeyOf(committed_.key->fingerprint.identity)) keyFound_.reset();
  if (!keyFound_) return later;
  int missing = 0;
  for (std::size_t i = 1; i < framePaths.size(); ++i) {
    if (const std::optional<FrameFingerprint> now = Look(framePaths[i])) {
      const auto kept = committed_.frames.find(KeyOf(now->identity));
      if (kept != committed_.frames.end() && kept->second.tolerance == choice.tolerance &&
          (!choice.byTolerance || !kept->second.wordsByTolerance.empty())) {
        found_[i] = {&kept->second, *now};
      }
    }
    if (found_[i].entry == nullptr) ++missing;
  }
  return missing;
}

bool FrameCache::RestoreKeyFrame(EncodedFrame& frame, Raster& dithered, FrameFingerprint& fingerprint) {
  if (!keyFound_) return false;
  const KeyFrame& key = *committed_.key;
  ZBlock block(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(key.stream.size(), 1))));
  if (!block) throw std::bad_alloc();
  std::memcpy(block.get(), key.stream.data(), key.stream.size());
  frame.Compressed = {std::move(block), key.stream.size()};
  frame.PixelCount = key.pixelCount;
  frame.WordCount = key.pixelCount;
  frame.CompSize = key.compSize;
  dithered = key.dithered;
  fingerprint = *keyFound_;
  return true;
}

bool FrameCache::RestoreDeltaFrame(int index, EncodedFrame& frame, FrameFingerprint& fingerprint) {
  const auto at = static_cast<std::size_t>(index);
  if (at >= found_.size() || found_[at].entry == nullptr || !ReadStream(*found_[at].entry, frame)) return false;
  fingerprint = found_[at].fingerprint;
  frame.Tolerance = found_[at].entry->tolerance;
  frame.Cost = found_[at].entry->cost;
  frame.WordsByTolerance = found_[at].entry->wordsByTolerance;
  return true;
}

// From the previous file mapped into memory where it can be (no copy until
// the writer hands the words on), read otherwise.
bool FrameCache::ReadStream(const Entry& entry, EncodedFrame& frame) {
  const auto words = static_cast<std::size_t>(entry.wordCount);
  std::lock_guard lock(readMutex_);
  if (!usable_) return false;
  try {
    if (!previousChecked_) OpenPrevious();
    if (!previous_) return false;
    const std::span<const std::byte> mapped = previous_->Mapped();
    if (entry.offset % 2 == 0 && entry.offset <= mapped.size() && words <= (mapped.size() - entry.offset) / 2) {
      frame.Kept = {reinterpret_cast<const std::uint16_t*>(mapped.data() + entry.offset), words};
    } else {
      if (frame.Words.size() < words) frame.Words.resize(words);
      previous_->ReadAt(entry.offset, std::as_writable_bytes(std::span(frame.Words).first(words)));
    }
  } catch (const Error&) {
    // The previous file is gone or unreadable: every frame is encoded afresh.
    // It stays open, as frames taken from it may still be on their way.
    usable_ = false;
    return false;
  }
  streamsTaken_ = true;
  frame.PixelCount = entry.pixelCount;
  frame.WordCount = entry.wordCount;
  frame.CompSize = 0;
  return true;
}

void FrameCache::Written(int index, const FrameFingerprint& fingerprint, const TSplashScreen& screen,
                         const EncodedFrame& frame, const Raster* dithered) {
  if (!fingerprint.known) return;
  if (index == 0) {
    const std::span<const std::uint8_t> stream = frame.Stream();
    pending_.key = KeyFrame{fingerprint, std::vector<std::uint8_t>(stream.begin(), stream.end()), screen.PixelCount,
                            screen.CompSize, dithered != nullptr ? *dithered : Raster()};
    return;
  }
  pending_.frames.try_emplace(KeyOf(fingerprint.identity),
                              Entry{fingerprint, static_cast<std::uint64_t>(screen.Offset), screen.PixelCount,
                                    screen.WordCount, frame.Tolerance, frame.Cost, frame.WordsByTolerance});
}

void FrameCache::RestartWritten() { pending_.frames.clear(); }

// Opened after the check of BeginPass: still the file committed_ describes?
// Under readMutex_.
void FrameCache::OpenPrevious() {
  previousChecked_ = true;
  previous_.emplace(aniPath_);
  if (previous_->IdentityOfRead() != committedAni_) {
    afresh_ = Tr("splash.ani was changed by another program");
    throw Error(afresh_);
  }
}

void FrameCache::ReleasePrevious() {
  std::lock_guard lock(readMutex_);
  previous_.reset();
  streamsTaken_ = false;
}

void FrameCache::FramesDone(const std::optional<FileIdentity>& ani, const std::optional<FileIdentity>& log) {
  writtenAni_ = ani;
  writtenLog_ = log;
  bool changed = false;
  {
    std::lock_guard lock(readMutex_);
    // The identity now is the one checked at the open, or the bytes read may
    // be another program's.
    changed = streamsTaken_ && previous_->IdentityOfRead() != committedAni_;
    previous_.reset();
    streamsTaken_ = false;
    if (changed) afresh_ = Tr("splash.ani was changed by another program while a pass read it");
  }
  if (!changed) return;
  Forget();
  throw PreviousOutputChanged(
      FormatText(Tr("%1 was changed by another program while its frames were read."), PathUtf8(aniPath_)));
}

void FrameCache::Committed() {
  ReleasePrevious();
  found_.clear();  // they point into what is replaced now
  keyFound_.reset();
  committed_ = std::move(pending_);
  pending_ = {};
  // The outputs in place are the files written (renamed, which may move their
  // change time on), or nothing kept can be trusted.
  committedAni_ = IdentifyFile(aniPath_);
  committedLog_ = IdentifyFile(logPath_);
  const auto asWritten = [](const std::optional<FileIdentity>& now, const std::optional<FileIdentity>& written) {
    return now && written && now->SameFileAndContentTimes(*written);
  };
  if (!asWritten(committedAni_, writtenAni_) || !asWritten(committedLog_, writtenLog_)) Forget();
}

void FrameCache::Abandoned() {
  ReleasePrevious();
  pending_ = {};
  found_.clear();
  keyFound_.reset();
}

}  // namespace tavrin
