// Compares three ways to tell that a later frame's pixel is within a
// tolerance N of frame 0's, on the frames of the sources given, by what each
// saves and what it loses at several N:
//
//   steps     each 5-bit channel after the dither within N steps (the rule
//             the encoder uses)
//   undither  each 8-bit channel before the dither within 8 N
//   weighted  the luma-weighted sum of the 5-bit steps, (3 R + 6 G + B) / 10,
//             within N
//
// For each source, rule and N it prints the delta streams' bytes (pixel and
// run words, counted as the encoder writes them), their share of the exact
// streams, and the worst and mean frame PSNR against the exact frames (dB).
//
//   tavrin-tolerance-rules SOURCE...   (a video or animated image, or a
//                                       folder of BMP/PNG frames in name order)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/Dither.h"
#include "encode/RowKernels.h"
#include "raster/Raster.h"
#include "sources/FrameFile.h"
#include "sources/TimedSource.h"

namespace {

using tavrin::Raster;

struct Frame {
  Raster loaded;
  Raster dithered;
};

std::vector<Frame> LoadFrames(const std::filesystem::path& source) {
  std::vector<Raster> loaded;
  if (std::filesystem::is_directory(source)) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(source)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    tavrin::FrameReader reader(tavrin::FrameReader::Reads::WholeFrames);
    for (const auto& file : files) {
      reader.Open(file);
      loaded.emplace_back();
      reader.DecodeInto(loaded.back());
    }
  } else {
    tavrin::TimedSourceDecoder decoder(source, tavrin::FrameScaling::None);
    Raster raster;
    while (decoder.Next(raster)) loaded.push_back(raster);
  }
  std::vector<Frame> frames;
  for (Raster& r : loaded) {
    Frame f{r, r};
    tavrin::DitherBitmap(f.dithered);
    frames.push_back(std::move(f));
  }
  return frames;
}

enum class Rule { Steps, Undither, Weighted };
const char* const kRuleNames[] = {"steps", "undither", "weighted"};

int Steps(std::uint8_t a, std::uint8_t b) { return std::abs((a >> 3) - (b >> 3)); }

bool Kept(Rule rule, int n, const std::uint8_t* frame, const std::uint8_t* key, const std::uint8_t* frameLoaded,
          const std::uint8_t* keyLoaded) {
  switch (rule) {
    case Rule::Steps:
      return std::max({Steps(frame[0], key[0]), Steps(frame[1], key[1]), Steps(frame[2], key[2])}) <= n;
    case Rule::Undither:
      for (int c = 0; c < 3; ++c)
        if (std::abs(frameLoaded[c] - keyLoaded[c]) > 8 * n) return false;
      return true;
    case Rule::Weighted:
      return 3 * Steps(frame[2], key[2]) + 6 * Steps(frame[1], key[1]) + Steps(frame[0], key[0]) <= 10 * n;
  }
  return false;
}

struct Result {
  std::uint64_t bytes = 0;
  double worst = INFINITY;
  double meanSum = 0;
  int lossy = 0;
};

// Stream words of one frame: pixel words for the stored pixels, a run word
// per 32767 kept pixels of each run.
Result Measure(const std::vector<Frame>& frames, Rule rule, int n) {
  Result result;
  const Frame& key = frames.front();
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    std::uint64_t words = 0, run = 0, squared = 0;
    for (int y = 0; y < f.dithered.Height(); ++y) {
      const std::uint8_t* d = f.dithered.ScanLine(y).data();
      const std::uint8_t* k = key.dithered.ScanLine(y).data();
      const std::uint8_t* dl = f.loaded.ScanLine(y).data();
      const std::uint8_t* kl = key.loaded.ScanLine(y).data();
      for (int x = 0; x < f.dithered.Width(); ++x, d += 3, k += 3, dl += 3, kl += 3) {
        const bool equal = d[0] == k[0] && d[1] == k[1] && d[2] == k[2];
        if (equal || (n > 0 && Kept(rule, n, d, k, dl, kl))) {
          if (run % 32767 == 0) ++words;
          ++run;
          for (int c = 0; c < 3; ++c) squared += static_cast<std::uint64_t>(Steps(d[c], k[c]) * Steps(d[c], k[c]));
        } else {
          run = 0;
          ++words;
        }
      }
    }
    result.bytes += 2 * words;
    const double pixels = static_cast<double>(f.dithered.Width()) * f.dithered.Height();
    const double psnr = squared == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * 3 * pixels / (64.0 * squared));
    result.worst = std::min(result.worst, psnr);
    if (squared != 0) {
      result.meanSum += psnr;
      ++result.lossy;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavrin-tolerance-rules SOURCE...\n");
    return 64;
  }
  const int tolerances[] = {1, 2, 3, 4, 6, 8};
  std::printf("%-16s %-9s %3s %10s %6s %8s %8s\n", "source", "rule", "N", "bytes", "share", "worst dB", "mean dB");
  for (int a = 1; a < argc; ++a) {
    const std::vector<Frame> frames = LoadFrames(argv[a]);
    if (frames.size() < 2) continue;
    const std::string name = std::filesystem::path(argv[a]).filename().string();
    const Result exact = Measure(frames, Rule::Steps, 0);
    std::printf("%-16s %-9s %3d %10llu %5.1f%% %8s %8s\n", name.c_str(), "exact", 0,
                static_cast<unsigned long long>(exact.bytes), 100.0, "-", "-");
    for (int r = 0; r < 3; ++r) {
      for (const int n : tolerances) {
        const Result res = Measure(frames, static_cast<Rule>(r), n);
        std::printf("%-16s %-9s %3d %10llu %5.1f%% %8.2f %8.2f\n", name.c_str(), kRuleNames[r], n,
                    static_cast<unsigned long long>(res.bytes), 100.0 * static_cast<double>(res.bytes) / exact.bytes,
                    res.worst, res.lossy ? res.meanSum / res.lossy : INFINITY);
      }
    }
  }
  return 0;
}
