#include "convert/FrameCache.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "common/Error.h"

namespace tavrin {
namespace {

std::uint64_t IdentityKey(const FileIdentity& identity) {
  std::uint64_t key = identity.file;
  for (const std::uint64_t part : {identity.device, identity.size, static_cast<std::uint64_t>(identity.modifiedNs)}) {
    key = (key ^ part) * 0x100000001b3u;
  }
  return key;
}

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

FrameCache::FrameCache(std::filesystem::path aniPath) : aniPath_(std::move(aniPath)) {}

FrameCache::~FrameCache() = default;

void FrameCache::BeginPass(std::span<const std::byte> settingsBytes) {
  previous_.reset();
  previousChecked_ = false;
  pending_ = {};
  pending_.settingsHash = HashBytes(settingsBytes);
  encoded_ = 0;
  keyFrameMatched_ = false;
  usable_ = committedAni_.has_value() && committed_.settingsHash == pending_.settingsHash &&
            IdentifyFile(aniPath_) == committedAni_;
}

FrameFingerprint FrameCache::Identify(const std::filesystem::path& path) {
  FrameFingerprint fingerprint;
  if (const std::optional<FileIdentity> identity = IdentifyFile(path)) {
    fingerprint.known = true;
    fingerprint.identity = *identity;
  }
  return fingerprint;
}

void FrameCache::Seal(FrameFingerprint& fingerprint, FrameBytes decoded) {
  ++encoded_;
  if (!fingerprint.known) return;
  // The file changed between its identity and its read: the identity does
  // not describe what was encoded.
  if (decoded.fileSize != fingerprint.identity.size) {
    fingerprint.known = false;
    return;
  }
  fingerprint.hashed = IsRecentIdentity(fingerprint.identity);
  if (fingerprint.hashed) {
    fingerprint.hash = HashBytes(decoded.head);
    fingerprint.hashedBytes = decoded.head.size();
  }
}

bool FrameCache::RestoreKeyFrame(const std::filesystem::path& path, EncodedFrame& frame, Raster& dithered,
                                 FrameFingerprint& fingerprint) {
  keyFrameMatched_ = false;
  if (!usable_ || !committed_.key) return false;
  const std::optional<FileIdentity> now = IdentifyFile(path);
  if (!now) return false;
  const KeyFrame& key = *committed_.key;
  const std::optional<FrameFingerprint> confirmed = Confirmed(path, key.fingerprint, *now);
  if (!confirmed) return false;
  ZBlock block(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(key.stream.size(), 1))));
  if (!block) throw std::bad_alloc();
  std::memcpy(block.get(), key.stream.data(), key.stream.size());
  frame.Compressed = {std::move(block), key.stream.size()};
  frame.PixelCount = key.pixelCount;
  frame.WordCount = key.pixelCount;
  frame.CompSize = key.compSize;
  dithered = key.dithered;
  fingerprint = *confirmed;
  keyFrameMatched_ = true;
  return true;
}

const FrameCache::Entry* FrameCache::FindEntry(const FrameFingerprint& now) const {
  const auto [first, last] = committed_.frames.equal_range(IdentityKey(now.identity));
  for (auto it = first; it != last; ++it) {
    if (it->second.fingerprint.identity == now.identity) return &it->second;
  }
  return nullptr;
}

bool FrameCache::RestoreDeltaFrame(const std::filesystem::path& path, EncodedFrame& frame,
                                   FrameFingerprint& fingerprint) {
  if (!usable_ || !keyFrameMatched_) return false;
  const FrameFingerprint now = Identify(path);
  if (!now.known) return false;
  const Entry* entry = FindEntry(now);
  if (entry == nullptr) return false;
  const std::optional<FrameFingerprint> confirmed = Confirmed(path, entry->fingerprint, now.identity);
  if (!confirmed || !ReadStream(*entry, frame)) return false;
  fingerprint = *confirmed;
  return true;
}

bool FrameCache::ReadStream(const Entry& entry, EncodedFrame& frame) {
  const auto words = static_cast<std::size_t>(entry.wordCount);
  if (frame.Words.size() < words) frame.Words.resize(words);
  std::lock_guard lock(readMutex_);
  if (!usable_) return false;
  try {
    if (!previousChecked_) {
      previousChecked_ = true;
      previous_.emplace(aniPath_);
      // Opened after the check of BeginPass: still the file committed_ describes?
      if (IdentifyFile(aniPath_) != committedAni_) throw Error("splash.ani was replaced");
    }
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
  pending_.frames.emplace(
      IdentityKey(fingerprint.identity),
      Entry{fingerprint, static_cast<std::uint64_t>(screen.Offset), screen.PixelCount, screen.WordCount});
}

void FrameCache::FramesDone() {
  std::lock_guard lock(readMutex_);
  previous_.reset();
}

void FrameCache::Committed() {
  FramesDone();
  committed_ = std::move(pending_);
  pending_ = {};
  committedAni_ = IdentifyFile(aniPath_);
}

void FrameCache::Abandoned() {
  FramesDone();
  pending_ = {};
}

}  // namespace tavrin
