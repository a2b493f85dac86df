// The sound processor's handshakes as the cartridge's interrupt handler ran them, against the
// console's real sound ports: the music number on port 0, the effect ring on port 3, the death
// jingle and the music-pack requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kMusicPort = 0x2140;
constexpr uint32_t kEffectPort = 0x2143;

struct SoundRig {
  explicit SoundRig(bool ov = false) : rig(cartridge(ov), "LEVEL1_1") {
    rig.game.map_vm.bridge().take_apu_port_writes();
  }

  // "MSUPLAY_L" keeps the A (8-bit, as it is entered) and X it was given at $1D20 and $1D22.
  static testing::GameCartridge cartridge(bool ov) {
    testing::GameCartridge built = edition_cartridge(ov);
    built.replace("MSUPLAY_L", "STA $1D20\nSTX $1D22\nINC $1D24\nRTL");
    return built;
  }

  // One interrupt service; returns the commands it sent on port 3.
  std::vector<uint8_t> service() {
    std::vector<uint8_t> commands;
    rig.game.service_audio_irq(commands);
    return commands;
  }
  std::vector<std::tuple<int, int>> writes() {
    std::vector<std::tuple<int, int>> out;
    for (const ApuPortWrite& w : rig.game.map_vm.bridge().take_apu_port_writes()) {
      out.emplace_back(w.port, w.value);
    }
    return out;
  }
  uint8_t msu_a() const { return rig.game.map_vm.read_native_byte(0x7E1D20); }
  uint16_t msu_x() const { return rig.game.map_vm.read_native_word(0x7E1D22); }
  uint8_t msu_calls() const { return rig.game.map_vm.read_native_byte(0x7E1D24); }
  // The sound processor answers on its own: writes no longer echo.
  void supply_ports(uint8_t port0, uint8_t port3) {
    rig.game.map_vm.bridge().set_apu_output_ports({port0, 0, 0, port3});
  }

  GameRig rig;
};

TEST(SoundRequests, MusicGoesOutAfterItsDelayAndIsRepeatedUntilEchoed) {
  SoundRig sound;
  GameSimulation& game = sound.rig.game;
  sound.supply_ports(0, 0);
  game.request_music(0x05);
  // The first service starts the delay; five more count it down.
  for (int i = 0; i < 6; ++i) sound.service();
  EXPECT_THAT(sound.writes(), IsEmpty());
  EXPECT_EQ(sound.rig.byte("BGMCNT"), 0);
  sound.service();
  EXPECT_THAT(sound.writes(), ElementsAre(std::tuple(0, 5)));
  EXPECT_EQ(sound.rig.byte("BGMCNT"), 1);
  // Two services of grace, then the number again while the port does not echo it.
  sound.service();
  sound.service();
  EXPECT_THAT(sound.writes(), IsEmpty());
  sound.service();
  EXPECT_THAT(sound.writes(), ElementsAre(std::tuple(0, 5)));
  sound.supply_ports(5, 0);
  sound.service();
  EXPECT_THAT(sound.writes(), ElementsAre(std::tuple(0, 0)));
  EXPECT_EQ(sound.rig.byte("BGMCNT"), 2);
  sound.service();
  EXPECT_THAT(sound.writes(), IsEmpty());
}

TEST(SoundRequests, MusicRequestAndNewSoundProgramRestartTheDelay) {
  SoundRig sound;
  GameSimulation& game = sound.rig.game;
  game.request_music(0x05);
  for (int i = 0; i < 4; ++i) sound.service();
  game.request_music(0x06);
  for (int i = 0; i < 6; ++i) sound.service();
  EXPECT_THAT(sound.writes(), IsEmpty()) << "the second request waits its own six phases";
  sound.service();
  EXPECT_THAT(sound.writes(), ElementsAre(std::tuple(0, 6)));

  // A sound program upload ($FF on port 0, then 0 on ports 1-3) forgets the delay in progress.
  game.request_music(0x07);
  game.music_resend_reload = 2;
  sound.service();  // delay of 2: one more service to go
  for (const auto& [port, value] : {std::pair(0, 0xFF), {1, 0}, {2, 0}, {3, 0}}) {
    game.map_vm.write_native_byte(kMusicPort + port, static_cast<uint8_t>(value));
  }
  sound.writes();
  sound.service();
  EXPECT_EQ(game.apu_upload_generation, game.map_vm.bridge().apu_upload_generation());
  EXPECT_THAT(sound.writes(), IsEmpty()) << "the delay starts again, now six phases";
  EXPECT_EQ(game.music_resend_timer, 5);
}

