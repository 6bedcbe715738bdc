#include "gui/PreviewImage.h"

#include <QPainter>

#include "window/WindowPresenter.h"

namespace tavrin {

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {}

void PreviewImage::ShowFrame(const Raster& loaded, const Raster& dithered) {
  DrawFrameOnPreview(picture_, loaded, dithered);
  update();  // coalesced: the screen shows the latest picture at its next refresh
}

QImage PreviewImage::View() const {
  // Raster rows are blue, green, red bytes without padding: exactly Qt's BGR888.
  return QImage(picture_.Pixels().data(), picture_.Width(), picture_.Height(),
                static_cast<qsizetype>(picture_.RowBytes()), QImage::Format_BGR888);
}

void PreviewImage::paintEvent(QPaintEvent*) {
  if (!HasPicture()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, View());
}

void PrepareImage(PreviewImage& image) {
  image.picture_.Reset(image.width(), image.height());
  image.setAttribute(Qt::WA_OpaquePaintEvent);
  image.update();
}

}  // namespace tavrin
