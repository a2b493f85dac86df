// The demo cartridge's sound program: uploaded through the start-up handshake at boot, it
// plays a tune for a music request on port 0 and an effect for a request on port 3, and it
// answers each request by echoing it on the same port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/spc700_audio.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::testing {
namespace {

using simulation::ApuPortWrite;

bool audible(const std::vector<int16_t>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
}

uint8_t port(const audio::Spc700Audio& audio, int index) {
  return static_cast<uint8_t>(audio.output_ports() >> (8 * index));
}

class DemoSound : public ::testing::Test {
 protected:
  // Boots the retail edition and hands the boot's port writes (the upload) to the sound
  // processors.
  void SetUp() override {
    edition_ = std::make_unique<DemoEdition>(demo_edition(false));
    game_ = std::make_unique<simulation::GameSimulation>(edition_->rom, edition_->symbols, "BOOT",
                                                         std::span<const uint8_t>{}, true);
    boot_writes_ = game_->map_vm.bridge().take_apu_port_writes();
    audio_.prime_upload_sequence(boot_writes_);
  }

  // One logic tick of sound with these writes; true when it was audible.
  bool tick(std::vector<ApuPortWrite> writes) {
    audio_.render_logic_tick(writes);
    return audible(audio_.music_stem_buffer()) || audible(audio_.effect_stem_buffer());
  }

  std::unique_ptr<DemoEdition> edition_;
  std::unique_ptr<simulation::GameSimulation> game_;
  std::vector<ApuPortWrite> boot_writes_;
  audio::Spc700Audio audio_;
};

TEST_F(DemoSound, TheBootUploadsTheSoundProgram) {
  EXPECT_GT(boot_writes_.size(), 1000U);
  EXPECT_TRUE(audio_.driver_loaded());
  EXPECT_GT(audio_.uploaded_bytes(), 500U);
  // Silent until asked for something.
  EXPECT_FALSE(tick({}));
}

TEST_F(DemoSound, AMusicRequestIsEchoedAndPlays) {
  tick({{.port = 0, .value = 0x02, .clock = 0}});
  EXPECT_EQ(port(audio_, 0), 0x02);
  bool played = false;
  for (int i = 0; i < 10; ++i) played = tick({}) || played;
  EXPECT_TRUE(played);
  // The stop request is echoed too, and the tune falls silent.
  tick({{.port = 0, .value = 0xF1, .clock = 0}});
  EXPECT_EQ(port(audio_, 0), 0xF1);
  for (int i = 0; i < 10; ++i) tick({});
  EXPECT_FALSE(tick({}));
}

TEST_F(DemoSound, AnEffectRequestIsEchoedAndSounds) {
  const uint8_t effects[] = {0x20, 0x22};  // a laser (tone), an explosion (noise)
  for (const uint8_t effect : effects) {
    SCOPED_TRACE(effect);
    EXPECT_TRUE(tick({{.port = 3, .value = effect, .clock = 0}}));
    EXPECT_EQ(port(audio_, 3), effect);
    // The game clears the port once the echo came; the program echoes that as well.
    tick({{.port = 3, .value = 0, .clock = 0}});
    EXPECT_EQ(port(audio_, 3), 0);
  }
}

}  // namespace
}  // namespace zorvane::testing
