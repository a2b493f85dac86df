/*
 * Turns falling health and new shots into a small, fading rotation of the view. The tracker
 * compares a frame's shot ids with those of the frame before and keeps a running count; the
 * response takes any change in its firing count as a kick. Impact and recoil are stored as a start
 * time and a strength, so a pose is worked out from elapsed time, not accumulated.
 */
#include "render/presentation/camera_response.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render {
namespace {

constexpr double kMaxGap = 1.0;        // seconds
constexpr double kFullImpactLoss = 8;  // a health loss of this much shakes at full strength
constexpr double kShakeDecay = 6;      // per second
constexpr double kShakeFrequencyX = 42;
constexpr double kShakeFrequencyY = 31;
constexpr double kKickDecay = 9;  // per second

}  // namespace

uint64_t CameraShotTracker::observe(uint64_t stream, std::span<const uint64_t> shot_ids) {
  std::unordered_set<uint64_t> shots(shot_ids.begin(), shot_ids.end());
  if (valid_ && stream == stream_) {
    // Several new ids in one frame count once: {1, 2} followed by {2, 3, 4} adds 1.
    const bool new_shot = std::any_of(
        shots.begin(), shots.end(), [this](uint64_t id) { return !previous_shots_.contains(id); });
    if (new_shot) ++firing_frames_;
  } else {
    stream_ = stream;
    firing_frames_ = 0;
    valid_ = true;
  }
  previous_shots_ = std::move(shots);
  return firing_frames_;
}

// Takes the given health and count as the baseline, so only later changes start an effect.
void CameraResponse::restart(double time, uint64_t stream, uint32_t mode, uint32_t health,
                             uint64_t firing_count) {
  *this = CameraResponse{};
  last_time_ = time;
  stream_ = stream;
  mode_ = mode;
  health_ = health;
  shots_ = firing_count;
}

CameraResponsePose CameraResponse::update(double time, uint64_t stream, uint32_t mode,
                                          uint32_t health, uint64_t firing_count, bool paused) {
  const uint32_t m = mode & 0xF;
  if (!std::isfinite(time)) {
    *this = CameraResponse{};
    return {};
  }
  // The initial last_time_ of -1 fails here, so a first call restarts.
  const bool continues = m != 0 && last_time_ >= 0 && stream == stream_ && last_time_ <= time &&
                         m == mode_ && (paused || time - last_time_ <= kMaxGap);
  if (!continues) {
    restart(time, stream, m, health, firing_count);
    return {};
  }

  if (paused) {
    // Moving the start times along with the clock freezes the effects' phase.
    const double pause = time - last_time_;
    // An impact begun at 10.0 and paused from 10.1 to 12.1 ends up starting at 12.0, still 0.1 s
    // in.
    if (impact_start_ >= 0) impact_start_ += pause;
    if (recoil_start_ >= 0) recoil_start_ += pause;
    last_time_ = time;
    // Health lost or shots fired during the pause are absorbed here and cause no effect on
    // resuming.
    health_ = health;
    shots_ = firing_count;
    return pose_;
  }

  const unsigned shake_level = m & 3;
  const unsigned kick_level = (m >> 2) & 3;
  if (shake_level != 0 && health < health_) {
    const double loss = static_cast<double>(health_ - health);
    // The square root keeps small hits visible: a loss of 2 gives 0.5, not 0.25.
    impact_strength_ = std::sqrt(std::min(loss / kFullImpactLoss, 1.0));
    impact_start_ = time;
  }
  if (kick_level != 0 && firing_count != shots_) {
    recoil_strength_ = 1.0;
    recoil_start_ = time;
  }
  health_ = health;
  shots_ = firing_count;
  last_time_ = time;

  CameraResponsePose pose{};
  if (impact_start_ >= 0) {
    const double s = time - impact_start_;
    const double a = impact_strength_ * kShakeAmplitude[shake_level] * std::exp(-kShakeDecay * s);
    // The sine starts at 0, so a shake grows from rest, while the kick below is strongest at its
    // first instant.
    pose.x = a * std::sin(kShakeFrequencyX * s);
    pose.y = a * std::sin(kShakeFrequencyY * s);
  }
  if (recoil_start_ >= 0) {
    const double r = time - recoil_start_;
    pose.x -= kKickAmplitude[kick_level] * recoil_strength_ * std::exp(-kKickDecay * r);
  }
  pose_ = pose;
  return pose;
}

}  // namespace zorvane::render
