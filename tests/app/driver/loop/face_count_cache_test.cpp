// The face-count cache over the demo's first level: each active shape of the draw list counted
// once, a shape that cannot be decoded never tried again, nothing in the unlocked timing mode,
// and the simulation reading the cache it was handed.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/driver/loop/face_count_cache.h"
#include "assets/shape_decoder.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

class FaceCountCacheTest : public ::testing::Test {
 protected:
  FaceCountCacheTest() {
    game = std::make_unique<simulation::GameSimulation>(edition.rom, edition.symbols, "LEVEL1_1",
                                                        std::span<const uint8_t>{}, true);
    // Into the level until it has objects of more than one shape; the draw list is the scene
    // assembly's, so the test makes it every active object, plus one that is not active.
    for (int step = 0; step < 4000 && shapes_in_pool() < 2; ++step) {
      game->present_frame();
      if (game->logic_tick_ready()) game->tick({});
    }
    game->tracked_handles = game->pool.active_handles();
    game->tracked_handles.push_back(game->pool.free_handles().front());
  }
  size_t shapes_in_pool() const {
    std::set<uint16_t> shapes;
    for (const uint16_t handle : game->pool.active_handles()) {
      shapes.insert(game->pool.at(handle).shape);
    }
    return shapes.size();
  }
  std::map<uint16_t, int> active_shapes() const {
    std::map<uint16_t, int> shapes;
    for (const uint16_t handle : game->tracked_handles) {
      if (game->pool.is_active(handle)) ++shapes[game->pool.at(handle).shape];
    }
    return shapes;
  }

  testing::DemoEdition edition = testing::demo_edition(false);
  std::unique_ptr<simulation::GameSimulation> game;
  FaceCountCache cache;
};

TEST_F(FaceCountCacheTest, CountsEachShapeOnceAndRemembersFailures) {
  const std::map<uint16_t, int> shapes = active_shapes();
  ASSERT_GE(shapes.size(), 2u) << "the level shows too few objects for this test";
  const uint16_t broken = shapes.begin()->first;
  std::map<uint16_t, int> calls;
  const auto count = [&](uint16_t shape) -> uint32_t {
    ++calls[shape];
    if (shape == broken) throw std::runtime_error("bad shape");
    return shape % 7u + 1u;
  };

  game->timing_mode = simulation::TimingMode::kUnlocked;
  cache.update(*game, count);
  EXPECT_TRUE(calls.empty()) << "the unlocked timing reads no face counts";

  game->timing_mode = simulation::TimingMode::kOriginal;
  cache.update(*game, count);
  cache.update(*game, count);
  for (const auto& [shape, objects] : shapes) {
    EXPECT_EQ(calls[shape], 1) << "shape " << shape << " decoded more than once";
    if (shape == broken) {
      EXPECT_TRUE(cache.failed().contains(shape));
      EXPECT_FALSE(cache.counts().contains(shape));
    } else {
      EXPECT_EQ(cache.counts().at(shape), shape % 7u + 1u);
    }
  }

  cache.attach(*game);
  EXPECT_EQ(game->draw_cost_table, &cache.counts());
}

TEST_F(FaceCountCacheTest, TheDecoderCountsTheDemoShapes) {
  ASSERT_FALSE(active_shapes().empty());
  game->timing_mode = simulation::TimingMode::kOriginal;
  const assets::ShapeDecoder decoder(edition.rom, edition.symbols);
  cache.update(*game, decoder);
  EXPECT_EQ(cache.counts().size() + cache.failed().size(), active_shapes().size());
  // The demo's level has at least one solid model (some objects are shapeless markers).
  size_t solid = 0;
  for (const auto& [shape, faces] : cache.counts()) solid += faces > 0 ? 1 : 0;
  EXPECT_GT(solid, 0u);
}

}  // namespace
}  // namespace zorvane::app
