#pragma once
// Decodes frames of a splash.ani on a worker thread, one request at a time,
// and hands each back as an image the window can show. It owns its own
// reader, so the window's thread never waits for the disk.
#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "output/AniReader.h"

namespace tavrin {

class FrameLoader : public QObject {
  Q_OBJECT

 public:
  explicit FrameLoader(std::filesystem::path path) : path_(std::move(path)) {}

  // Decodes the frame and emits Loaded, or Failed with the reader's message.
  void Load(int frame);

 signals:
  void Loaded(int frame, QImage image);
  void Failed(QString message);

 private:
  std::filesystem::path path_;
  std::optional<AniReader> reader_;  // opened by the first request, on the worker
  std::vector<std::uint16_t> pixels_;
};

// b15 pixels, 256 per row, as an 8-bit RGB image, each channel widened.
QImage B15Image(const std::vector<std::uint16_t>& pixels);

}  // namespace tavrin
