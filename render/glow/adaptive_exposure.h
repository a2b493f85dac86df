// Eye adaptation: a gain, in stops, that follows the trimmed mean brightness of the picture
// toward middle grey, quickly when the scene brightens and slowly when it darkens. The caller
// passes the time, so a paused or scripted clock behaves like a running one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/glow/temporal_stamp.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// The luminance histogram: 64 bins of 1 / 6.4 stop from 2^-10 up.
inline constexpr int kExposureBins = 64;
inline constexpr float kExposureBinsPerStop = 6.4f;
inline constexpr float kExposureFloorStops = -10.0f;
// Time constants of the adaptation in seconds.
inline constexpr double kExposureBrighteningTau = 0.25;
inline constexpr double kExposureDarkeningTau = 0.8;
inline constexpr double kExposureMaxGap = 1.0;

// The target gain in stops of a luminance histogram: the mean of its middle 90 % pulled to
// middle grey (0.18), limited to +/- level / 2 stops; 0 for an empty histogram.
float exposure_target(const std::array<uint32_t, kExposureBins>& histogram, uint32_t level);

class AdaptiveExposure {
 public:
  // `level` 1-3; `time` in seconds; `epoch` the render-options counter; with `hold` the gain
  // stays where it is. A level outside 1-3, tags off, a time that is not finite or a wrong RGBA
  // size clear the state and leave the frame alone. With `workers` the histogram and the curve
  // run on the pool (the histogram's counts are the same in any order).
  void apply(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint32_t level, double time,
             uint64_t epoch, bool hold, RowWorkers* workers = nullptr);

  // The same pass in its plain form (a log2 per pixel, on the caller): the reference `apply` is
  // held to.
  void apply_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint32_t level,
                       double time, uint64_t epoch, bool hold);

  bool valid() const { return stamp_.valid; }
  float exposure() const { return exposure_; }

 private:
  void run(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint32_t level, double time,
           uint64_t epoch, bool hold, RowWorkers* workers, bool plain);

  TemporalStamp stamp_;
  float exposure_ = 0.0f;  // stops
  uint32_t level_ = 0;
};

// The luminance histogram of a frame: the plain form (log2 per pixel) and the fast form (the
// bin found among the luminances where the bins begin, with the same bytes).
std::array<uint32_t, kExposureBins> exposure_histogram_reference(const Framebuffer& frame,
                                                                 const std::vector<uint8_t>& rgba);
std::array<uint32_t, kExposureBins> exposure_histogram(const Framebuffer& frame,
                                                       const std::vector<uint8_t>& rgba,
                                                       RowWorkers* workers);

}  // namespace zorvane::render
