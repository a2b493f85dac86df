// The world effects the cartridge never drew: shock rings where an object starts to explode,
// spark and debris bursts on hits and explosions, lights on shots and explosions, and the
// exhaust and heat trail behind the player's ship. Fed once per presented frame with one emitter
// per relevant object, the tracker keeps the living effects and lists this frame's items in world
// coordinates; the driver projects them into a SceneFxFrame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace zorvane::render {

// Item types; the same numbers in the world frame and the screen frame.
enum class SceneFxType : uint8_t {
  kRing = 0,
  kLight = 1,
  kExhaust = 2,
  kSnow = 3,
  kRain = 4,
  kAsh = 5,
  kSparks = 6,
  kDebris = 7,
  kHeat = 8,
};

inline constexpr float scene_fx_type_value(SceneFxType type) {
  return static_cast<float>(static_cast<uint8_t>(type));
}

struct SceneFxEmitter {
  uint64_t id = 0;  // pool generation << 16 | handle
  double x = 0;     // world units, not wrapped
  double y = 0;
  double z = 0;
  bool exploding = false;
  bool shot = false;  // a shot that is not the player's ship
  bool player = false;
  uint32_t hit_points = 0;
};

struct SceneFxWorldItem {
  double x = 0;
  double y = 0;
  double z = 0;
  float radius = 0;  // world units
  float strength = 0;
  float type = 0;
  float age = 0;  // seconds; for lights 1 = explosion light, 0 = shot light
  std::array<float, 3> colour{};
  float spare = 0;
  // Producing kind, serial (a light's emitter id), 0, 0: one moving thing across frames.
  std::array<uint64_t, 4> motion_key{};
};

struct SceneFxWorldFrame {
  static constexpr size_t kMaxItems = 96;

  std::array<SceneFxWorldItem, kMaxItems> items{};
  uint32_t count = 0;
  std::array<double, 3> anchor{};  // the player's position, meaningful with has_anchor
  bool has_anchor = false;
};

// False for a count above 96, an unusable anchor or any item out of its range.
bool valid_scene_fx_world_frame(const SceneFxWorldFrame& frame);

class SceneFxTracker {
 public:
  struct Node {
    std::array<double, 3> position{};
    double birth = 0;
    std::array<double, 3> velocity{};  // zero for rings
    uint64_t serial = 0;
  };
  struct Particle : Node {
    bool debris = false;  // slow debris rather than a fast spark
  };

  static constexpr size_t kMaxRings = 4;
  static constexpr size_t kMaxTrailNodes = 12;
  static constexpr size_t kMaxParticles = 24;

  // `levels_a`: bits 0-1 rings, 2-3 lights, 4-5 exhaust; `levels_b`: bits 0-1 sparks, 2-3 heat.
  // `world` names the run and level; `gravity` pulls particles down, world units per s^2.
  SceneFxWorldFrame update_world(uint32_t levels_a, double time, uint64_t world,
                                 std::span<const SceneFxEmitter> emitters, uint32_t levels_b,
                                 float gravity);

  const std::deque<Node>& rings() const { return rings_; }
  const std::deque<Node>& trail() const { return trail_; }
  const std::deque<Particle>& particles() const { return particles_; }

 private:
  // One frame's emitter pass: the new hit-point table and exploding set, and the light count.
  struct EmitterPass {
    std::unordered_map<uint64_t, uint32_t> hit_points;
    std::unordered_set<uint64_t> exploding;
    unsigned lights = 0;
  };

  bool continues(uint32_t levels_a, double time, uint64_t world, uint32_t levels_b) const;
  void reset();
  void emit(const SceneFxEmitter& emitter, double time, EmitterPass& pass, SceneFxWorldFrame& out);
  void burst(const SceneFxEmitter& emitter, double time, unsigned spark_level);
  void follow_player(const SceneFxEmitter& emitter, double time);
  void age(double time);
  void list_items(double time, float gravity, SceneFxWorldFrame& out) const;

  uint64_t serial_ = 0;  // never reset
  std::deque<Node> rings_;
  std::deque<Node> trail_;
  std::deque<Particle> particles_;
  std::unordered_map<uint64_t, uint32_t> last_hit_points_;
  std::unordered_set<uint64_t> exploding_ids_;
  double last_time_ = 0;
  double last_trail_node_ = -1;
  uint64_t world_ = 0;
  uint32_t levels_a_ = 0;
  uint32_t levels_b_ = 0;
  std::array<double, 3> player_position_{};
  double player_time_ = -1;
};

}  // namespace zorvane::render
