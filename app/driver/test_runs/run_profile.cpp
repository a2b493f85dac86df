/*
 * Collects the timings of presented frames and turns them into text at the end of a run. Each
 * frame enters through TestRunProfile::add, which sorts it into slow-frame records, stage sums and
 * sample series. The line functions only read what was collected, and all times stay in
 * nanoseconds until they are formatted or compared with the slow-frame limit.
 */
#include "app/driver/test_runs/run_profile.h"

#include <algorithm>
#include <sstream>

namespace zorvane::app {
namespace {

uint64_t micros(uint64_t nanoseconds) {
  return nanoseconds / 1000;
}

}  // namespace

// Takes the series by value because it sorts it; the profile's own samples keep their order of
// arrival.
std::optional<Distribution> distribution_of(std::vector<uint64_t> nanoseconds) {
  if (nanoseconds.empty()) return std::nullopt;
  std::sort(nanoseconds.begin(), nanoseconds.end());
  const size_t n = nanoseconds.size();
  // Picks an existing sample without averaging: four samples give index 4 * 50 / 100 = 2, the
  // third smallest, as the median, and index 3 for p95.
  const auto rank = [&](size_t percent) { return nanoseconds[std::min(n - 1, n * percent / 100)]; };
  return Distribution{.median = micros(rank(50)),
                      .p95 = micros(rank(95)),
                      .p99 = micros(rank(99)),
                      .max = micros(nanoseconds.back())};
}

std::string distribution_line(const char* name, const Distribution& d) {
  std::ostringstream out;
  out << name << "-distribution-us median=" << d.median << " p95=" << d.p95 << " p99=" << d.p99
      << " max=" << d.max;
  return out.str();
}

std::string slow_frame_line(const FrameTiming& t) {
  std::ostringstream out;
  // A frame drawn on the CPU has no terrain batches, scene costs or draws.
  out << "slow-frame-us frame=" << t.frame << " logic-tick=" << t.logic_tick
      << " total=" << micros(t.total) << " logic=" << micros(t.logic)
      << " background=" << micros(t.background) << " world=" << micros(t.world)
      << " composite=" << micros(t.composite) << " present=" << micros(t.present)
      << " bg=" << t.background_number << " flow=" << t.flow
      << " terrain-batches=" << t.scene.terrain_batches
      << " scene-retire=" << micros(t.scene.retire_ns)
      << " scene-encode=" << micros(t.scene.encode_ns)
      << " scene-submit=" << micros(t.scene.submit_ns) << " draws=" << t.scene.draws;
  return out.str();
}

std::string presentation_pacing_line(bool final_pacing, int vsync) {
  return "presentation-pacing: final=" + std::string(final_pacing ? "1" : "0") +
         " vsync=" + std::to_string(vsync);
}

void TestRunProfile::add(const FrameTiming& t) {
  // Tested before the warm-up, so slow warm-up frames are recorded too. The total is cut to whole
  // microseconds first: with a limit of 16000, 15999999 ns is not slow and 16000000 ns is.
  if (slow_frame_us_ && micros(t.total) >= *slow_frame_us_) slow_frames_.push_back(t);
  if (t.frame < warmup_) return;
  // The stage sums are kept even when distributions are off, so this stands before that test.
  render_stages_.add(t.background, t.world, t.composite, t.present, t.interpolation, t.hud);
  if (!distributions_) return;
  series_[0].push_back(t.logic);
  // The frame-work series leaves the present out; the render series below includes it.
  series_[1].push_back(t.background + t.world + t.composite);
  // The first profiled frame has no previous present to measure from.
  if (t.present_interval != 0) series_[2].push_back(t.present_interval);
  series_[3].push_back(t.input_to_present);
  render_.push_back(t.background + t.world + t.composite + t.present);
}

std::vector<std::string> TestRunProfile::slow_frame_lines() const {
  std::vector<std::string> lines;
  for (const FrameTiming& t : slow_frames_) lines.push_back(slow_frame_line(t));
  return lines;
}

std::vector<std::string> TestRunProfile::distribution_lines(bool final_pacing, int vsync) const {
  std::vector<std::string> lines;
  // The render series gains a sample with every frame that reaches the series, so when it is empty
  // the others are too and not even the pacing line is printed.
  if (render_.empty()) return lines;
  lines.push_back(presentation_pacing_line(final_pacing, vsync));
  for (size_t i = 0; i < series_.size(); ++i) {
    // A series can still be empty here, such as the present intervals after a single profiled
    // frame, and then its line is left out.
    if (const auto d = distribution_of(series_[i]))
      lines.push_back(distribution_line(kSeries[i], *d));
  }
  lines.push_back(distribution_line("render", *distribution_of(render_)));
  return lines;
}

}  // namespace zorvane::app