struct MusicEndCase {
  const char* name;
  bool ov;
  uint8_t music;
  uint8_t fade_flag;  // "MSUFADEFLAG" after it was sent (starts at 7)
  bool pack_stopped;  // 0 written to the music pack's volume and control
};

TEST(SoundRequests, StoppingTheMusicAlsoFadesOrStopsTheMusicPack) {
  const MusicEndCase cases[] = {
      {"retail fade-out", false, 0xF1, 1, false},
      {"enhanced fade-out", true, 0xF1, 7, false},
      {"silence", false, 0xF0, 0, true},
      {"any other tune", false, 0x05, 7, false},
  };
  for (const MusicEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    SoundRig sound(c.ov);
    sound.rig.set_byte("MSUFADEFLAG", 7);
    sound.rig.game.map_vm.bridge().take_msu_register_writes();
    sound.rig.game.request_music(c.music);
    for (int i = 0; i < 7; ++i) sound.service();
    EXPECT_EQ(sound.rig.byte("MSUFADEFLAG"), c.fade_flag);
    EXPECT_EQ(sound.rig.game.map_vm.bridge().take_msu_register_writes().size(),
              c.pack_stopped ? 2U : 0U);
  }
}

TEST(SoundRequests, RingHoldsFifteenEffectsAndSendsThemOneEchoAtATime) {
  SoundRig sound;
  GameSimulation& game = sound.rig.game;
  for (uint8_t effect = 1; effect <= 16; ++effect) game.queue_sound_effect(effect);
  EXPECT_EQ(sound.rig.byte("SDSPT3"), 15) << "the 16th was dropped";

  sound.supply_ports(0, 0);
  EXPECT_THAT(sound.service(), ElementsAre(1));
  EXPECT_EQ(sound.rig.byte("SDPCK3"), 1);
  // Not echoed: the ring waits.
  EXPECT_THAT(sound.service(), IsEmpty());
  EXPECT_THAT(sound.service(), IsEmpty());
  EXPECT_EQ(sound.rig.byte("SDGPT3"), 1);
  // The echo clears the port and lets the next one go in the same service.
  sound.supply_ports(0, 1);
  sound.writes();
  EXPECT_THAT(sound.service(), ElementsAre(2));
  EXPECT_THAT(sound.writes(), ElementsAre(std::tuple(3, 0), std::tuple(3, 2)));
  // With room again, a new effect is kept.
  game.queue_sound_effect(0x40);
  EXPECT_EQ(sound.rig.byte("SDSPT3"), 0);
  EXPECT_EQ(game.map_vm.read_native_byte(sound.rig.address("SDPORT3") + 15), 0x40);
}

TEST(SoundRequests, PauseSoundEmptiesTheRing) {
  SoundRig sound;
  GameSimulation& game = sound.rig.game;
  for (uint8_t effect = 1; effect <= 3; ++effect) game.queue_sound_effect(effect);
  sound.rig.set_byte("PAUSESND", 2);
  EXPECT_THAT(sound.service(), ElementsAre(2));
  EXPECT_EQ(sound.rig.byte("PAUSESND"), 0);
  EXPECT_EQ(sound.rig.byte("SDSPT3"), 0);
  EXPECT_EQ(sound.rig.byte("SDGPT3"), 0);
  EXPECT_THAT(sound.service(), IsEmpty());
}

TEST(SoundRequests, BriefingExitSoundStartsTheExitCountdown) {
  for (const bool leaving : {false, true}) {
    SoundRig sound;
    GameSimulation& game = sound.rig.game;
    game.frontend_phase = leaving ? GameSimulation::FrontendPhase::kBriefingLeaving
                                  : GameSimulation::FrontendPhase::kBriefingText;
    game.queue_sound_effect(0x13);
    sound.service();
    EXPECT_EQ(game.briefing_exit_countdown, leaving ? 60 : 0);
  }
}

struct DeathCase {
  const char* name;
  bool ov = false;
  uint8_t orchestra = 0;
  uint8_t music = 0x05;
  std::optional<uint16_t> pack_track = {};  // what "MSUPLAY_L" got in X
  bool death_tune = true;
};

