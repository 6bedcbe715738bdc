#include "version/VersionText.h"

#include <spng.h>
#include <webp/decode.h>
#include <zlib.h>
extern "C" {
#if TAVRIN_VIDEO
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#endif
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include "common/Version.h"

namespace tavrin {
namespace {

// FFmpeg's libraries give their version as one number, 8 bits each for the
// minor and micro parts.
std::string FFmpegVersion(unsigned version) {
  return std::to_string(AV_VERSION_MAJOR(version)) + "." + std::to_string(AV_VERSION_MINOR(version)) + "." +
         std::to_string(AV_VERSION_MICRO(version));
}

// libwebp's version: 8 bits each for major, minor and revision.
std::string WebPVersion(int version) {
  return std::to_string((version >> 16) & 0xff) + "." + std::to_string((version >> 8) & 0xff) + "." +
         std::to_string(version & 0xff);
}

}  // namespace

std::string VersionText(std::string_view program) {
  std::string text = std::string(program) + " (Tavrin FixVersion) " + kTavrinVersion + "\n";
  text += std::string("zlib ") + zlibVersion() + "\n";
  text += std::string("libspng ") + spng_version_string() + "\n";
  text += "libwebp " + WebPVersion(WebPGetDecoderVersion()) + "\n";
#if TAVRIN_VIDEO
  text += "libavformat " + FFmpegVersion(avformat_version()) + "\n";
  text += "libavcodec " + FFmpegVersion(avcodec_version()) + "\n";
#endif
  text += "libswscale " + FFmpegVersion(swscale_version()) + "\n";
  text += "libavutil " + FFmpegVersion(avutil_version()) + "\n";
  return text;
}

}  // namespace tavrin
