// From process start to the first presented frame, cold (a first start, which imports the demo
// cartridge) and warm (the bundle already there), with where the time goes. Each iteration runs
// the program as a hidden test run of one frame under the offscreen video driver and times its
// progress from outside: the lines it writes on standard error (with ZORVANE_TRACE_GPU) are
// stamped as they arrive, and the start-up log's marks, counted from the log's opening, are put
// on the same clock through the "window-create" step, which follows its mark at once.
//
// BM_StartupToFirstFrame: the user's road. The first presented frame is the first frame of the
// black pre-roll, paced at 60 Hz as a user sees it.
// BM_StartupToFirstGameFrame: without the pre-roll (ZORVANE_TEST_SKIP_PREROLL), to the main
// loop's first frame, unpaced.
// BM_GpuStartupToFirstFrame: the same road on SDL's GPU renderer, on Mesa's software Vulkan
// device in a real window (run the benchmark program under xvfb-run), with the event pump of GPU
// preparation and without it (ZORVANE_TEST_BLOCKING_GPU_PREPARE). Cold also starts with an empty
// shader cache of the Vulkan driver.
// Counters are the phases in milliseconds; the iteration time is the first frame's. Pin the
// program with taskset: it runs on the cores this process may use. Goal: under 150 ms warm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/app/driver/program_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zorvane::testing::ProgramRun;

fs::path scratch_folder() {
  const fs::path folder =
      fs::temp_directory_path() / ("zorvane-startup-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  return folder;
}

// The marks of the last launch in the start-up log: text -> milliseconds since the log opened
// (the first mark of each text).
std::map<std::string, double> last_launch_marks(const fs::path& log) {
  std::ifstream in(log);
  std::map<std::string, double> marks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("launch ")) marks.clear();
    const size_t separator = line.find(" ms: ");
    if (separator == std::string::npos) continue;
    marks.emplace(line.substr(separator + 5), std::stod(line.substr(0, separator)));
  }
  return marks;
}

// The time of the first entry whose text starts with `prefix`.
std::optional<double> first_starting(const std::map<std::string, double>& at,
                                     std::string_view prefix) {
  for (const auto& [text, ms] : at) {
    if (text.starts_with(prefix)) return ms;
  }
  return std::nullopt;
}

// Milliseconds since the program was started at which something happened.
struct Timeline {
  std::map<std::string, double> lines;  // standard-error line -> arrival
  std::map<std::string, double> marks;  // start-up log mark -> time, on the same clock

  // The first line that starts with `prefix` (step end lines carry their own duration).
  double line(std::string_view prefix) const {
    const std::optional<double> ms = first_starting(lines, prefix);
    if (!ms) throw std::runtime_error("the program never wrote \"" + std::string(prefix) + "\"");
    return *ms;
  }
  double mark(const std::string& text) const { return find(marks, text); }
  double mark_starting(std::string_view prefix) const {
    const std::optional<double> ms = first_starting(marks, prefix);
    if (!ms) throw std::runtime_error("the program never marked \"" + std::string(prefix) + "\"");
    return *ms;
  }

 private:
  static double find(const std::map<std::string, double>& at, const std::string& text) {
    const auto it = at.find(text);
    if (it == at.end()) throw std::runtime_error("the program never reported \"" + text + "\"");
    return it->second;
  }
};

Timeline run_timed(const ProgramRun& program) {
  Timeline timeline;
  const Clock::time_point start = Clock::now();
  const auto result = program.run({}, [&](std::string_view line) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    timeline.lines.emplace(std::string(line), ms);
  });
  if (result.exit_status != 0) throw std::runtime_error("the program failed: " + result.errors);
  const auto marks = last_launch_marks(program.data_directory() / "startup.log");
  const std::optional<double> window_mark = first_starting(marks, "creating ");
  if (!window_mark) throw std::runtime_error("the start-up log has no window mark");
  const double origin = timeline.line("gpu-startup: begin window-create") - *window_mark;
  for (const auto& [text, ms] : marks) timeline.marks[text] = origin + ms;
  return timeline;
}

enum class StartupRoad { kSoftware, kGpuPumped, kGpuBlocking };

