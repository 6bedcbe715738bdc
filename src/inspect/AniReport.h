#pragma once
// A picture of where a splash.ani's bytes go: one HTML page, complete in
// itself (styles, script, chart and images inline, images as data: URIs, and
// a content policy that lets the page load nothing else). It holds the
// summary `tavrin-cli info` gives with the costliest frames, a bar chart of
// each frame's bytes on a time axis in seconds and ticks, a heat map of how
// many later frames change each pixel (what the delta streams pay for), and a
// strip of frame thumbnails at their ticks. The facts behind
// `tavrin-cli report`.
//
// For tests and checks the page marks what it shows: each bar is a
// <rect class="bar"> with data-frame, data-tick and data-bytes (the frame's
// table entry and data, as `info --cost` counts them); once loaded, the body's
// data-report-status reads "ok", or "error" with data-report-errors saying
// what failed (a script error, an image that did not decode, a blocked load).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/AniReader.h"

namespace tavrin {

// The strip shows every frame up to this many, else this many spread evenly.
inline constexpr std::size_t kMaxReportThumbnails = 60;

// The frames the strip shows, in order: all of them when there are at most
// max, otherwise max frames spread evenly from the first to the last.
std::vector<std::size_t> ThumbnailFrames(std::size_t frameCount, std::size_t max = kMaxReportThumbnails);

// For each pixel of a canvas rows tall (256 wide), the number of later frames
// whose delta stream sets it, that is where the frame differs from frame 0.
// Throws AniFormatError for a malformed stream.
std::vector<std::uint32_t> CountChangesFromKeyFrame(AniReader& reader, int rows);

// The page, whole, so that it is written (through AtomicFile.h) only once
// every frame has been read. Throws AniFormatError or FileError.
// With exact, the exact conversion of the same frames, also what a
// tolerance lost: the worst frames and a heat map of the squared error summed
// over the frames at each pixel.
std::string RenderAniReport(AniReader& reader, AniReader* exact = nullptr);

}  // namespace tavrin
