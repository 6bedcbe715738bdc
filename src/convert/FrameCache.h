#pragma once
// Keeps each frame's encoded form from one conversion to the next, so that a
// conversion after a few frames changed encodes only those.
//
// A later frame's delta stream depends on its own pixels and on frame 0's
// alone, so it is kept against the frame file's content: its identity (file,
// size, modification time; FileIdentity.h) and, when that identity is too
// recent to tell two writes apart, a hash of the bytes the decode read. Frame
// 0 and the settings file are the basis: when either changed, nothing kept is
// used. The frame's number is not part of the key, since its stream does not
// depend on it (its VSync and offset are worked out afresh): renumbered
// frames keep their streams.
//
// Where the streams are kept: in the splash.ani the last committed conversion
// wrote, as an offset and a length. 4,000 frames of tens of KB each would be
// hundreds of MB in memory; in the file they cost nothing until read, and a
// conversion after one frame changed reads them from the page cache the file
// was just written through. The file is checked by its identity before use,
// so one replaced by anything else makes every frame encode afresh. Only frame
// 0 is held in memory: its zlib stream and its dithered pixels, which every
// re-encoded later frame is compared with.
//
// A conversion run uses the cache through RunOptions::cache: Restore* before
// a frame is loaded, Identify and Seal around a frame's decode, Written once
// its data is in the new file, FramesDone when every frame is; then the owner
// calls Committed or Abandoned, as the run's output replaced the previous
// files or not.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/FileIO.h"
#include "common/FileIdentity.h"
#include "convert/FrameEncoding.h"
#include "raster/FrameFile.h"
#include "raster/Raster.h"
#include "settings/RunState.h"

namespace tavrin {

// What says a frame file's content is the one encoded.
struct FrameFingerprint {
  bool known = false;  // false: the file could not be identified; never kept
  FileIdentity identity;
  bool hashed = false;  // identity too recent: hash and hashedBytes count too
  std::uint64_t hash = 0;
  std::uint64_t hashedBytes = 0;
};

// The hash that tells a frame file's bytes apart (64 bits).
std::uint64_t HashBytes(std::span<const std::byte> bytes);

class FrameCache {
 public:
  // aniPath: the splash.ani the conversions write.
  explicit FrameCache(std::filesystem::path aniPath);
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // Before a run: the settings file's bytes as read for it. Nothing kept is
  // used by this run when they differ from the last committed run's, or when
  // splash.ani is not the file that run wrote.
  void BeginPass(std::span<const std::byte> settingsBytes);

  // Frame 0 as kept, when the file at path is the one it was encoded from:
  // fills frame (its stream), dithered (the reference of later frames) and
  // fingerprint, and returns true. Otherwise no later frame is restored
  // either in this run.
  bool RestoreKeyFrame(const std::filesystem::path& path, EncodedFrame& frame, Raster& dithered,
                       FrameFingerprint& fingerprint);

  // A later frame as kept: fills frame with its delta stream read back from
  // the previous splash.ani. Safe on several threads at once. Throws FileError
  // when that file cannot be read.
  bool RestoreDeltaFrame(const std::filesystem::path& path, EncodedFrame& frame, FrameFingerprint& fingerprint);

  // The fingerprint of a frame about to be loaded (taken before its bytes
  // are read, so that a change while it is read shows next time), and once
  // decoded, sealed with what the decode read: hashed when the identity is
  // recent, unknown when the file changed size meanwhile.
  static FrameFingerprint Identify(const std::filesystem::path& path);
  void Seal(FrameFingerprint& fingerprint, FrameBytes decoded);

  // Frame index's data is in the new file where screen says. For frame 0,
  // dithered is its reference raster.
  void Written(int index, const FrameFingerprint& fingerprint, const TSplashScreen& screen, const EncodedFrame& frame,
               const Raster* dithered);

  // Every frame is written: the previous file is let go (so that it can be
  // replaced).
  void FramesDone();

  // The run's splash.ani replaced the previous one: what it wrote is kept.
  void Committed();
  // The run ended otherwise: the previous file and what was kept of it stay.
  void Abandoned();

  // Frames of the current (or last) run that were not restored.
  int EncodedFrames() const { return encoded_; }

 private:
  struct Entry {
    FrameFingerprint fingerprint;
    std::uint64_t offset = 0;
    std::int32_t pixelCount = 0;
    std::int32_t wordCount = 0;
  };
  struct KeyFrame {
    FrameFingerprint fingerprint;
    std::vector<std::uint8_t> stream;  // the zlib stream, unpadded
    std::int32_t pixelCount = 0;
    std::int32_t compSize = 0;
    Raster dithered;
  };
  struct Kept {
    std::uint64_t settingsHash = 0;
    std::optional<KeyFrame> key;
    std::unordered_multimap<std::uint64_t, Entry> frames;  // by the identity's hash
  };

  const Entry* FindEntry(const FrameFingerprint& now) const;
  // The entry's words from the previous file; false when it cannot be read.
  bool ReadStream(const Entry& entry, EncodedFrame& frame);

  std::filesystem::path aniPath_;
  Kept committed_;
  std::optional<FileIdentity> committedAni_;  // the file committed_ points into
  Kept pending_;
  std::atomic<bool> usable_ = false;  // committed_ may be used in this run
  bool keyFrameMatched_ = false;
  std::atomic<int> encoded_ = 0;

  std::mutex readMutex_;
  std::optional<InputFile> previous_;  // committed splash.ani, open while streams are read
  bool previousChecked_ = false;
};

}  // namespace tavrin
