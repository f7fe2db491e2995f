// Composing one 640x480 menu-like frame against one memcpy of the same 640x480x4 buffer, measured
// in the same run; prints the ratio (goal: 3x or less), by elapsed time and, since the machines
// are shared and a moment of load stretches elapsed time only, by processor time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "compose_scene.h"

namespace {

constexpr std::size_t frame_pixels = std::size_t{bench::ComposeScene::width} * bench::ComposeScene::height;

void compose_frame(benchmark::State& state) {
  bench::ComposeScene scene;
  std::int32_t frame = 0;
  for (auto _ : state) {
    scene.compose(frame++);
    benchmark::DoNotOptimize(scene.layer().back_buffer().pixels.data());
  }
}

void copy_frame(benchmark::State& state) {
  std::vector<std::uint32_t> a(frame_pixels, 1), b(a.size());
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
