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
// A conversion run uses the cache through RunOptions::cache: Survey before
// the first frame, Restore* in place of loading a frame, Identify and Seal
// around a frame's decode, Written once its data is in the new file,
// FramesDone when every frame is; then the owner calls Committed or
// Abandoned, as the run's output replaced the previous files or not.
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
#include "raster/Raster.h"
#include "settings/RunState.h"
#include "sources/FrameFile.h"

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

  // Finds the frames kept for the files at framePaths as they are now (taken
  // before any is read, so that a change after it shows next time). When
  // frame 0's file is not the one kept, no frame is. Returns how many later
  // frames are not kept, and must be encoded.
  int Survey(std::span<const std::filesystem::path> framePaths);

  // Frame 0 as kept, when Survey found it: fills frame (its stream),
  // dithered (the reference of later frames) and fingerprint.
  bool RestoreKeyFrame(EncodedFrame& frame, Raster& dithered, FrameFingerprint& fingerprint);

  // A later frame as kept, when Survey found it: fills frame with its delta
  // stream read back from the previous splash.ani (false, and no frame from
  // there any more, when that file cannot be read). Safe on several threads
  // at once.
  bool RestoreDeltaFrame(int index, EncodedFrame& frame, FrameFingerprint& fingerprint);

  // The fingerprint of a frame about to be loaded (taken before its bytes
  // are read, so that a change while it is read shows next time), and once
  // decoded, sealed with what the decode read: hashed when the identity is
  // recent, unknown when the file changed size meanwhile.
  static FrameFingerprint Identify(const std::filesystem::path& path);
  void Seal(FrameFingerprint& fingerprint, FrameBytes decoded);
  // A frame encoded that is never kept: a timed source's, which comes from
  // one decode of the whole file. Only counted.
  void CountUnkept() { ++encoded_; }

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
  struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const;
  };
  struct Kept {
    std::uint64_t settingsHash = 0;
    std::optional<KeyFrame> key;
    // One stream for each file identity: frames that are one file under
    // several names (hard links) share it.
    std::unordered_map<FileIdentity, Entry, IdentityHash> frames;
  };
  // What Survey found for a frame: a kept entry (null for none), and the
  // fingerprint that confirmed it.
  struct Found {
    const Entry* entry = nullptr;
    FrameFingerprint fingerprint;
  };

  std::optional<FrameFingerprint> SurveyKeyFrame(const std::filesystem::path& path) const;
  Found SurveyDeltaFrame(const std::filesystem::path& path) const;
  // The entry's words from the previous file; false when it cannot be read.
  bool ReadStream(const Entry& entry, EncodedFrame& frame);

  std::filesystem::path aniPath_;
  Kept committed_;
  std::optional<FileIdentity> committedAni_;  // the file committed_ points into
  Kept pending_;
  std::atomic<bool> usable_ = false;  // committed_ may be used in this run
  std::optional<FrameFingerprint> keyFound_;
  std::vector<Found> found_;  // by frame index
  std::atomic<int> encoded_ = 0;

  std::mutex readMutex_;
  std::optional<InputFile> previous_;  // committed splash.ani, open while streams are read
  bool previousChecked_ = false;
};

}  // namespace tavrin
