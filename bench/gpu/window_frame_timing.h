// One runner for the benchmarks that present frames on a window's GPU road. The first frames of a
// road make its pipelines (the software device compiles each shader then), so they run before
// the timed loop and are reported apart: "first_ms" is their wall time with the device waited,
// "first_code_kb" the machine code the device compiled for them. Each timed iteration is one
// frame: the window's part on the main thread ("window_ms" wall, "window_cpu_ms" the thread's
// processor time), then the wait for the device; the benchmark's own real time is the whole
// frame. "steady_code_kb" is the code compiled during the timed frames: anything but 0 means a
// steady frame compiles shaders again and the figure is not a steady one. Give the GPU benchmarks
// a fixed iteration count: the library's trial runs would otherwise take the first frames, and
// the reported run would start warm.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstddef>

#include "app/window/window.h"
#include "tests/support/resident_memory.h"

namespace zorvane::bench {

// The calling thread's processor time.
inline std::chrono::nanoseconds frame_timing_thread_cpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

inline double frame_timing_kb(size_t before, size_t after) {
  return after > before ? static_cast<double>(after - before) / 1024.0 : 0.0;
}

// Runs `frame` (returns whether the frame took its road) `warm_up` times untimed, then once per
// iteration. Skips the benchmark when a frame fails.
template <typename Frame>
void time_window_frames(benchmark::State& state, app::Window& window, Frame frame,
                        int warm_up = 1) {
  using Clock = std::chrono::steady_clock;
  size_t code = testing::compiled_code_bytes();
  const Clock::time_point first = Clock::now();
  for (int i = 0; i < warm_up; ++i) {
    if (!frame()) {
      state.SkipWithError("the frame did not take its road");
      return;
    }
  }
  window.finish_gpu_work();
  state.counters["first_ms"] =
      std::chrono::duration<double, std::milli>(Clock::now() - first).count();
  state.counters["first_code_kb"] = frame_timing_kb(code, testing::compiled_code_bytes());
  code = testing::compiled_code_bytes();
  Clock::duration wall{};
  std::chrono::nanoseconds cpu{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const std::chrono::nanoseconds cpu_start = frame_timing_thread_cpu();
    const bool taken = frame();
    cpu += frame_timing_thread_cpu() - cpu_start;
    wall += Clock::now() - start;
    window.finish_gpu_work();
    if (!taken) {
      state.SkipWithError("the frame did not take its road");
      break;
    }
  }
  state.counters["window_ms"] = benchmark::Counter(
      std::chrono::duration<double, std::milli>(wall).count(), benchmark::Counter::kAvgIterations);
  state.counters["window_cpu_ms"] = benchmark::Counter(
      std::chrono::duration<double, std::milli>(cpu).count(), benchmark::Counter::kAvgIterations);
  state.counters["steady_code_kb"] = frame_timing_kb(code, testing::compiled_code_bytes());
}

}  // namespace zorvane::bench
