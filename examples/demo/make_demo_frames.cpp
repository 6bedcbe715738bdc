// Draws the demo's frame sequence: a sunset over the sea with a rotating
// emblem and birds crossing the sky, 256 x 192, as frame000.bmp ... in the
// given folder. The content is smooth gradients and fine texture, so the
// dither and the delta streams have real work to do; the waves, the emblem
// and the birds change about half of the pixels from one frame to the next,
// as real footage does. More than 1000 frames get longer numbers
// (frame0000.bmp ...), so the names still sort in frame order.
//
//   tavrin-demo-frames FOLDER [FRAMES]     FRAMES: 1 to 99999, default 40
//   tavrin-demo-frames                     40 frames beside the program
//
// Without a folder (a double-click on Windows) the frames go into the folder
// that holds the program, with the demo's splash.ini where that folder has
// none, so the folder is ready to convert.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "DemoSettings.h"
#include "common/FileIO.h"
#include "common/Path.h"
#include "common/WindowsApi.h"
#include "raster/BmpWriter.h"
#include "raster/Raster.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kHorizon = 120;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A repeatable hash noise in 0 .. 1, for texture that is the same in every frame.
double Noise(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

void Put(tavrin::Raster& raster, int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= raster.Width() || y >= raster.Height()) return;
  auto row = raster.ScanLine(y);
  row[x * 3 + 0] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0, 255.0));
  row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0, 255.0));
  row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0, 255.0));
}

Colour Sky(int x, int y, double sunX, double sunY) {
  const Colour zenith{40, 30, 110}, middle{230, 90, 80}, horizon{255, 190, 90};
  const double t = static_cast<double>(y) / kHorizon;
  Colour c = t < 0.6 ? Mix(zenith, middle, t / 0.6) : Mix(middle, horizon, (t - 0.6) / 0.4);
  const double d = std::hypot(x - sunX, y - sunY);
  const double glow = std::exp(-d / 38.0);
  c = Mix(c, Colour{255, 230, 160}, glow * 0.8);
  if (d < 16) c = Mix(Colour{255, 250, 210}, c, d / 24.0);
  // Thin drifting cloud bands.
  const double band = std::sin(y * 0.45 + x * 0.02) * 0.5 + 0.5;
  if (y > 30 && y < 80) c = Mix(c, Colour{255, 160, 150}, band * band * band * 0.35);
  return c;
}

Colour Sea(int x, int y, int frame, double sunX) {
  const double depth = static_cast<double>(y - kHorizon) / (kHeight - kHorizon);
  Colour c = Mix(Colour{200, 90, 90}, Colour{20, 30, 70}, depth);
  const double wave = std::sin(x * 0.09 + frame * 0.35 + y * 0.6) * std::sin(x * 0.031 - frame * 0.2);
  const double path = std::exp(-std::abs(x - sunX) / (10.0 + 30.0 * depth));
  c = Mix(c, Colour{255, 220, 150}, std::max(0.0, wave) * path);
  const double shade = 0.9 + 0.2 * Noise(x, y);
  return {c.r * shade, c.g * shade, c.b * shade};
}

// A textured disc with a four-armed spiral, turning a little every frame.
void DrawEmblem(tavrin::Raster& raster, double cx, double cy, double radius, double angle) {
  for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y) {
    for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
      const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
      if (d > radius) continue;
      const double a = std::atan2(dy, dx) + angle + d * 0.12;
      const double arms = std::cos(4 * a) * 0.5 + 0.5;
      Colour c = Mix(Colour{30, 60, 140}, Colour{120, 220, 255}, arms);
      c = Mix(c, Colour{255, 255, 255}, 0.25 * Noise(x * 3, y * 5));
      if (d > radius - 2) c = Colour{250, 240, 200};
      Put(raster, x, y, c);
    }
  }
}

