#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "common/FileIO.h"
#include "sources/FrameFile.h"
#include "sources/SourceFormats.h"
#include "sources/TimedSource.h"

namespace tavrin {
namespace {

const std::filesystem::path kData = std::filesystem::path(TAVRIN_TEST_DATA_DIR);
const std::filesystem::path kVideo = kData / "video";

std::span<const std::byte> HeadOf(const std::vector<std::byte>& bytes) {
  return std::span(bytes).first(std::min(bytes.size(), kFrameHeadBytes));
}

// The row's name for a file's content, or "" when no row recognises it.
std::string KindOf(const std::vector<std::byte>& bytes) {
  const SourceFormat* format = FindSourceFormat(HeadOf(bytes));
  return format == nullptr ? "" : std::string(format->name);
}

std::vector<std::byte> BytesOf(std::string_view text) {
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

TEST(SourceFormats, EveryFileIsToldByItsContentAlone) {
  struct Case {
    std::filesystem::path file;
    const char* kind;
  };
  const Case cases[] = {
      {kData / "png/good/rgb-8.png", "PNG"},
      {kVideo / "master/frame-0.png", "PNG"},
      {kVideo / "lossless/animated.apng", "APNG"},
      {kVideo / "lossless/animated.gif", "GIF"},
      {kVideo / "lossless/animated.webp", "WebP"},
      {kVideo / "lossless/ffv1-rgb.mkv", "Matroska/WebM"},
      {kVideo / "bad/audio-only.mka", "Matroska/WebM"},
      {kVideo / "lossless/utvideo-rgb.avi", "AVI"},
      {kVideo / "lossless/qtrle.mov", "MP4/MOV"},
      {kVideo / "timing/h264-30.mp4", "MP4/MOV"},
      {kData / "bmp/bad/not-a-bitmap.bmp", "GIF"},  // a GIF, whatever its name
      {kVideo / "transparent-0.ppm", ""},
      {kData / "png/bad/not-a-png.png", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOf(ReadWholeFile(c.file)), c.kind) << c.file;
  int bitmaps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kData / "bmp/good")) {
    if (entry.path().extension() != ".bmp") continue;
    EXPECT_EQ(KindOf(ReadWholeFile(entry.path())), "BMP") << entry.path();
    ++bitmaps;
  }
  EXPECT_GE(bitmaps, 10);
  // Heads made by hand: each signature the README's table names, and what
  // comes near one without being it.
  const std::string png("\x89PNG\r\n\x1A\n", 8);
  const std::string ihdr = std::string("\0\0\0\x0D", 4) + "IHDR" + std::string(17, '\0');
  const std::string actl = std::string("\0\0\0\x08", 4) + "acTL" + std::string(12, '\0');
  const struct {
    const char* title;
    std::string head;
    const char* kind;
  } made[] = {
      {"BM", "BM", "BMP"},
      {"PNG signature and its header", png + ihdr, "PNG"},
      {"PNG with acTL before IDAT", png + ihdr + actl, "APNG"},
      {"GIF87a", "GIF87a", "GIF"},
      {"GIF89a", "GIF89a", "GIF"},
      {"WebP", std::string("RIFF\x04\0\0\0WEBP", 12), "WebP"},
      {"EBML header", "\x1A\x45\xDF\xA3", "Matroska/WebM"},
      {"ftyp box", std::string("\0\0\0\x18", 4) + "ftypisom", "MP4/MOV"},
      {"moov box", std::string("\0\0\0\x08", 4) + "moov", "MP4/MOV"},
      {"mdat box to the end of the file", std::string("\0\0\0\0", 4) + "mdat", "MP4/MOV"},
      {"free box with a 64-bit size", std::string("\0\0\0\x01", 4) + "free", "MP4/MOV"},
      {"skip box", std::string("\0\0\0\x08", 4) + "skip", "MP4/MOV"},
      {"wide box", std::string("\0\0\0\x08", 4) + "wide", "MP4/MOV"},
      {"pnot box", std::string("\0\0\0\x14", 4) + "pnot", "MP4/MOV"},
      {"AVI", std::string("RIFF\x04\0\0\0AVI ", 12), "AVI"},
      {"nothing", "", ""},
      {"text", "[Settings]\nSourceFileMask=frame*.bmp\n", ""},
      {"PNG signature cut short", std::string("\x89PNG\r\n", 6), ""},
      {"RIFF of another kind", std::string("RIFF\x04\0\0\0WAVE", 12), ""},
      {"box too small to be one", std::string("\0\0\0\x04moov", 8), ""},
      {"GIF of an unknown version", "GIF90a", ""},
  };
  for (const auto& m : made) EXPECT_EQ(KindOf(BytesOf(m.head)), m.kind) << m.title;
}

TEST(SourceFormats, FFmpegMayUseExactlyTheDemuxersOfTheTableWhichOurFFmpegHas) {
  EXPECT_EQ(FFmpegDemuxers(), "apng,gif,matroska,mov,avi");
  std::ifstream script(std::filesystem::path(TAVRIN_SOURCE_DIR) / "scripts/lib/deps-lib.sh");
  std::stringstream text;
  text << script.rdbuf();
  std::smatch match;
  const std::string all = text.str();
  ASSERT_TRUE(std::regex_search(all, match, std::regex(R"(demuxers=\(([a-z0-9 ]+)\))")));
  std::istringstream names(match[1].str());
  const std::set<std::string> built{std::istream_iterator<std::string>(names), {}};
  std::set<std::string> listed;
  for (const SourceFormat& format : SourceFormats()) {
    if (format.demuxer != nullptr) listed.insert(format.demuxer);
    EXPECT_EQ(format.timed, format.probe == nullptr) << format.name;
    EXPECT_EQ(format.timed, format.decode == nullptr) << format.name;
    EXPECT_EQ(format.reader == TimedReader::FFmpeg, format.demuxer != nullptr) << format.name;
  }
  EXPECT_EQ(listed, built);
}

// The texts outside the program that name the kinds read name exactly the
// table's rows: README's table of formats (its kinds in order, each FFmpeg
// row's demuxer, a still row's one frame) and the list of the Windows zip's
// README in both its languages; the desktop entry and the metadata name none.
// The help and the refusal of an unknown file are made from the table itself.
TEST(SourceFormats, TheTextsThatNameTheKindsReadNameTheTableRows) {
  if (FFmpegDemuxers().empty()) GTEST_SKIP() << "a build without video reads fewer kinds than the texts describe";
  const std::filesystem::path source(TAVRIN_SOURCE_DIR);
  std::istringstream readme(test::ReadFileText(source / "README.md"));
  std::vector<std::string> rows;  // the table's lines under "### Formats read"
  bool inSection = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("#")) inSection = line == "### Formats read";
    if (inSection && line.starts_with("| ") && !line.starts_with("| kind ")) rows.push_back(line);
  }
  const std::span<const SourceFormat> formats = SourceFormats();
  ASSERT_EQ(rows.size(), formats.size()) << "README's table of formats and SourceFormats() differ";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SourceFormat& format = formats[i];
    EXPECT_TRUE(rows[i].starts_with("| " + std::string(format.name) + " |")) << rows[i];
    if (format.demuxer != nullptr) {
      EXPECT_THAT(rows[i], testing::HasSubstr(std::string("demuxer `") + format.demuxer));
    }
    if (!format.timed) {
      EXPECT_THAT(rows[i], testing::HasSubstr("| one frame |"));
    }
  }

  std::string japanese(formats[0].name);
  for (const SourceFormat& format : formats.subspan(1)) japanese += "、" + std::string(format.name);
  const std::string zipReadme = test::ReadFileText(source / "data/windows-readme.txt");
  for (const std::string& list : {ReadableFormats(), japanese}) {
    EXPECT_NE(zipReadme.find("\n  " + list + "\n"), std::string::npos)
        << "data/windows-readme.txt has no line \"  " << list << "\"";
  }
  // The desktop's texts say what the program does, and list no kinds of their own.
  for (const char* file : {"data/tavrin.desktop", "data/org.tavrin.fixversion.metainfo.xml"}) {
    const std::string text = test::ReadFileText(source / file);
    for (const SourceFormat& format : formats) {
      std::istringstream parts{std::string(format.name)};
      for (std::string part; std::getline(parts, part, '/');) {
        EXPECT_FALSE(std::regex_search(text, std::regex("\\b" + part + "\\b"))) << file << " names " << part;
      }
    }
  }
}

