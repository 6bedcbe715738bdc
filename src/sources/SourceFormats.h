#pragma once
// Every kind of source this build reads, in one table: what a file is gets
// decided here, once, from its content (its first kFrameHeadBytes), whatever
// its name. Each row is one kind: its sniff (our own check of the first bytes;
// FFmpeg never probes), whether it is a still image (one frame) or a timed
// source (many frames with their own times), and how it is probed and
// decoded: a still reader's two halves (StillFrame.h), or the timed reader
// that reads it (FFmpeg with the row's demuxer, or libwebp).
//
// Adding a kind of source:
//   - a still image: write its reader with the two halves of StillFrame.h
//     (a probe and a decode over the bytes read) and its error codes with
//     their table (ReaderError, SourceError.h), and add its row with a sniff;
//   - a container FFmpeg reads: add its row with a sniff and the demuxer's
//     name (format_whitelist is made from the rows, so FFmpeg reads nothing
//     else), and build that demuxer into our FFmpeg (its list in
//     scripts/lib/deps-lib.sh, one for the Linux and the Windows builds);
//   - another library's timed reader: a TimedReader value, its probe and
//     frames beside WebPAnimation.h, and its row.
// Then give the sniff table's test (SourceFormatsTest.cpp) a file of the kind.
// The help, the manual pages and the refusal of an unknown file name the kinds
// from this table; the texts outside the program that name them (README's
// table of formats, the Windows zip's README) are checked against it by a
// test that names the one to bring in line.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "sources/StillFrame.h"

namespace tavrin {

// The libraries that read timed sources.
enum class TimedReader {
  None,    // a still image's row
  FFmpeg,  // through the row's demuxer, on our own reader of the file
  WebP,    // libwebp's demuxer and animation decoder
};

struct SourceFormat {
  std::string_view name;  // as messages and the README say it ("MP4/MOV")
  bool (*sniff)(std::span<const std::byte> head);
  bool timed;
  StillProbe probe = nullptr;  // still rows
  StillDecode decode = nullptr;
  TimedReader reader = TimedReader::None;  // timed rows
  const char* demuxer = nullptr;           // FFmpeg's name of its demuxer, for the rows it reads
};

// Every row, in the order they are tried.
std::span<const SourceFormat> SourceFormats();

// The row whose sniff recognises head, or null.
const SourceFormat* FindSourceFormat(std::span<const std::byte> head);

// The row a frame file is read with. A file no row recognises that is named
// as a bitmap (*.bmp) is read as one, so it fails as a bitmap does ("Bitmap
// image is not valid"); any other raises SourceError (NotASource) naming the
// file and what this build reads.
const SourceFormat& ClassifySource(std::span<const std::byte> head, const std::string& name);

// The kind of image a head no row recognises is known to hold, when it is a
// common one this build does not read ("JPEG", "TIFF"); empty otherwise. For
// hints: such a file fails as a bitmap when named *.bmp, or as no source.
std::string_view UnreadImageKind(std::span<const std::byte> head);

// "BMP, PNG, ... and AVI": the kinds this build reads, for messages.
std::string ReadableFormats();

// The demuxers FFmpeg may use, comma-separated ("apng,gif,matroska,mov,avi"),
// as format_whitelist takes them.
std::string FFmpegDemuxers();

}  // namespace tavrin
