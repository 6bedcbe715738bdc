/*
 * Feeds RGB frames one by one to libwebp's animation encoder and assembles the file in memory at
 * the end. The handle made in the constructor serves the later calls: AddFrame in order of start
 * times, then Finish. Failures reported by libwebp end in Fail, which throws.
 */
#include "inspect/WebpPreview.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <string>

#include "common/Error.h"
#include "common/Translate.h"

namespace tavrin {

struct WebpAnimation::Encoder {
  WebPAnimEncoder* handle = nullptr;
  ~Encoder() { WebPAnimEncoderDelete(handle); }

  // what: a text marked with TrNoop.
  [[noreturn]] void Fail(const char* what) const {
    // Without a handle there is no encoder to ask for details, so the message is then the short
    // one.
    const char* detail = handle != nullptr ? WebPAnimEncoderGetError(handle) : nullptr;
    if (detail == nullptr || *detail == '\0') throw Error(FormatText(Tr("WebP encoder: %1"), Tr(what)));
    throw Error(FormatText(Tr("WebP encoder: %1 (%2)"), Tr(what), detail));
  }
};

WebpAnimation::WebpAnimation(int width, int height)
    : encoder_(std::make_unique<Encoder>()), width_(width), height_(height) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) encoder_->Fail(TrNoop("version mismatch"));
  options.anim_params.loop_count = 0;  // for ever
  encoder_->handle = WebPAnimEncoderNew(width, height, &options);
  if (encoder_->handle == nullptr) encoder_->Fail(TrNoop("cannot start an animation"));
}

// Defined here, where Encoder is complete, as unique_ptr needs to delete it.
WebpAnimation::~WebpAnimation() = default;

void WebpAnimation::AddFrame(std::span<const std::uint8_t> rgb, std::int64_t startMs) {
  // Lossless at a low effort: a preview is made to be looked at now, and
  // every effort level gives the same pixels.
  WebPConfig config;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 1)) encoder_->Fail(TrNoop("version mismatch"));
  config.exact = 1;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) encoder_->Fail(TrNoop("version mismatch"));
  // Lossless coding works on ARGB; without this the import would convert to YUV and lose colour.
  picture.use_argb = 1;
  picture.width = width_;
  picture.height = height_;
  if (!WebPPictureImportRGB(&picture, rgb.data(), width_ * 3)) {
    WebPPictureFree(&picture);
    encoder_->Fail(TrNoop("out of memory"));
  }
  const int added = WebPAnimEncoderAdd(encoder_->handle, &picture, static_cast<int>(startMs), &config);
  // Freed before the result is looked at, so a failed add does not leak the picture.
  WebPPictureFree(&picture);
  if (!added) encoder_->Fail(TrNoop("cannot add a frame"));
}

std::vector<std::byte> WebpAnimation::Finish(std::int64_t endMs) {
  // A null picture marks the end, and its timestamp gives the last frame its duration: started at
  // 500 with endMs 600, it lasts 100 ms.
  if (!WebPAnimEncoderAdd(encoder_->handle, nullptr, static_cast<int>(endMs), nullptr)) {
    encoder_->Fail(TrNoop("cannot end the animation"));
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder_->handle, &data)) encoder_->Fail(TrNoop("cannot assemble the animation"));
  const auto* bytes = reinterpret_cast<const std::byte*>(data.bytes);
  std::vector<std::byte> file(bytes, bytes + data.size);
  WebPDataClear(&data);
  return file;
}

}  // namespace tavrin
