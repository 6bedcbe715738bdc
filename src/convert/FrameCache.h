#pragma once
// Keeps each frame's encoded form from one conversion to the next, so that a
// conversion after a few frames changed encodes only those.
//
// A later frame's delta stream depends on its own pixels and on frame 0's
// alone, so it is kept against the frame file's content: its identity (file,
// size, modification and change time; FileIdentity.h), taken from the open
// file once the decode's bytes are read, and a hash of the bytes the decode
// read. The identity says enough on its own unless it was too recent to tell
// two writes apart; the hash decides then, and when the change time alone
// moved on (a rename, a hard link added or removed, or a rewrite in place
// with the modification time restored, which the hash tells from the others).
// Frame 0 and the settings file are the basis: when either changed, nothing
// kept is used. The frame's number is not part of the key, since its stream
// does not depend on it (its VSync and offset are worked out afresh):
// renumbered frames keep their streams. The same fingerprint vouches for the
// frame's size as stored, so the start-up need not read the header of a
// frame kept (FrameVouch, Startup.h).
//
// Where the streams are kept: in the splash.ani the last committed conversion
// wrote, as an offset and a length. 4,000 frames of tens of KB each would be
// hundreds of MB in memory; in the file they cost nothing until read, and a
// conversion after one frame changed reads them from the page cache the file
// was just written through. That file is trusted only while it provably is
// the one written: its identity and its log's are taken as the run wrote
// them, and checked before a pass (a change by anyone else empties the
// cache), when it is opened to read streams, and again once every frame is
// written and before the commit; a change by then fails the run with
// PreviousOutputChanged, and the pass encodes every frame afresh. So a
// conversion never writes bytes it has not encoded or read back from a file
// it verified. Only frame 0 is held in memory: its zlib stream and its
// dithered pixels, which every re-encoded later frame is compared with.
//
// A conversion run uses the cache through RunOptions::cache: BeginPass before
// the start-up (which asks VouchedStill), Survey before the first frame,
// Restore* in place of loading a frame, Seal once a frame's decode read its
// bytes, Written once its data is in the new file, FramesDone when both
// outputs are complete; then the owner calls Committed or Abandoned, as the
// run's output replaced the previous files or not.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/FileIdentity.h"
#include "convert/FrameEncoding.h"
#include "convert/Startup.h"
#include "raster/Raster.h"
#include "settings/RunState.h"
#include "sources/FrameFile.h"

namespace tavrin {

// What says a frame file's content is the one encoded.
struct FrameFingerprint {
  bool known = false;  // false: the file could not be identified; never kept
  FileIdentity identity;
  RasterSize stored;       // the frame's size as the file stores it
  bool recent = false;     // the identity alone cannot tell two writes apart
  std::uint64_t hash = 0;  // of the first hashedBytes bytes: what the decode read
  std::uint64_t hashedBytes = 0;
};

// The hash that tells a frame file's bytes apart (64 bits).
std::uint64_t HashBytes(std::span<const std::byte> bytes);

// Whether a frame file whose identity is now `now` still holds what kept
// describes. The same identity says enough on its own unless kept was recent
// (a rewrite within the file system's time resolution, FAT's two seconds,
// leaves every time as it was); an identity that differs in its change time
// alone (a rename, a hard link added or removed, or a rewrite with its
// modification time put back) is the same content only when the bytes the
// decode read hash the same. hashNow gives the hash of the file's first
// kept.hashedBytes bytes as they are now (nullopt when they cannot be read),
// and is asked only in those two cases.
bool StillTheContent(const FrameFingerprint& kept, const FileIdentity& now,
                     const std::function<std::optional<std::uint64_t>()>& hashNow);

// The previous splash.ani changed while a run read streams from it: what the
// run wrote may hold damaged bytes, and is not committed.
class PreviousOutputChanged : public Error {
 public:
  using Error::Error;
};

class FrameCache : public FrameVouch {
 public:
  // aniPath, logPath: the splash.ani and the log the conversions write.
  FrameCache(std::filesystem::path aniPath, std::filesystem::path logPath);
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // Before a run and its start-up: the settings file's bytes as read for
  // it. Nothing kept is used by this run when they differ from the last
  // committed run's; nothing kept is left when splash.ani or the log is not
  // the file that run wrote (Afresh then says so).
  void BeginPass(std::span<const std::byte> settingsBytes);

  // Why this pass cannot use what was kept, when the reason is someone
  // else's change to the outputs; empty otherwise.
  std::string Afresh() const;

  // Forgets everything kept (the next run encodes every frame).
  void Forget();