TEST(SoundRequests, PlayerDeathStopsTheMusicOnce) {
  const DeathCase cases[] = {
      {.name = "retail", .pack_track = 0x26},
      {.name = "retail, orchestral pack", .orchestra = 1, .pack_track = 0x27},
      {.name = "death tune already playing",
       .music = 0x11,
       .pack_track = 0x26,
       .death_tune = false},
      {.name = "enhanced edition", .ov = true},
  };
  for (const DeathCase& c : cases) {
    SCOPED_TRACE(c.name);
    SoundRig sound(c.ov);
    GameSimulation& game = sound.rig.game;
    sound.rig.set_byte("ORCHORBAND", c.orchestra);
    sound.rig.set_byte("BGM_MUSIC", c.music);
    sound.rig.set_byte("BGMCNT", 2);
    game.defer_msu_music(4, true, 10);
    sound.rig.set_byte("GAMEFLAGS", 0x40);
    game.stop_music_on_player_death();
    EXPECT_TRUE(game.music_stopped_for_death);
    EXPECT_FALSE(game.deferred_msu_track.has_value());
    EXPECT_THAT(sound.writes(), ElementsAre(std::tuple(0, 0xF0)));
    EXPECT_EQ(sound.rig.byte("BGMCNT"), c.death_tune ? 0 : 2);
    EXPECT_EQ(sound.msu_calls(), c.pack_track ? 1 : 0);
    if (c.pack_track) {
      EXPECT_EQ(sound.msu_a(), 1);
      EXPECT_EQ(sound.msu_x(), *c.pack_track);
    }
    // Once per death: nothing more until the player lives again.
    game.stop_music_on_player_death();
    EXPECT_THAT(sound.writes(), IsEmpty());
    sound.rig.set_byte("GAMEFLAGS", 0);
    game.stop_music_on_player_death();
    EXPECT_FALSE(game.music_stopped_for_death);
  }
}

TEST(SoundRequests, DeathOutsidePlayIsNotADeath) {
  SoundRig sound;
  GameSimulation& game = sound.rig.game;
  game.flow_state = GameFlowState::kGameOver;
  sound.rig.set_byte("GAMEFLAGS", 0x02);
  game.music_stopped_for_death = true;
  game.stop_music_on_player_death();
  EXPECT_FALSE(game.music_stopped_for_death);
  EXPECT_THAT(sound.writes(), IsEmpty());
}

TEST(SoundRequests, MusicPackRequestsPlayNowOrAfterADelay) {
  SoundRig sound;
  GameSimulation& game = sound.rig.game;
  game.request_msu_music(9, true);
  EXPECT_EQ(sound.msu_calls(), 1);
  EXPECT_EQ(sound.msu_a(), 3);
  EXPECT_EQ(sound.msu_x(), 9);

  game.defer_msu_music(12, false, 2);
  game.present_frame();
  EXPECT_EQ(sound.msu_calls(), 1);
  game.present_frame();
  EXPECT_EQ(sound.msu_calls(), 2);
  EXPECT_EQ(sound.msu_a(), 1);
  EXPECT_EQ(sound.msu_x(), 12);
  EXPECT_FALSE(game.deferred_msu_track.has_value());

  // A request drops a deferred track.
  game.defer_msu_music(13, false, 5);
  game.request_msu_music(14, false);
  EXPECT_FALSE(game.deferred_msu_track.has_value());
  EXPECT_EQ(game.deferred_msu_delay, 0);
}

TEST(SoundRequests, EnhancedEditionHasNoMusicPackRequests) {
  SoundRig sound(true);
  GameSimulation& game = sound.rig.game;
  game.deferred_msu_track = 3;
  game.deferred_msu_delay = 4;
  game.request_msu_music(9, true);
  game.defer_msu_music(5, true, 8);
  EXPECT_EQ(sound.msu_calls(), 0);
  EXPECT_FALSE(game.deferred_msu_track.has_value());
  EXPECT_EQ(game.deferred_msu_delay, 0);
}

TEST(SoundRequests, PlayerControlSwitchesTheShipFlags) {
  SoundRig sound;
  sound.rig.set_byte("PSHIPFLAGS", 0x85);
  sound.rig.game.set_player_control(false);
  EXPECT_EQ(sound.rig.byte("PSHIPFLAGS"), 0xE5);
  sound.rig.game.set_player_control(true);
  EXPECT_EQ(sound.rig.byte("PSHIPFLAGS"), 0x05);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