TEST(SourceFormats, ContentNoRowKnowsIsRefusedOnceUnlessNamedAsABitmap) {
  const std::string expected =
      "clip.mp4: the file is no image or video this build reads (it reads " + ReadableFormats() + ")";
  try {
    ClassifySource(HeadOf(BytesOf("just text")), "clip.mp4");
    ADD_FAILURE() << "no error";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.code(), SourceErrorCode::NotASource);
    EXPECT_EQ(e.what(), expected);
  }
  EXPECT_EQ(ClassifySource({}, "frame000.BMP").name, "BMP");
  EXPECT_THROW(ClassifySource({}, "frame000.bmp.txt"), SourceError);
}

// For hints: common images no row reads are known by their signatures; a
// kind a row reads, or a head nothing knows, is none of them.
TEST(SourceFormats, ImagesThisBuildDoesNotReadAreKnownByTheirSignatures) {
  const struct {
    std::string head;
    const char* kind;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0\0\x10JFIF", "JPEG"},
      {std::string("II*\0\x08\0\0\0", 8), "TIFF"},
      {std::string("MM\0*\0\0\0\x08", 8), "TIFF"},
      {"8BPS\0\x01", "Photoshop"},
      {"\xFF\x0A\xFA", "JPEG XL"},
      {std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), "JPEG XL"},
      {std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), "JPEG 2000"},
      {"qoif", "QOI"},
      {"\xFF\xD8", ""},  // cut short
      {"BM", ""},        // a bitmap's signature: read as one
      {"GIF89a", ""},
      {"text", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UnreadImageKind(HeadOf(BytesOf(c.head))), c.kind) << c.kind;
}