  // A frame file kept as it is now: its size as stored (FrameVouch).
  std::optional<RasterSize> VouchedStill(const std::filesystem::path& path) const override;

  // Finds the frames kept for the files at framePaths as they are now (taken
  // before any is read, so that a change after it shows next time). When
  // frame 0's file is not the one kept, no frame is. Returns how many later
  // frames are not kept, and must be encoded.
  // Only frames encoded as choice asks are found (the same tolerance, and
  // their lengths at every tolerance when it asks for them).
  int Survey(std::span<const std::filesystem::path> framePaths, DeltaChoice choice = {});

  // Frame 0 as kept, when Survey found it: fills frame (its stream),
  // dithered (the reference of later frames) and fingerprint.
  bool RestoreKeyFrame(EncodedFrame& frame, Raster& dithered, FrameFingerprint& fingerprint);

  // A later frame as kept, when Survey found it: fills frame with its delta
  // stream (and what it cost) read back from the previous splash.ani (false, and no frame from
  // there any more, when that file cannot be read). Safe on several threads
  // at once.
  bool RestoreDeltaFrame(int index, EncodedFrame& frame, FrameFingerprint& fingerprint);

  // The fingerprint of a frame just decoded: identityOfRead is the open
  // file's once the bytes were read (InputFile::IdentityOfRead; nullopt for
  // a file that changed while it was read: never kept), decoded what the
  // decode read, stored the size its header gave. Hashed when the identity
  // is recent.
  FrameFingerprint Seal(const std::optional<FileIdentity>& identityOfRead, FrameBytes decoded, RasterSize stored);
  // A frame encoded that is never kept: a timed source's, which comes from
  // one decode of the whole file. Only counted.
  void CountUnkept() { ++encoded_; }

  // Frame index's data is in the new file where screen says. For frame 0,
  // dithered is its reference raster.
  void Written(int index, const FrameFingerprint& fingerprint, const TSplashScreen& screen, const EncodedFrame& frame,
               const Raster* dithered);

  // The run starts its frames over in a new file (a fit's second try):
  // what was written so far is not kept.
  void RestartWritten();
  // Both outputs are complete, with these identities, and about to replace
  // the previous ones: the previous file is let go (so that it can be
  // replaced). Throws PreviousOutputChanged, and forgets everything kept,
  // when streams were read from it and it changed since it was opened.
  void FramesDone(const std::optional<FileIdentity>& ani, const std::optional<FileIdentity>& log);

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
    int tolerance = 0;  // the stream's
    DeltaCost cost;
    std::vector<std::int32_t> wordsByTolerance;  // empty when not counted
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
    // One stream for each file identity (without its change time, KeyOf):
    // frames that are one file under several names (hard links) share it.
    std::unordered_map<FileIdentity, Entry, IdentityHash> frames;
  };
  // What Survey found for a frame: a kept entry (null for none), and the
  // fingerprint that confirmed it.
  struct Found {
    const Entry* entry = nullptr;
    FrameFingerprint fingerprint;
  };

  // The fingerprint kept for the file at path, confirmed as the file is
  // now; looked at once a pass (the start-up asks first, Survey after it).
  std::optional<FrameFingerprint> Look(const std::filesystem::path& path) const;
  std::optional<FrameFingerprint> LookNow(const std::filesystem::path& path) const;
  // The entry's words from the previous file; false when it cannot be read.
  bool ReadStream(const Entry& entry, EncodedFrame& frame);
  void OpenPrevious();
  void ReleasePrevious();

  std::filesystem::path aniPath_;
  std::filesystem::path logPath_;
  Kept committed_;
  std::optional<FileIdentity> committedAni_;  // the file committed_ points into
  std::optional<FileIdentity> committedLog_;  // and its log, as committed
  Kept pending_;
  std::optional<FileIdentity> writtenAni_;  // the run's outputs, as FramesDone saw them
  std::optional<FileIdentity> writtenLog_;
  std::atomic<bool> usable_ = false;  // committed_ may be used in this run
  std::optional<FrameFingerprint> keyFound_;
  // Look's answers this pass, by path; guarded by readMutex_.
  mutable std::unordered_map<std::filesystem::path::string_type, std::optional<FrameFingerprint>> looked_;
  std::vector<Found> found_;  // by frame index
  std::atomic<int> encoded_ = 0;

  mutable std::mutex readMutex_;
  std::optional<InputFile> previous_;  // committed splash.ani, open while streams are read
  bool previousChecked_ = false;
  bool streamsTaken_ = false;  // frames of this run came from previous_
  std::string afresh_;         // guarded by readMutex_
};

}  // namespace tavrin
