// Times the per-frame encoders on a full 256 x 192 frame, each beside a plain
// copy of the same number of bytes in the same run, and prints how many
// copies each encoder costs. The copy is the baseline that makes the numbers
// comparable on a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/PageAligned.h"
#include "encode/B15.h"
#include "encode/Delta.h"
#include "encode/Dither.h"
#include "encode/ZlibCompress.h"

namespace tavrin {
namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

// Diagonal colour gradients with some noise: what a rendered splash frame
// looks like to the encoders.
Raster GradientFrame(unsigned seed) {
  std::mt19937 rng(seed);
  Raster r(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    auto row = r.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const auto noise = static_cast<int>(rng() % 9) - 4;
      row[static_cast<std::size_t>(x * 3 + 0)] = static_cast<std::uint8_t>(std::clamp(x + noise, 0, 255));
      row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<std::uint8_t>(std::clamp(y + x / 4 + noise, 0, 255));
      row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<std::uint8_t>(std::clamp(255 - y + noise, 0, 255));
    }
  }
  DitherBitmap(r);
  return r;
}

// The reference with rectangles of new colour painted over it until about
// 40 % of the pixels differ: sprites moving over a still background.
Raster ChangedFrame(const Raster& reference, unsigned seed) {
  std::mt19937 rng(seed);
  Raster frame = reference;
  std::vector<bool> changed(kPixels, false);
  std::size_t changedCount = 0;
  while (changedCount < kPixels * 2 / 5) {
    const int x0 = static_cast<int>(rng() % kWidth);
    const int y0 = static_cast<int>(rng() % kHeight);
    const int x1 = std::min(kWidth, x0 + 2 + static_cast<int>(rng() % 30));
    const int y1 = std::min(kHeight, y0 + 2 + static_cast<int>(rng() % 30));
    const auto colour = static_cast<std::uint8_t>(rng() % 32 * 8);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* px = frame.ScanLine(y).data() + x * 3;
        px[1] = px[1] == colour ? static_cast<std::uint8_t>(colour ^ 8) : colour;
        const std::size_t index = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
        changedCount += !changed[index];
        changed[index] = true;
      }
    }
  }
  return frame;
}

