#include "sources/SourceFormats.h"

#include <array>
#include <cstdint>
#include <vector>

#include "common/AsciiCase.h"
#include "common/Bytes.h"
#include "common/Translate.h"
#include "sources/BmpReader.h"
#include "sources/FFmpegSource.h"
#include "sources/PngReader.h"
#include "sources/SourceError.h"
#include "sources/WebPAnimation.h"

namespace tavrin {
namespace {

bool IsBmp(std::span<const std::byte> head) { return StartsWith(head, "BM"); }

// An APNG is a PNG whose animation control chunk (acTL) comes before its
// first image data (IDAT); a PNG whose chunks end within the head without
// either is a still one.
bool HasAnimationControl(std::span<const std::byte> head) {
  std::size_t at = 8;
  while (at + 8 <= head.size()) {
    if (StartsWith(head, "acTL", at + 4)) return true;
    if (StartsWith(head, "IDAT", at + 4)) return false;
    const std::uint64_t next = at + std::uint64_t{12} + LoadBe32(head, at);
    if (next > head.size()) return false;
    at = static_cast<std::size_t>(next);
  }
  return false;
}

bool IsStillPng(std::span<const std::byte> head) { return HasPngSignature(head) && !HasAnimationControl(head); }
bool IsAnimatedPng(std::span<const std::byte> head) { return HasPngSignature(head) && HasAnimationControl(head); }
bool IsGif(std::span<const std::byte> head) { return StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a"); }

// The EBML header's identifier opens every Matroska and WebM file.
bool IsMatroska(std::span<const std::byte> head) { return StartsWith(head, "\x1A\x45\xDF\xA3"); }

// An ISO base media file (MP4, MOV, 3GP) is a sequence of boxes: a 32-bit
// size (0: to the end of the file, 1: a 64-bit size follows), then the type.
// The first is the file type box, or in older QuickTime files the movie, its
// data or padding.
bool IsIsoMedia(std::span<const std::byte> head) {
  if (head.size() < 8) return false;
  const std::uint32_t size = LoadBe32(head, 0);
  if (size != 0 && size != 1 && size < 8) return false;
  for (const char* type : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"}) {
    if (StartsWith(head, type, 4)) return true;
  }
  return false;
}

bool IsAvi(std::span<const std::byte> head) { return StartsWith(head, "RIFF") && StartsWith(head, "AVI ", 8); }

constexpr SourceFormat kEveryFormat[] = {
    {"BMP", IsBmp, false, ProbeBmp, DecodeBmpInto},
    {"PNG", IsStillPng, false, ProbePngFrame, DecodePngFrame},
    {"APNG", IsAnimatedPng, true, nullptr, nullptr, TimedReader::FFmpeg, "apng"},
    {"GIF", IsGif, true, nullptr, nullptr, TimedReader::FFmpeg, "gif"},
    {"WebP", HasWebPSignature, true, nullptr, nullptr, TimedReader::WebP},
    {"Matroska/WebM", IsMatroska, true, nullptr, nullptr, TimedReader::FFmpeg, "matroska"},
    {"MP4/MOV", IsIsoMedia, true, nullptr, nullptr, TimedReader::FFmpeg, "mov"},
    {"AVI", IsAvi, true, nullptr, nullptr, TimedReader::FFmpeg, "avi"},
};

// The rows this build reads: without video (FFmpegSource.h) the FFmpeg rows
// are left out, so their kinds are refused as content no row knows.
const std::vector<SourceFormat>& Formats() {
  static const std::vector<SourceFormat> formats = [] {
    std::vector<SourceFormat> read;
    for (const SourceFormat& format : kEveryFormat) {
      if (format.reader != TimedReader::FFmpeg || ReadsFFmpegSources()) read.push_back(format);
    }
    return read;
  }();
  return formats;
}

bool NamedAsBitmap(const std::string& name) {
  return name.size() >= 4 && EqualIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".bmp");
}

// Images in common use that no row reads, by their signatures.
struct UnreadKind {
  std::string_view name;
  std::string_view signature;
};
constexpr UnreadKind kUnreadKinds[] = {
    {"JPEG", "\xFF\xD8\xFF"},
    {"TIFF", std::string_view("II*\0", 4)},
    {"TIFF", std::string_view("MM\0*", 4)},
    {"Photoshop", "8BPS"},
    {"JPEG XL", "\xFF\x0A"},
    {"JPEG XL", std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12)},
    {"JPEG 2000", std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)},
    {"QOI", "qoif"},
};

}  // namespace

std::span<const SourceFormat> SourceFormats() { return Formats(); }

std::string_view UnreadImageKind(std::span<const std::byte> head) {
  if (FindSourceFormat(head) != nullptr) return {};
  for (const UnreadKind& kind : kUnreadKinds) {
    if (StartsWith(head, kind.signature)) return kind.name;
  }
  return {};
}

const SourceFormat* FindSourceFormat(std::span<const std::byte> head) {
  for (const SourceFormat& format : Formats()) {
    if (format.sniff(head)) return &format;
  }
  return nullptr;
}

const SourceFormat& ClassifySource(std::span<const std::byte> head, const std::string& name) {
  if (const SourceFormat* format = FindSourceFormat(head)) return *format;
  if (NamedAsBitmap(name)) return Formats().front();
  throw SourceError(SourceErrorCode::NotASource, name,
                    FormatText(Tr("the file is no image or video this build reads (it reads %1)"), ReadableFormats()));
}

std::string ReadableFormats() {
  const std::vector<SourceFormat>& formats = Formats();
  std::string text(formats[0].name);
  for (std::size_t i = 1; i < formats.size(); ++i) {
    text = FormatText(i + 1 == formats.size() ? Tr("%1 and %2") : Tr("%1, %2"), text, formats[i].name);
  }
  return text;
}

std::string FFmpegDemuxers() {
  std::string list;
  for (const SourceFormat& format : Formats()) {
    if (format.demuxer == nullptr) continue;
    if (!list.empty()) list += ',';
    list += format.demuxer;
  }
  return list;
}

}  // namespace tavrin
