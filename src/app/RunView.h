#pragma once
// What the conversion needs from a front end. The command-line tool and the
// desktop window each implement it; the start-up checks and the conversion run
// are written once, in the core, against this interface.
#include <string>

#include "raster/Raster.h"

namespace tavrin {

class RunView {
 public:
  virtual ~RunView() = default;

  // Copies the raster onto the preview with its top-left corner at (x, y) and
  // shows the result (the preview is 256 x 384, black at start).
  virtual void ShowPreview(const Raster& raster, int x, int y) = 0;

  // Empties the log list.
  virtual void ClearLog() = 0;

  // Appends a line to the log list, selects it and scrolls it into view.
  virtual void AddLogLine(const std::string& line) = 0;

  // An information box (the completion message). Lines are separated by CRLF.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace tavrin
