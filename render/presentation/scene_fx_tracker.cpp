/*
 * Turns each frame's emitters into a bounded list of world-space effect items. An update first
 * checks whether the stored state still belongs to this run of frames, then lets the emitters add
 * lights to the output and rings, particles and trail nodes to queues, and finally ages the queues
 * and lists what remains. Lights are rebuilt on each update; queued effects keep a birth time and
 * a starting point, and moving ones a velocity, from which age gives the position. Hit points and
 * exploding ids of the previous update reveal new hits and explosions, so emitter ids must stay
 * stable between updates.
 */
#include "render/presentation/scene_fx_tracker.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render {
namespace {

constexpr double kMaxPause = 1.0;      // seconds; a longer gap starts afresh
constexpr double kRingLife = 0.8;      // seconds
constexpr double kTrailLife = 0.4;     // seconds
constexpr double kParticleLife = 0.7;  // seconds
// With a life of 0.4 s, this spacing leaves about a dozen trail nodes alive.
constexpr double kTrailSpacing = 1.0 / 30.0;
constexpr double kTrailVelocityGap = 0.2;  // seconds; older player positions give no velocity
constexpr double kTrailVelocityLimit = 10000;
constexpr unsigned kMaxLights = 6;
constexpr double kDebrisSpeed = 130;
constexpr double kSparkSpeed = 360;
constexpr float kHeatDelay = 0.035F;  // a heat item waits until its node is this old
constexpr std::array<float, 3> kSparkColour{1.0F, 0.65F, 0.18F};
constexpr std::array<float, 3> kDebrisColour{0.24F, 0.18F, 0.13F};
constexpr std::array<float, 3> kExhaustColour{0.15F, 0.55F, 1.0F};

// Two bits per effect: a first word of 0x1B means rings 3, lights 2 and exhaust 1. The second word
// holds sparks in bits 0-1 and heat in bits 2-3.
unsigned level(uint32_t word, unsigned shift) {
  return (word >> shift) & 3;
}

// The 32-bit integer hash that scatters a burst's particles.
uint32_t lowbias32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

uint64_t key_word(SceneFxType type) {
  return static_cast<uint8_t>(type);
}

// Items beyond the limit are dropped silently, so the order of calls sets the priority: lights,
// then rings, particles and trail items.
void append(SceneFxWorldFrame& out, const SceneFxWorldItem& item) {
  if (out.count < SceneFxWorldFrame::kMaxItems) out.items[out.count++] = item;
}

bool within(double value, double limit) {
  return std::isfinite(value) && std::abs(value) <= limit;
}

bool valid_item(const SceneFxWorldItem& item) {
  constexpr double kCoordinateLimit = 1e9;
  constexpr double kColourLimit = 1e8;
  if (!within(item.x, kCoordinateLimit) || !within(item.y, kCoordinateLimit) ||
      !within(item.z, kCoordinateLimit)) {
    return false;
  }
  if (!std::isfinite(item.radius) || item.radius < 0 || item.radius > 1e8F) return false;
  // Written as a negated range so that NaN fails too; the type and age tests do the same.
  if (!(item.strength >= 0 && item.strength <= 1)) return false;
  if (!(item.type >= 0 && item.type <= 8) || item.type != std::floor(item.type)) return false;
  if (item.type == scene_fx_type_value(SceneFxType::kLight) && item.radius == 0) return false;
  if (!(item.age >= 0 && item.age <= 10000)) return false;
  for (const float c : item.colour) {
    if (!within(c, kColourLimit)) return false;
  }
  return within(item.spare, kColourLimit);
}

}  // namespace

bool valid_scene_fx_world_frame(const SceneFxWorldFrame& frame) {
  // Must come first: a larger count would send the item check below past the array.
  if (frame.count > SceneFxWorldFrame::kMaxItems) return false;
  if (frame.has_anchor) {
    for (const double c : frame.anchor) {
      if (!within(c, 1e9)) return false;
    }
  }
  return std::all_of(frame.items.begin(), frame.items.begin() + frame.count, valid_item);
}

