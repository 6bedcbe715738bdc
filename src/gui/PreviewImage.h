#pragma once
// `PrevImg`: an image control that shows a 24-bit picture. Until it is
// prepared it has no picture and paints nothing, so the window's background
// shows through; once prepared it owns a black picture of its own size and
// paints its whole area itself.
#include <QImage>
#include <QWidget>

#include "raster/Raster.h"

namespace tavrin {

class PreviewImage : public QWidget {
 public:
  explicit PreviewImage(QWidget* parent = nullptr);

  bool HasPicture() const { return !picture_.Empty(); }
  const Raster& Picture() const { return picture_; }

  // Draws the frame as loaded and after the dither onto the picture (see
  // DrawFrameOnPreview) and schedules a repaint.
  void ShowFrame(const Raster& loaded, const Raster& dithered);

  // The picture as a QImage sharing its pixels: valid while the picture is
  // neither redrawn nor replaced.
  QImage View() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend void PrepareImage(PreviewImage& image);
  Raster picture_;
};

// Gives the control a black 24-bit picture of the control's own size and
// marks it opaque, so the window does not erase the area behind it first.
void PrepareImage(PreviewImage& image);

}  // namespace tavrin