// A small gull: two wing strokes whose tips rise and fall.
void DrawBird(tavrin::Raster& raster, double x, double y, double flap) {
  for (int i = -6; i <= 6; ++i) {
    const double tip = std::abs(i) / 6.0;
    const int dy = static_cast<int>(std::lround(-tip * flap * 4 + tip * tip * 2));
    Put(raster, static_cast<int>(x) + i, static_cast<int>(y) + dy, Colour{40, 25, 45});
    Put(raster, static_cast<int>(x) + i, static_cast<int>(y) + dy + 1, Colour{60, 40, 60});
  }
}

tavrin::Raster DrawFrame(int frame, int frames) {
  tavrin::Raster raster(kWidth, kHeight);
  const double progress = static_cast<double>(frame) / frames;
  const double sunX = 170 - 30 * progress, sunY = 70 + 40 * progress;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) Put(raster, x, y, y < kHorizon ? Sky(x, y, sunX, sunY) : Sea(x, y, frame, sunX));
  }
  DrawEmblem(raster, 64, 64, 34, 2 * kPi * progress);
  for (int b = 0; b < 3; ++b) {
    const double x = std::fmod(20 + b * 70 + frame * (3.0 + b), kWidth + 40) - 20;
    DrawBird(raster, x, 30 + b * 18 + 4 * std::sin(frame * 0.4 + b), std::sin(frame * 0.9 + b * 2));
  }
  return raster;
}

// The folder a double-click draws into: the program's own, else the current one.
std::filesystem::path ProgramFolder() {
  const std::filesystem::path program = tavrin::ProgramFile();
  return program.empty() ? std::filesystem::current_path() : program.parent_path();
}

// The demo's splash.ini in folder, unless one is there already (it may be
// the user's own). Windows text files end their lines with CR LF.
bool WriteDemoSettings(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "splash.ini";
  if (std::filesystem::exists(path)) return false;
  std::string text;
  for (const char c : std::string_view(kDemoSettings)) {
#ifdef _WIN32
    if (c == '\n') text += '\r';
#endif
    text += c;
  }
  tavrin::WriteWholeFile(path, std::as_bytes(std::span(text)));
  return true;
}

// A console window that Windows opened for this program alone (a
// double-click) closes when it ends: its lines stay until Enter is pressed.
void KeepOwnConsoleOpen() {
#ifdef _WIN32
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  std::printf("Press Enter to close this window.\n");
  std::fflush(stdout);
  std::getchar();
#endif
}

// Draws the frames into folder; gives the first and the last file name.
std::string WriteFrames(const std::filesystem::path& folder, int frames) {
  const int digits = std::max(3, static_cast<int>(std::to_string(frames - 1).size()));
  std::filesystem::create_directories(folder);
  std::string first, name;
  for (int i = 0; i < frames; ++i) {
    std::string number = std::to_string(i);
    number.insert(0, static_cast<std::size_t>(digits) - std::min<std::size_t>(number.size(), digits), '0');
    name = "frame" + number + ".bmp";
    tavrin::SaveBmp24(DrawFrame(i, frames), folder / name);
    if (i == 0) first = name;
  }
  return frames == 1 ? first : first + " ... " + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "Usage: tavrin-demo-frames [FOLDER [FRAMES]]\n");
    return 64;
  }
  const int frames = argc == 3 ? std::atoi(argv[2]) : 40;
  if (frames < 1 || frames > 99999) {
    std::fprintf(stderr, "tavrin-demo-frames: FRAMES must be 1 to 99999\n");
    return 64;
  }
  int status = 0;
  try {
    if (argc == 1) {
      const std::filesystem::path folder = ProgramFolder();
      const std::string names = WriteFrames(folder, frames);
      std::printf("%d frames beside this program: %s\n", frames, names.c_str());
      std::fputs(WriteDemoSettings(folder) ? "The demo's splash.ini is with them.\n"
                                           : "The splash.ini there is kept as it was.\n",
                 stdout);
      std::printf("To make splash.ani, drop that splash.ini onto tavrin.exe, or run tavrin-cli on it.\n");
    } else {
      const std::filesystem::path folder = argv[1];
      WriteFrames(folder, frames);
      std::printf("%d frames in %s\n", frames, folder.string().c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-demo-frames: %s\n", e.what());
    status = 1;
  }
  if (argc == 1) KeepOwnConsoleOpen();
  return status;
}