ProgramRun startup_run(const fs::path& scratch, bool preroll,
                       StartupRoad road = StartupRoad::kSoftware) {
  ProgramRun program(scratch);
  program.set("ZORVANE_TEST_FRAMES", "1").set("ZORVANE_TRACE_GPU", "1");
  if (road != StartupRoad::kSoftware) {
    program.set("SDL_VIDEO_DRIVER", "x11")
        .set("ZORVANE_TEST_RENDERER", "GPU")
        .set("ZORVANE_TEST_SOFTWARE_GPU", "1")
        .set("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json")
        .set("MESA_SHADER_CACHE_DIR", (scratch / "shader-cache").string());
  }
  if (road == StartupRoad::kGpuBlocking) program.set("ZORVANE_TEST_BLOCKING_GPU_PREPARE", "1");
  if (preroll) {
    program.unset("ZORVANE_TEST_UNPACED");
  } else {
    program.set("ZORVANE_TEST_SKIP_PREROLL", "1");
  }
  return program;
}

// The phases, each from the end of the one before; returns the first presented frame's time.
double record_phases(const Timeline& t, bool preroll, benchmark::State& state) {
  const double log_opened = t.mark("process started");
  const double settings = t.mark_starting("creating ");
  const double renderer = t.mark("renderer ready; locating assets");
  const double assets_begin = t.line("gpu-startup: begin runtime-assets-load");
  const double assets = t.line("gpu-startup: end runtime-assets-load");
  const double simulation = t.mark("simulation ready; preparing presentation");
  const double setup =
      preroll ? t.line("gpu-startup: begin black-preroll-first-frame") : simulation;
  const double first = preroll ? t.line("gpu-startup: end black-preroll-first-frame")
                               : t.mark_starting("first game/menu frame presented");
  const std::pair<const char*, double> phases[] = {
      {"1_exec_sdl_ms", log_opened},
      {"2_settings_ms", settings - log_opened},
      {"3_window_renderer_ms", renderer - settings},
      {"4_msu_pack_ms", assets_begin - renderer},
      {"5_assets_ms", assets - assets_begin},
      {"6_simulation_ms", simulation - assets},
      {"7_run_setup_ms", setup - simulation},
      {"8_first_frame_ms", first - setup},
  };
  for (const auto& [name, ms] : phases) state.counters[name] = benchmark::Counter(ms);
  return first;
}

void run_startups(benchmark::State& state, bool warm, bool preroll,
                  StartupRoad road = StartupRoad::kSoftware) {
  const fs::path scratch = scratch_folder();
  if (warm) startup_run(scratch, preroll, road).run({});
  for (auto _ : state) {
    if (!warm) {
      fs::remove_all(scratch);
      fs::create_directories(scratch);
    }
    try {
      const Timeline timeline = run_timed(startup_run(scratch, preroll, road));
      if (road != StartupRoad::kSoftware &&
          !timeline.lines.contains(
              "renderer-picker: requested=AUTO mode=GPU actual=gpu driver=vulkan")) {
        throw std::runtime_error("the program did not start on the GPU renderer");
      }
      state.SetIterationTime(record_phases(timeline, preroll, state) / 1000.0);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
  fs::remove_all(scratch);
}

void BM_StartupToFirstFrame(benchmark::State& state, bool warm) {
  run_startups(state, warm, true);
}
void BM_StartupToFirstGameFrame(benchmark::State& state, bool warm) {
  run_startups(state, warm, false);
}

void BM_GpuStartupToFirstFrame(benchmark::State& state, bool warm, StartupRoad road) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X server: run under xvfb-run");
    return;
  }
  run_startups(state, warm, true, road);
}

BENCHMARK_CAPTURE(BM_StartupToFirstFrame, cold, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartupToFirstFrame, warm, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartupToFirstGameFrame, cold, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartupToFirstGameFrame, warm, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_GpuStartupToFirstFrame, cold_pumped, false, StartupRoad::kGpuPumped)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuStartupToFirstFrame, warm_pumped, true, StartupRoad::kGpuPumped)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuStartupToFirstFrame, cold_blocking, false, StartupRoad::kGpuBlocking)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuStartupToFirstFrame, warm_blocking, true, StartupRoad::kGpuBlocking)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
