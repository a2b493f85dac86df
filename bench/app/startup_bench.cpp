// From process start to the first presented frame: cold (a first start, which imports the demo
// cartridge) and warm (the bundle already there). A hidden test run of one frame, unpaced and
// without the black pre-roll, under the offscreen video driver. The time is the whole process,
// start to exit (an upper bound: the exit after the frame is short); the counter "log_ms" is
// the start-up log's own figure, counted from the log's opening in the data directory, after
// SDL is up. Goal: under 150 ms warm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/app/driver/program_run.h"

namespace {

namespace fs = std::filesystem;
using zorvane::testing::ProgramRun;

fs::path scratch_folder() {
  const fs::path folder =
      fs::temp_directory_path() / ("zorvane-startup-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  return folder;
}

// The milliseconds of the last "first game/menu frame presented" mark in the log.
double first_frame_ms(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  double ms = -1;
  while (std::getline(in, line)) {
    if (line.find(" ms: first game/menu frame presented") != std::string::npos) {
      ms = std::stod(line);
    }
  }
  if (ms < 0) throw std::runtime_error("no first frame in " + log.string());
  return ms;
}

ProgramRun one_frame_run(const fs::path& scratch) {
  ProgramRun program(scratch);
  program.set("ZORVANE_TEST_FRAMES", "1").set("ZORVANE_TEST_SKIP_PREROLL", "1");
  return program;
}

void BM_StartupToFirstFrame(benchmark::State& state, bool warm) {
  const fs::path scratch = scratch_folder();
  if (warm) one_frame_run(scratch).run({});
  for (auto _ : state) {
    state.PauseTiming();
    if (!warm) {
      fs::remove_all(scratch);
      fs::create_directories(scratch);
    }
    const ProgramRun program = one_frame_run(scratch);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (program.run({}).exit_status != 0) state.SkipWithError("the program failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["log_ms"] =
        benchmark::Counter(first_frame_ms(program.data_directory() / "startup.log"));
  }
  fs::remove_all(scratch);
}

BENCHMARK_CAPTURE(BM_StartupToFirstFrame, cold, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartupToFirstFrame, warm, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