// How a run meets a file: the start-up's one read to tell and probe it, a
// probe of its own, and the decoder of the conversion.
enum class Entry { Startup, Probe, Decode };

SourceErrorCode ErrorOf(Entry entry, const std::filesystem::path& path) {
  try {
    switch (entry) {
      case Entry::Startup: {
        FrameReader reader;
        reader.Open(path);
        if (reader.Format()->timed) reader.ProbeTimed();
        break;
      }
      case Entry::Probe:
        ProbeTimedSource(path);
        break;
      case Entry::Decode: {
        TimedSourceDecoder decoder(path, FrameScaling::None);
        Raster raster;
        while (decoder.Next(raster)) {
        }
        break;
      }
    }
  } catch (const SourceError& e) {
    EXPECT_THAT(e.what(), testing::StartsWith(path.string())) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    return e.code();
  }
  ADD_FAILURE() << "read without error";
  return SourceErrorCode::Cancelled;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Files that would have FFmpeg read something else than themselves (another
// file, a network address) if it chose its demuxer, or followed a name:
// each is refused with one error, and FFmpeg never even asks to open
// anything else.
TEST(SourceFormats, FilesNamingOtherFilesOrAddressesAreRefusedAndNothingElseIsOpened) {
  test::TempDir dir;
  const std::string neighbour = (dir / "neighbour.mp4").string();
  std::filesystem::copy_file(kVideo / "timing/h264-30.mp4", neighbour);
  std::filesystem::copy_file(kVideo / "timing/h264-30.mp4", dir / "clip000.mp4");
  const std::string ffconcat = "ffconcat version 1.0\nfile '" + neighbour + "'\nfile neighbour.mp4\n";
  const std::string hls = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + neighbour +
                          "\n#EXTINF:1,\nsubfile,,start,0,end,0,,:" + neighbour + "\n#EXTINF:1,\nfile:" + neighbour +
                          "\n#EXTINF:1,\ntcp://127.0.0.1:5004\n#EXT-X-ENDLIST\n";
  const std::string sdp =
      "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
      "m=video 5004 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
  std::string polyglot;  // transport stream packets to one probe, a session description to another
  while (polyglot.size() < 4500) {
    std::string packet = "\x47\x40\x00\x10\nc=IN IP4 0.0.0.0\nm=video 5004 RTP/AVP 96\n";
    packet.resize(188, '\n');
    polyglot += packet;
  }
  const std::string dash =
      "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\">"
      "<Period><AdaptationSet><Representation id=\"1\" bandwidth=\"1\"><BaseURL>" +
      neighbour + "</BaseURL></Representation></AdaptationSet></Period></MPD>\n";
  const std::string ftyp(
      "\0\0\0\x10"
      "ftypisom\0\0\x02\0",
      16);
  const std::string ebml = "\x1A\x45\xDF\xA3\x80";
  const std::string riff = "RIFF" + std::string("\x30\0\0\0", 4) + "AVI LIST";
  struct Case {
    const char* title;
    const char* name;
    std::string content;
    SourceErrorCode code;
  };
  const Case cases[] = {
      {"ffconcat script as a bitmap", "frame000.bmp", ffconcat, SourceErrorCode::NotASource},
      {"ffconcat script as a clip", "clip.mp4", ffconcat, SourceErrorCode::NotASource},
      {"concat list", "clip.mp4", "file '" + neighbour + "'\n", SourceErrorCode::NotASource},
      {"session description", "clip.mp4", sdp, SourceErrorCode::NotASource},
      {"SDP and MPEG-TS polyglot", "clip.mp4", polyglot, SourceErrorCode::NotASource},
      {"HLS playlist of subfile:, file: and tcp: entries", "clip.mp4", hls, SourceErrorCode::NotASource},
      {"DASH manifest", "clip.mp4", dash, SourceErrorCode::NotASource},
      // These reach FFmpeg, each with the one demuxer its head calls for.
      {"image2 pattern as a name", "clip%03d.mp4", ftyp, SourceErrorCode::Corrupt},
      {"MP4 head, then a script", "clip.mp4", ftyp + ffconcat, SourceErrorCode::Corrupt},
      {"Matroska head, then a playlist", "clip.mkv", ebml + hls, SourceErrorCode::Corrupt},
      {"GIF head, then a playlist", "frame000.bmp", "GIF89a" + hls, SourceErrorCode::TooLarge},
      {"AVI head, then a script", "clip.avi", riff + ffconcat.substr(0, 0x30 - 8), SourceErrorCode::NoVideo},
  };
  const std::vector<std::string> askedBefore = FilesFFmpegAskedFor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto path = dir / c.name;
    Write(path, c.content);
    EXPECT_EQ(ErrorOf(Entry::Startup, path), c.code);
    EXPECT_EQ(ErrorOf(Entry::Probe, path), c.code);
    EXPECT_EQ(ErrorOf(Entry::Decode, path), c.code);
    std::filesystem::remove(path);
  }
  EXPECT_EQ(FilesFFmpegAskedFor(), askedBefore);
}

// The conversion's cancellation reaches FFmpeg's reading: a decoder whose
// run is cancelled stops with that, not with a frame.
TEST(SourceFormats, ACancelledRunStopsTheReadingAtOnce) {
  const std::atomic<bool> cancelled = true;
  try {
    TimedSourceDecoder decoder(kVideo / "timing/h264-30.mkv", FrameScaling::None, &cancelled);
    Raster raster;
    decoder.Next(raster);
    ADD_FAILURE() << "decoded a frame";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.code(), SourceErrorCode::Cancelled) << e.what();
  }
}

}  // namespace
}  // namespace tavrin
