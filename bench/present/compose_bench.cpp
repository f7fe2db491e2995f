// Composing one 640x480 menu-like frame against one memcpy of the same 640x480x4 buffer, measured
// in the same run; prints the ratio (goal: 3x or less), by elapsed time and, since the machines
// are shared and a moment of load stretches elapsed time only, by processor time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "present/headless_platform.h"
#include "present/layer.h"

namespace {

constexpr std::int32_t width = 640, height = 480;

// A picture with both key-coloured (black) and drawn pixels, as the menu's sprites have.
std::vector<std::uint8_t> striped_bmp(std::int32_t w, std::int32_t h) {
  const std::size_t stride = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
  std::vector<std::uint8_t> b(54 + stride * static_cast<std::size_t>(h), 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1, b[28] = 24;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      if ((x / 3 + y) % 4 != 0) {
        std::uint8_t* p = &b[54 + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3];
        p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 200;
      }
  return b;
}

struct Scene {
  present::HeadlessPlatform platform;
  present::Layer layer{platform};
  Scene() {
    const std::int32_t window = layer.open_window(-1, 0, 0, width, height, "", 0x80000003u);
    layer.open_windowed_screen(layer.window_handle(window), 0, 0, width, height);
    layer.load_sprite(1, striped_bmp(width, height), 0);                   // opaque full-screen picture
    layer.load_sprite(2, striped_bmp(64, 64), 0);                          // keyed glyphs and globes
    layer.load_sprite(3, striped_bmp(356, 2), present::sprite_mode_quad);  // logo strips
    layer.create_quad(3, 3);
  }
  void compose(std::int32_t frame) {
    layer.clear_screen(0);
    layer.show_sprite(1, 0, 0);
    for (std::int32_t i = 0; i < 15; ++i) layer.show_sprite_keyed(2, i * 48 - frame % 64, 312 + (i % 3) * 40);
    layer.begin_quads();
    for (std::int32_t i = 0; i < 67; ++i) layer.show_quad(3, 142 + (i + frame) % 9, 53 + i * 2, 160);
    layer.end_quads();
  }
};

void compose_frame(benchmark::State& state) {
  Scene scene;
  std::int32_t frame = 0;
  for (auto _ : state) {
    scene.compose(frame++);
    benchmark::DoNotOptimize(scene.layer.back_buffer().pixels.data());
  }
}

void copy_frame(benchmark::State& state) {
  std::vector<std::uint32_t> a(static_cast<std::size_t>(width) * height, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(copy_frame);
BENCHMARK(compose_frame);

// Keeps each benchmark's best time per iteration over its repetitions, so that a moment of load
// on a shared machine does not skew the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}  // no colour codes: the ratio line is read by scripts
  std::map<std::string, double> seconds, cpu_seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      const double t = run.GetAdjustedRealTime();
      if (!seconds.contains(name) || t < seconds[name]) seconds[name] = t;
      const double cpu = run.GetAdjustedCPUTime();
      if (!cpu_seconds.contains(name) || cpu < cpu_seconds[name]) cpu_seconds[name] = cpu;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.seconds["copy_frame"], compose = reporter.seconds["compose_frame"];
  if (copy > 0) std::printf("compose_frame / memcpy_frame = %.2fx elapsed (goal: 3x or less)\n", compose / copy);
  const double copy_cpu = reporter.cpu_seconds["copy_frame"], compose_cpu = reporter.cpu_seconds["compose_frame"];
  if (copy_cpu > 0)
    std::printf("compose_frame / memcpy_frame = %.2fx processor time (goal: 3x or less)\n", compose_cpu / copy_cpu);
  return 0;
}
