#pragma once
// A conversion's hold on the folder its outputs go to, so that a run can
// clear away what a killed run left there without touching a live run's work.
//
// A kill (SIGKILL, a power cut) at the wrong moment leaves a named temporary
// beside an output: on Linux between naming the unnamed temporaries and
// renaming them over their targets, a few system calls; where temporaries are
// named from the start, at any time during the run. The previous splash.ani,
// kept under such a name while the pair is committed (AtomicFile.h), is left
// the same way. Every run holds the
// folder's lock (flock) shared from before its first temporary until its
// outputs are in place. A run that is granted the lock exclusively at once
// knows that no live run has a temporary there, and first removes the
// leftovers: regular files (not links) whose names are exactly an output's
// name, ".tmp-" and six letters or digits. Where the lock is not to be had (a
// file system or a system without it), nothing is removed.
#include <filesystem>
#include <span>

namespace tavrin {

class OutputFolderClaim {
 public:
  // Claims folder for a run writing the outputs named outputNames (file names,
  // no folder), first sweeping their leftover temporaries when no run holds
  // it. Where the folder cannot be locked at all, the run goes on without a
  // claim (and nothing is swept). Where it can, the claim is held shared from
  // here on, or FileError is thrown (the lock stayed taken exclusively by
  // some other program): a run never goes on without it.
  OutputFolderClaim(const std::filesystem::path& folder, std::span<const std::filesystem::path> outputNames);
  ~OutputFolderClaim();  // releases the claim
  OutputFolderClaim(const OutputFolderClaim&) = delete;
  OutputFolderClaim& operator=(const OutputFolderClaim&) = delete;

  // Releases the claim now, once the outputs are in place.
  void Release();

 private:
  int fd_ = -1;
};

// Removes the leftover temporaries of the outputs in folder (see above),
// without regard to any claim. Returns how many were removed.
int SweepLeftoverTemporaries(const std::filesystem::path& folder, std::span<const std::filesystem::path> outputNames);

}  // namespace tavrin
