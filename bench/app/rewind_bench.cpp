// Rewind at render scale 4 (1024 x 896 RGBA frames): recording one presented frame into the
// history (the copy the frame loop pays, and with the encoder's delta included), and one F7 step
// of frame-debug mode in a full history of 3600 frames (the history's step, and with the stored
// frame presented as the mode presents it). The frames show a square moving over a fixed
// picture, so each differs from the last in part, as a game's frames do.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/driver/loop/rewind_recorder.h"
#include "app/window/window.h"
#include "render/history/presentation_history.h"

namespace {

using zorvane::app::RewindRecorder;
using zorvane::render::PresentationHistory;

constexpr uint32_t kRewindWidth = 1024;
constexpr uint32_t kRewindHeight = 896;
constexpr uint32_t kSquare = 192;

// Frame `n`: a fixed pattern with a square that moves 4 pixels a frame.
std::vector<uint8_t> moving_frame(uint32_t n) {
  std::vector<uint8_t> pixels(size_t{kRewindWidth} * kRewindHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  const uint32_t left = (n * 4) % (kRewindWidth - kSquare);
  const uint32_t top = (n * 2) % (kRewindHeight - kSquare);
  for (uint32_t y = top; y < top + kSquare; ++y) {
    for (uint32_t x = left; x < left + kSquare; ++x) {
      uint8_t* pixel = &pixels[(size_t{y} * kRewindWidth + x) * 4];
      pixel[0] = 250;
      pixel[1] = static_cast<uint8_t>(n);
      pixel[2] = 40;
      pixel[3] = 255;
    }
  }
  return pixels;
}

std::vector<std::vector<uint8_t>> frame_cycle() {
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t n = 0; n < 60; ++n) frames.push_back(moving_frame(n));
  return frames;
}

// What each presented frame costs the frame loop with rewind on: the copy into the encoder's
// queue (the encoder works beside it; the queue's limit makes the loop wait when it falls
// behind).
void record_presented_frame(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> frames = frame_cycle();
  RewindRecorder rewind;
  rewind.toggle();
  size_t n = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& frame = frames[n++ % frames.size()];
    rewind.record(kRewindWidth, kRewindHeight, [&] { return std::span<const uint8_t>(frame); });
  }
  // After the timed loop: the encoder finishes before the history goes.
  rewind.history()->flush_pending();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(record_presented_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the encoder's work waited for each frame: the whole cost of one frame.
void record_and_encode_frame(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> frames = frame_cycle();
  RewindRecorder rewind;
  rewind.toggle();
  size_t n = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& frame = frames[n++ % frames.size()];
    rewind.record(kRewindWidth, kRewindHeight, [&] { return std::span<const uint8_t>(frame); });
    rewind.history()->flush_pending();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(record_and_encode_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A history holding its most frames, made once.
PresentationHistory& full_history() {
  static const std::unique_ptr<PresentationHistory> history = [] {
    auto made = std::make_unique<PresentationHistory>(RewindRecorder::kBudgetBytes,
                                                      RewindRecorder::kMostFrames);
    for (uint32_t n = 0; n < RewindRecorder::kMostFrames; ++n) {
      const std::vector<uint8_t> frame = moving_frame(n);
      made->record(kRewindWidth, kRewindHeight, frame);
    }
    made->flush_pending();
    return made;
  }();
  return *history;
}

// One step back; at the oldest frame the history goes back to live (untimed) and steps on.
template <typename AfterStep>
void step_back_through(benchmark::State& state, AfterStep after_step) {
  PresentationHistory& history = full_history();
  if (history.frame_count() != RewindRecorder::kMostFrames) {
    state.SkipWithError("the history did not keep every frame within its budget");
    return;
  }
  history.to_live();
  for (auto _ : state) {
    if (!history.step_back()) {
      state.PauseTiming();
      history.to_live();
      state.ResumeTiming();
      history.step_back();
    }
    after_step(*history.current());
  }
  state.counters["frames"] = static_cast<double>(history.frame_count());
}

void f7_step_in_full_history(benchmark::State& state) {
  step_back_through(state, [](const zorvane::render::PresentationFrame& frame) {
    benchmark::DoNotOptimize(frame.rgba.data());
  });
}
BENCHMARK(f7_step_in_full_history)->Unit(benchmark::kMillisecond);

// The step as the mode takes it: the stored frame is presented too.
void f7_step_presented(benchmark::State& state) {
  static const bool video = [] {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
  }();
  (void)video;
  static const std::unique_ptr<zorvane::app::Window> window =
      std::make_unique<zorvane::app::Window>(zorvane::simulation::RendererMode::kSoftware, nullptr,
                                             false, zorvane::render::RendererBackend::kAuto,
                                             nullptr, false, 0, 0);
  step_back_through(state, [](const zorvane::render::PresentationFrame& frame) {
    window->present_rgba(frame.width, frame.height, frame.rgba);
  });
}
BENCHMARK(f7_step_presented)->Unit(benchmark::kMillisecond);

}  // namespace