// With all levels at zero this is false, so switching the effects off also clears their state. A
// NaN time fails the comparisons and resets as well.
bool SceneFxTracker::continues(uint32_t levels_a, double time, uint64_t world,
                               uint32_t levels_b) const {
  return ((levels_a & 0x3F) != 0 || levels_b != 0) && (levels_a & 0x3F) == levels_a_ &&
         levels_b == levels_b_ && world == world_ && last_time_ <= time &&
         time - last_time_ <= kMaxPause;
}

// The serial counter is left running, so effects made after a reset do not reuse the motion keys
// of earlier ones. The -1 values mean that no node or player position is known.
void SceneFxTracker::reset() {
  rings_.clear();
  trail_.clear();
  particles_.clear();
  last_hit_points_.clear();
  exploding_ids_.clear();
  last_trail_node_ = -1;
  player_time_ = -1;
}

SceneFxWorldFrame SceneFxTracker::update_world(uint32_t levels_a, double time, uint64_t world,
                                               std::span<const SceneFxEmitter> emitters,
                                               uint32_t levels_b, float gravity) {
  // Has to run before the fields below are overwritten, since it compares the arguments with the
  // previous update's values.
  if (!continues(levels_a, time, world, levels_b)) reset();
  levels_a_ = levels_a & 0x3F;
  levels_b_ = levels_b;
  world_ = world;
  last_time_ = time;

  SceneFxWorldFrame out;
  if (levels_a_ == 0 && levels_b_ == 0) return out;

  EmitterPass pass;
  for (const SceneFxEmitter& emitter : emitters) emit(emitter, time, pass, out);
  // Swapped in only after the last emitter, so the whole pass compares against the previous
  // update. Ids not seen this time are forgotten and count as new if they return.
  exploding_ids_ = std::move(pass.exploding);
  last_hit_points_ = std::move(pass.hit_points);

  // Must precede the listing: a ring of age 1.0 s would otherwise get a negative strength.
  age(time);
  list_items(time, gravity, out);
  return out;
}

void SceneFxTracker::emit(const SceneFxEmitter& emitter, double time, EmitterPass& pass,
                          SceneFxWorldFrame& out) {
  const std::array<double, 3> position{emitter.x, emitter.y, emitter.z};
  if (emitter.player) {
    out.anchor = position;
    out.has_anchor = true;
  }

  // Hit points above 255 are not the game's own and are never tracked.
  bool hit = false;
  if (emitter.hit_points <= 255) {
    const auto last = last_hit_points_.find(emitter.id);
    // An id without a previous entry gives no hit, so an object's first appearance throws no
    // sparks unless it is already exploding.
    hit = last != last_hit_points_.end() && emitter.hit_points < last->second;
    pass.hit_points.insert_or_assign(emitter.id, emitter.hit_points);
  }
  const bool starts_exploding = emitter.exploding && !exploding_ids_.contains(emitter.id);

  const unsigned spark_level = level(levels_b_, 0);
  // A shot in flight throws no sparks; one that starts exploding does.
  if (spark_level != 0 && !(emitter.shot && !emitter.exploding) && (hit || starts_exploding)) {
    burst(emitter, time, spark_level);
  }

  if (emitter.exploding) {
    // Recorded even with rings off, because the sparks above depend on it too.
    pass.exploding.insert(emitter.id);
    if (level(levels_a_, 0) != 0 && starts_exploding) {
      rings_.push_back({position, time, {}, ++serial_});
      if (rings_.size() > kMaxRings) rings_.pop_front();
    }
  }

  const unsigned light_level = level(levels_a_, 2);
  // The limit is per update, and the first qualifying emitters in list order win.
  if (light_level != 0 && (emitter.shot || emitter.exploding) && pass.lights < kMaxLights) {
    ++pass.lights;
    SceneFxWorldItem light{.x = emitter.x, .y = emitter.y, .z = emitter.z};
    // Shots reach 400, 560 or 720 at levels 1 to 3; explosions reach 900 at any level.
    light.radius = emitter.exploding ? 900.0F : 160.0F * static_cast<float>(light_level) + 240.0F;
    light.strength = static_cast<float>(light_level) / 3.0F;
    light.type = scene_fx_type_value(SceneFxType::kLight);
    // For lights this field is a marker, 1 for an explosion and 0 for a shot, not an age in
    // seconds.
    light.age = emitter.exploding ? 1.0F : 0.0F;
    light.motion_key = {key_word(SceneFxType::kLight), emitter.id, 0, 0};
    append(out, light);
  }

  // Requiring a later time keeps dt in follow_player above zero, so a repeated timestamp cannot
  // cause a division by zero.
  if ((level(levels_a_, 4) != 0 || level(levels_b_, 2) != 0) && emitter.player &&
      !emitter.exploding && time > player_time_) {
    follow_player(emitter, time);
  }
}

