#include "convert/FrameCache.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "common/Error.h"
#include "common/Path.h"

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

// Whether the file at path still is what fingerprint says, as far as its
// identity now shows. A hashed fingerprint is checked against the bytes; once
// the identity is no longer recent, it says enough on its own and the result
// drops the hash.
std::optional<FrameFingerprint> Confirmed(const std::filesystem::path& path, const FrameFingerprint& kept,
                                          const FileIdentity& now) {
  if (!kept.known || kept.identity != now) return std::nullopt;
  FrameFingerprint result = kept;
  if (kept.hashed) {
    if (HashFilePrefix(path, kept.hashedBytes) != kept.hash) return std::nullopt;
    if (!IsRecentIdentity(now)) result.hashed = false;
  }
  return result;
}

}  // namespace

std::uint64_t HashBytes(std::span<const std::byte> bytes) {
  // CRC-32 and Adler-32 side by side: two independent 32-bit checks.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  uLong adler = ::adler32(0L, Z_NULL, 0);
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  for (std::size_t left = bytes.size(); left > 0;) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
    crc = ::crc32(crc, data, piece);
    adler = ::adler32(adler, data, piece);
    data += piece;
    left -= piece;
  }
  return (std::uint64_t{crc} << 32) | (adler & 0xFFFFFFFFu);
}

std::size_t FrameCache::IdentityHash::operator()(const FileIdentity& identity) const {
  std::uint64_t key = identity.file;
  for (const std::uint64_t part : {identity.device, identity.size, static_cast<std::uint64_t>(identity.modifiedNs),
                                   static_cast<std::uint64_t>(identity.changedNs)}) {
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
  std::string afresh;
  if (committedAni_ && (IdentifyFile(aniPath_) != committedAni_ || IdentifyFile(logPath_) != committedLog_)) {
    Forget();
    afresh = "splash.ani or its log was changed by another program";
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
  committed_ = {};
  committedAni_.reset();
  committedLog_.reset();
  usable_ = false;
}

std::optional<RasterSize> FrameCache::VouchedStill(const std::filesystem::path& path) const {
  const std::optional<FrameFingerprint> kept = KeptFingerprint(path);
  if (!kept) return std::nullopt;
  return kept->stored;
}

std::optional<FrameFingerprint> FrameCache::KeptFingerprint(const std::filesystem::path& path) const {
  const std::optional<FileIdentity> now = IdentifyFile(path);
  if (!now) return std::nullopt;
  if (committed_.key && committed_.key->fingerprint.identity == *now) {
    return Confirmed(path, committed_.key->fingerprint, *now);
  }
  const auto kept = committed_.frames.find(*now);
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
  fingerprint.hashed = IsRecentIdentity(fingerprint.identity);
  if (fingerprint.hashed) {
    fingerprint.hash = HashBytes(decoded.head);
    fingerprint.hashedBytes = decoded.head.size();
  }
  return fingerprint;
}

int FrameCache::Survey(std::span<const std::filesystem::path> framePaths) {
  const int later = std::max(static_cast<int>(framePaths.size()) - 1, 0);
  found_.assign(framePaths.size(), {});
  if (!usable_ || framePaths.empty()) return later;
  keyFound_ = SurveyKeyFrame(framePaths[0]);
  if (!keyFound_) return later;
  int missing = 0;
  for (std::size_t i = 1; i < framePaths.size(); ++i) {
    found_[i] = SurveyDeltaFrame(framePaths[i]);
    if (found_[i].entry == nullptr) ++missing;
  }
  return missing;
}

std::optional<FrameFingerprint> FrameCache::SurveyKeyFrame(const std::filesystem::path& path) const {
  if (!committed_.key) return std::nullopt;
  const std::optional<FileIdentity> now = IdentifyFile(path);
  if (!now) return std::nullopt;
  return Confirmed(path, committed_.key->fingerprint, *now);
}

FrameCache::Found FrameCache::SurveyDeltaFrame(const std::filesystem::path& path) const {
  const std::optional<FileIdentity> now = IdentifyFile(path);
  if (!now) return {};
  const auto kept = committed_.frames.find(*now);
  if (kept == committed_.frames.end()) return {};
  const std::optional<FrameFingerprint> confirmed = Confirmed(path, kept->second.fingerprint, *now);
  if (!confirmed) return {};
  return {&kept->second, *confirmed};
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
  return true;
}

bool FrameCache::ReadStream(const Entry& entry, EncodedFrame& frame) {
  const auto words = static_cast<std::size_t>(entry.wordCount);
  if (frame.Words.size() < words) frame.Words.resize(words);
  std::lock_guard lock(readMutex_);
  if (!usable_) return false;
  try {
    if (!previousChecked_) OpenPrevious();
    if (!previous_) return false;
    previous_->ReadAt(entry.offset, std::as_writable_bytes(std::span(frame.Words).first(words)));
  } catch (const Error&) {
    // The previous file is gone or unreadable: every frame is encoded afresh.
    previous_.reset();
    usable_ = false;
    return false;
  }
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
  pending_.frames.try_emplace(fingerprint.identity, Entry{fingerprint, static_cast<std::uint64_t>(screen.Offset),
                                                          screen.PixelCount, screen.WordCount});
}

// Opened after the check of BeginPass: still the file committed_ describes?
// Under readMutex_.
void FrameCache::OpenPrevious() {
  previousChecked_ = true;
  previous_.emplace(aniPath_);
  if (previous_->IdentityOfRead() != committedAni_) {
    afresh_ = "splash.ani was changed by another program";
    throw Error(afresh_);
  }
}

void FrameCache::ReleasePrevious() {
  std::lock_guard lock(readMutex_);
  previous_.reset();
}

void FrameCache::FramesDone(const std::optional<FileIdentity>& ani, const std::optional<FileIdentity>& log) {
  writtenAni_ = ani;
  writtenLog_ = log;
  bool changed = false;
  {
    std::lock_guard lock(readMutex_);
    // The identity now is the one checked at the open, or the bytes read may
    // be another program's.
    changed = previous_ && previous_->IdentityOfRead() != committedAni_;
    previous_.reset();
    if (changed) afresh_ = "splash.ani was changed by another program while a pass read it";
  }
  if (!changed) return;
  Forget();
  throw PreviousOutputChanged(PathUtf8(aniPath_) + " was changed by another program while its frames were read.");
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