void CopyBytes(benchmark::State& state, std::size_t bytes) {
  // Page-aligned, as the run's frame buffers are: a copy into a block a few
  // bytes past a page boundary runs several times slower on some processors.
  const PageAlignedVector<std::uint8_t> source(bytes, 0x5A);
  PageAlignedVector<std::uint8_t> dest(bytes);
  for (auto _ : state) {
    std::memcpy(dest.data(), source.data(), bytes);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
}

void BM_CopyFrame(benchmark::State& state) { CopyBytes(state, kPixels * kBytesPerPixel); }

void BM_CopyKeyFrameWords(benchmark::State& state) { CopyBytes(state, kPixels * 2); }

void BM_DitherPack(benchmark::State& state) {
  Raster frame = GradientFrame(1);
  std::vector<std::uint16_t> words(kPixels);
  for (auto _ : state) {
    DitherBitmap(frame);
    BitmapToB15(frame, words);
    benchmark::DoNotOptimize(words.data());
    benchmark::ClobberMemory();
  }
}

void BM_Delta(benchmark::State& state) {
  const Raster reference = GradientFrame(2);
  const Raster frame = ChangedFrame(reference, 3);
  std::vector<std::uint16_t> words(kPixels);
  std::int32_t count = 0;
  for (auto _ : state) {
    BitmapToB15Diff(frame, words, reference, count);
    benchmark::DoNotOptimize(words.data());
    benchmark::DoNotOptimize(count);
  }
  state.counters["words"] = count;
}

// A frame of small noise everywhere against the reference, as a lossy
// clip's later frames are: most pixels a step or two away.
Raster NoisyFrame(const Raster& reference) {
  Raster frame = reference;
  std::uint32_t seed = 12345;
  for (auto& b : frame.Pixels()) {
    seed = seed * 1664525u + 1013904223u;
    const int moved = b + 8 * (static_cast<int>(seed >> 29) % 3 - 1);
    b = static_cast<std::uint8_t>(std::clamp(moved, 0, 248));
  }
  return frame;
}

// The noisy frame's stream with a tolerance (0: the exact one).
void DeltaOfNoise(benchmark::State& state, int tolerance) {
  const Raster reference = GradientFrame(2);
  const Raster frame = NoisyFrame(reference);
  std::vector<std::uint16_t> words(kPixels);
  std::int32_t count = 0;
  DeltaCost cost;
  for (auto _ : state) {
    BitmapToB15Diff(frame, words, reference, count, tolerance, cost);
    benchmark::DoNotOptimize(words.data());
    benchmark::DoNotOptimize(count);
  }
  state.counters["words"] = count;
}

void BM_DeltaNoisyExact(benchmark::State& state) { DeltaOfNoise(state, 0); }

void BM_DeltaTolerance(benchmark::State& state) { DeltaOfNoise(state, 1); }

void BM_DeltaWordsByTolerance(benchmark::State& state) {
  const Raster reference = GradientFrame(2);
  const Raster frame = NoisyFrame(reference);
  for (auto _ : state) {
    auto words = DeltaWordsByTolerance(frame, reference);
    benchmark::DoNotOptimize(words.data());
  }
}

void BM_CompressKeyFrame(benchmark::State& state) {
  const Raster frame = GradientFrame(4);
  std::vector<std::uint16_t> words(kPixels);
  BitmapToB15(frame, words);
  TZLIB z;
  z.InData.resize(kPixels * 2);
  for (std::size_t i = 0; i < kPixels; ++i) {
    z.InData[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    z.InData[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
  z.InSize = static_cast<std::int32_t>(z.InData.size());
  for (auto _ : state) {
    CompressZLIB(z);
    benchmark::DoNotOptimize(z.OutData.data());
  }
  state.counters["bytes"] = z.OutSize;
}

void Register(const char* name, void (*fn)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// Shows every result as usual and keeps the median processor time of each
// benchmark: on a shared machine the wall time also counts the waits for a
// core, which would blur the ratios.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
  }
  std::map<std::string, double> medians;
};

void PrintRatio(const MedianKeeper& keeper, const char* label, const std::string& work, const std::string& copy) {
  const auto w = keeper.medians.find(work);
  const auto c = keeper.medians.find(copy);
  if (w == keeper.medians.end() || c == keeper.medians.end() || c->second <= 0) return;
  std::printf("%s / copy = %.1f\n", label, w->second / c->second);
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  using namespace tavrin;
  Register("CopyFrame", BM_CopyFrame);
  Register("DitherPack", BM_DitherPack);
  Register("Delta", BM_Delta);
  Register("DeltaNoisyExact", BM_DeltaNoisyExact);
  Register("DeltaTolerance", BM_DeltaTolerance);
  Register("DeltaWordsByTolerance", BM_DeltaWordsByTolerance);
  Register("CopyKeyFrameWords", BM_CopyKeyFrameWords);
  Register("CompressKeyFrame", BM_CompressKeyFrame);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  benchmark::Shutdown();
  PrintRatio(keeper, "dither+pack", "DitherPack", "CopyFrame");
  PrintRatio(keeper, "delta", "Delta", "CopyFrame");
  PrintRatio(keeper, "delta, noise, exact", "DeltaNoisyExact", "CopyFrame");
  PrintRatio(keeper, "delta, noise, tolerance 1", "DeltaTolerance", "CopyFrame");
  PrintRatio(keeper, "lengths at every tolerance", "DeltaWordsByTolerance", "CopyFrame");
  PrintRatio(keeper, "deflate", "CompressKeyFrame", "CopyKeyFrameWords");
  return 0;
}