void SceneFxTracker::burst(const SceneFxEmitter& emitter, double time, unsigned spark_level) {
  const auto id_low = static_cast<uint32_t>(emitter.id);
  const auto id_high = static_cast<uint32_t>(emitter.id >> 32);
  const unsigned count = 4 * spark_level;
  for (uint32_t i = 0; i < count; ++i) {
    // The scatter depends only on the id, the particle index and the hit points: the same hit
    // gives the same burst, while a later hit at other hit points scatters differently.
    const uint32_t h = lowbias32(id_low ^ id_high ^ (i * 1973U) ^ (emitter.hit_points * 733U));
    const std::array<double, 3> d{static_cast<double>(h & 1023) - 512,
                                  static_cast<double>((h >> 10) & 1023) - 512,
                                  static_cast<double>((h >> 20) & 1023) - 512};
    // Keeps a zero direction from dividing by zero; such a particle simply has no sideways speed.
    const double length = std::max(1.0, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    // One particle in four is debris: level 2 gives 8 particles, 2 of them debris and 6 sparks.
    const bool debris = i % 4 == 0;
    const double speed = debris ? kDebrisSpeed : kSparkSpeed;
    Particle particle;
    particle.position = {emitter.x, emitter.y, emitter.z};
    particle.birth = time;
    particle.velocity = {d[0] * speed / length, d[1] * speed / length, d[2] * speed / length};
    particle.serial = ++serial_;
    particle.debris = debris;
    particles_.push_back(particle);
    if (particles_.size() > kMaxParticles) particles_.pop_front();
  }
}

void SceneFxTracker::follow_player(const SceneFxEmitter& emitter, double time) {
  const std::array<double, 3> position{emitter.x, emitter.y, emitter.z};
  std::array<double, 3> velocity{};
  const double dt = time - player_time_;
  if (player_time_ >= 0 && dt < kTrailVelocityGap) {
    for (size_t axis = 0; axis < 3; ++axis) {
      // The world is periodic: a jump across its seam is a small step the other way.
      const double step = std::remainder(position[axis] - player_position_[axis], 65536.0);
      // Nodes drift at 85% of the player's speed and so fall behind: 10 units in 1/60 s is 600 per
      // second, giving 510.
      velocity[axis] = std::clamp(0.85 * step / dt, -kTrailVelocityLimit, kTrailVelocityLimit);
    }
  }
  if (last_trail_node_ < 0 || time - last_trail_node_ >= kTrailSpacing) {
    trail_.push_back({position, time, velocity, ++serial_});
    last_trail_node_ = time;
  }
  // Updated even when no node was added, so velocity spans the time since the last call, not the
  // node spacing.
  player_position_ = position;
  player_time_ = time;
}

void SceneFxTracker::age(double time) {
  // Looking only at the front is enough because births are queued in time order, and time running
  // backwards resets the queues.
  while (!particles_.empty() && time - particles_.front().birth > kParticleLife) {
    particles_.pop_front();
  }
  while (!rings_.empty() && time - rings_.front().birth > kRingLife) rings_.pop_front();
  while (!trail_.empty() &&
         (trail_.size() > kMaxTrailNodes || time - trail_.front().birth > kTrailLife)) {
    trail_.pop_front();
  }
}

// Strengths fade in single precision, as the ages are stored, so an item at the very end of its
// life fades to exactly 0 rather than a hair below it.
void SceneFxTracker::list_items(double time, float gravity, SceneFxWorldFrame& out) const {
  const auto ring_level = static_cast<float>(level(levels_a_, 0));
  const auto exhaust_level = static_cast<float>(level(levels_a_, 4));
  const auto heat_level = static_cast<float>(level(levels_b_, 2));

  for (const Node& ring : rings_) {
    const auto a = static_cast<float>(time - ring.birth);
    SceneFxWorldItem item{.x = ring.position[0], .y = ring.position[1], .z = ring.position[2]};
    // The radius grows from 40 to 760 over the 0.8 s life; at 0.4 s and level 3 the strength is
    // 0.5.
    item.radius = 40.0F + 900.0F * a;
    item.strength = (1.0F - a / static_cast<float>(kRingLife)) * ring_level / 3.0F;
    item.type = scene_fx_type_value(SceneFxType::kRing);
    item.age = a;
    item.motion_key = {key_word(SceneFxType::kRing), ring.serial, 0, 0};
    append(out, item);
  }

  for (const Particle& particle : particles_) {
    const auto a = static_cast<float>(time - particle.birth);
    // Taken from the rounded age, so the position agrees with the age stored in the item.
    const double t = a;
    SceneFxWorldItem item;
    item.x = particle.position[0] + particle.velocity[0] * t;
    item.y = particle.position[1] + particle.velocity[1] * t + 0.5 * gravity * t * t;
    item.z = particle.position[2] + particle.velocity[2] * t;
    const SceneFxType type = particle.debris ? SceneFxType::kDebris : SceneFxType::kSparks;
    item.radius = particle.debris ? 4.0F : 2.5F;
    item.colour = particle.debris ? kDebrisColour : kSparkColour;
    item.strength = 1.0F - a / static_cast<float>(kParticleLife);
    item.type = scene_fx_type_value(type);
    item.age = a;
    item.motion_key = {key_word(type), particle.serial, 0, 0};
    append(out, item);
  }

  // One node can yield both an exhaust and a heat item with the same serial; the type in the key's
  // first word keeps their motion apart.
  for (const Node& node : trail_) {
    const auto a = static_cast<float>(time - node.birth);
    const double t = a;
    SceneFxWorldItem item{.x = node.position[0] + node.velocity[0] * t,
                          .y = node.position[1] + node.velocity[1] * t,
                          .z = node.position[2] + node.velocity[2] * t};
    item.age = a;
    const float fade = 1.0F - a / static_cast<float>(kTrailLife);
    if (exhaust_level != 0) {
      SceneFxWorldItem exhaust = item;
      exhaust.type = scene_fx_type_value(SceneFxType::kExhaust);
      exhaust.radius = 6.0F + 12.0F * a;
      // Dividing by 9 rather than 3 keeps exhaust faint: at level 3 a new node has a strength of
      // 1/3.
      exhaust.strength = fade * exhaust_level / 9.0F;
      exhaust.colour = kExhaustColour;
      exhaust.motion_key = {key_word(SceneFxType::kExhaust), node.serial, 0, 0};
      append(out, exhaust);
    }
    if (heat_level != 0 && a > kHeatDelay) {
      SceneFxWorldItem heat = item;
      heat.type = scene_fx_type_value(SceneFxType::kHeat);
      heat.radius = 18.0F + 35.0F * a;
      heat.strength = fade * heat_level / 3.0F;
      heat.motion_key = {key_word(SceneFxType::kHeat), node.serial, 0, 0};
      append(out, heat);
    }
  }
}

}  // namespace zorvane::render
