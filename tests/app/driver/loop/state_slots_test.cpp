/*
 * Saves and loads slots of a live run and compares the run before and after. The fixture steps a
 * real simulation and audio output, and StateSlots works on them through references and pointers
 * to the fixture's own fields. A load must restore the game, sound and counters together, or leave
 * them as they were when one of its steps fails. Other tests damage the file, change its image
 * checksum or cut a write short. Success is an empty optional; a failure returns its message.
 */
#include "app/driver/loop/state_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "app/driver/loop/run_record.h"
#include "app/driver/loop/run_state.h"
#include "assets/crc32.h"
#include "audio/msu/msu1_pack.h"
#include "audio/output/audio_output.h"
#include "state/container.h"
#include "state/state_file.h"
#include "tests/support/demo_editions.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Optional;

// A run of the demo's first level stepped the driver's way, with its audio on SDL's dummy device.
class StateSlotsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SDL picks its audio driver while the subsystem starts, so the hint has to come first.
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

  // The game is built before the audio because prime() takes the bridge that belongs to the game.
  StateSlotsTest() {
    run.game = std::make_unique<simulation::GameSimulation>(
        edition.rom, edition.symbols, "LEVEL1_1", std::span<const uint8_t>{}, true);
    run.audio = std::make_unique<audio::AudioOutput>(pack);
    run.audio->prime(run.game->map_vm.bridge(), "LEVEL1_1");
  }

  // The driver's step in short: a video phase, a tick when one is due, and the audio hand-off
  // every third step.
  void steps(int count, uint16_t buttons = 0) {
    for (int i = 0; i < count; ++i) {
      simulation::GameSimulation& game = *run.game;
      game.present_frame();
      if (game.logic_tick_ready()) {
        // Edges are worked out against the buttons of the last tick. Going from 0x0080 to 0x0100
        // gives pressed 0x0100 and released 0x0080.
        const uint16_t pressed = static_cast<uint16_t>(buttons & ~held);
        const uint16_t released = static_cast<uint16_t>(held & ~buttons);
        held = buttons;
        const simulation::GameTickResult result = game.tick({buttons, pressed, released});
        ++run.logic_ticks;
        // Writes pile up here until the third step hands them over, so a save taken between
        // hand-offs has to carry them.
        run.pending_apu_writes.insert(run.pending_apu_writes.end(), result.apu_port_writes.begin(),
                                      result.apu_port_writes.end());
        const std::vector<simulation::MsuRegisterWrite> msu =
            game.map_vm.bridge().take_msu_register_writes();
        run.pending_msu_writes.insert(run.pending_msu_writes.end(), msu.begin(), msu.end());
      }
      // After 40 steps from the start the phase is 1, since 40 = 13 * 3 + 1, so a save there falls
      // between two hand-offs.
      if (++run.loop.audio_phase < 3) continue;
      const uint32_t ports =
          run.audio->queue_logic_tick(run.pending_apu_writes, run.pending_msu_writes, 1, true);
      // The sound side's port values go back to the game, where later ticks can read them.
      game.map_vm.bridge().set_apu_output_ports(audio::apu_port_bytes(ports));
      run.pending_apu_writes.clear();
      run.pending_msu_writes.clear();
      run.loop.audio_phase = 0;
    }
  }

  // Everything a load must leave alone when it fails, or restore when it succeeds.
  struct Live {
    // The two queues are represented by their lengths. The field named steps holds the audio
    // phase, and ticks holds the run's logic tick count.
    std::vector<uint8_t> game;
    std::vector<uint8_t> audio;
    size_t apu = 0;
    size_t msu = 0;
    uint64_t steps = 0;
    uint64_t ticks = 0;
    uint64_t clock = 0;
    uint16_t presentation_fps = 0;
    bool operator==(const Live&) const = default;
  };
  Live live() const {
    return {run.game->save_state(),
            run.audio->save_state(),
            run.pending_apu_writes.size(),
            run.pending_msu_writes.size(),
            run.loop.audio_phase,
            run.logic_ticks,
            environment_clock,
            run.game->presentation_fps};
  }

  // The pointers lead into this fixture, so a load changes the very fields that live() reads. The
  // result must not outlive the fixture.
  StateSlots slots() {
    return StateSlots(*run.game, *run.audio,
                      {.pending_apu = &run.pending_apu_writes,
                       .pending_msu = &run.pending_msu_writes,
                       .audio_phase = &run.loop.audio_phase,
                       .tick_count = &run.logic_ticks,
                       .environment_clock = &environment_clock,
                       .raster_phase = &run.loop.raster_phase},
                      folder.path() / "states");
  }

  // Declared ahead of run, the edition, folder and pack are destroyed after the game and audio
  // built from them.
  testing::DemoEdition edition = testing::demo_edition(false);
  testing::TempFolder folder;
  audio::Msu1Pack pack{folder.path() / "none.pak"};
  RunState run;
  uint16_t held = 0;
  uint64_t environment_clock = 0;
};

TEST_F(StateSlotsTest, LoadRestoresTheSavedGameAndSoundByteForByte) {
  steps(40, 0x0080);
  environment_clock = 1234;
  StateSlots s = slots();
  s.set_presentation_save([] { return std::vector<uint8_t>{7, 8, 9}; });
  ASSERT_EQ(s.save(3), std::nullopt);
  const Live saved = live();
  EXPECT_TRUE(fs::exists(s.path(3)));

  steps(31, 0x0100);
  environment_clock = 99;
  // Guards the test itself: if the run had not moved on, a load that did nothing would pass.
  ASSERT_NE(live(), saved);

  bool restarted = false;
  std::vector<uint8_t> presentation;
  // The callback receives the saved presentation bytes and returns a second function. Work that
  // cannot be undone belongs in that second one, since a failed load does not run it.
  s.set_presentation_restart(
      [&](const simulation::GameSimulation&, std::span<const uint8_t> saved) {
        presentation.assign(saved.begin(), saved.end());
        return [&restarted] { restarted = true; };
      });
  ASSERT_EQ(s.load(3), std::nullopt);
  EXPECT_TRUE(restarted);
  EXPECT_THAT(presentation, ElementsAre(7, 8, 9));
  const Live loaded = live();
  // Compared inside EXPECT_TRUE so that a mismatch prints a short message in place of the whole
  // byte vector.
  EXPECT_TRUE(loaded.game == saved.game) << "simulation state differs";
  EXPECT_TRUE(loaded.audio == saved.audio) << "audio state differs";
  EXPECT_EQ(loaded, saved);

  // And the game runs on from there as it did the first time.
  steps(6);
}

TEST_F(StateSlotsTest, AFailingStepLeavesEverythingAsItWas) {
  steps(20, 0x0080);
  StateSlots s = slots();
  ASSERT_EQ(s.save(1), std::nullopt);
  steps(10, 0x0100);
  run.game->presentation_fps = 30;  // a setting changed since the save
  const Live before = live();

  // The same slot and the same snapshot serve each round, so state leaked by one failing step
  // would also show in the rounds after it.
  for (const LoadStep failing :
       {LoadStep::kRead, LoadStep::kRecord, LoadStep::kSimulation, LoadStep::kAudio,
        LoadStep::kPresentation, LoadStep::kAudioCommit}) {
    bool restarted = false;
    s.set_presentation_restart([&](const simulation::GameSimulation&, std::span<const uint8_t>) {
      return [&restarted] { restarted = true; };
    });
    // The probe throws when the load reaches the chosen step, and load() hands the exception's
    // text back as its result.
    s.set_step_probe([failing](LoadStep at) {
      if (at == failing) throw std::runtime_error("failed here");
    });
    EXPECT_THAT(s.load(1), Optional(std::string("failed here"))) << static_cast<int>(failing);
    // This holds even for a failure at kAudioCommit: the presentation is not restarted for a load
    // that did not finish.
    EXPECT_FALSE(restarted);
    EXPECT_TRUE(live() == before) << "step " << static_cast<int>(failing);
  }
}

TEST_F(StateSlotsTest, DamagedOrForeignSlotsAreRefusedAndTheGameGoesOn) {
  steps(10);
  StateSlots s = slots();
  const Live before = live();
  // Nothing has been saved to slot 2 yet.
  EXPECT_THAT(s.load(2), Optional(HasSubstr("Save-state slot is empty or unreadable")));
  // The presentation is the record's last field.
  s.set_presentation_save([] { return std::vector<uint8_t>{1}; });
  ASSERT_EQ(s.save(2), std::nullopt);
  // A slot of another cartridge image copied under this one's name.
  const std::vector<uint8_t> file = state::read_file(s.path(2));
  const std::span<const uint8_t> payload =
      state::unpack(file, state::kRunSection, assets::crc32(edition.rom.bytes()));
  const std::vector<uint8_t> foreign(payload.begin(), payload.end());
  // The payload is a good one and is packed anew, so the image checksum is what makes this slot
  // foreign.
  state::write_atomic(s.path(4), state::pack(state::kRunSection, 0x12345678, foreign));
  EXPECT_NE(s.load(4), std::nullopt);
  // A record with a byte after its last field.
  std::vector<uint8_t> longer = foreign;
  // Packed again with the right checksum, so the container opens and the refusal comes from
  // decoding the record.
  longer.push_back(0);
  state::write_atomic(s.path(5),
                      state::pack(state::kRunSection, assets::crc32(edition.rom.bytes()), longer));
  EXPECT_THAT(s.load(5), Optional(std::string("save state has trailing fields")));
  EXPECT_TRUE(live() == before);
  // Slots count from 0, which makes kStateSlotCount the first number out of range.
  EXPECT_NE(s.load(kStateSlotCount), std::nullopt);
}

TEST_F(StateSlotsTest, AFailedWriteKeepsTheSlotsPreviousContents) {
  steps(10);
  StateSlots s = slots();
  ASSERT_EQ(s.save(0), std::nullopt);
  const std::vector<uint8_t> first = state::read_file(s.path(0));
  // Moves the game on, so a second save that did reach the file would change its contents.
  steps(10, 0x0080);
  {
    // Half of the first save's size leaves too little room for another full one. The limit lasts
    // until the end of this block.
    const testing::FileSizeLimit limit(first.size() / 2);
    EXPECT_NE(s.save(0), std::nullopt);
  }
  EXPECT_EQ(state::read_file(s.path(0)), first);
}

TEST(StateSlotPath, NamesTheImageAndTheSlot) {
  // The largest 32-bit checksum appears in full as an unsigned decimal, followed by the slot
  // number.
  EXPECT_EQ(state_slot_path("/d", 4294967295u, 9), fs::path("/d/4294967295-9.zkv"));
  EXPECT_EQ(state_slot_directory(fs::path("/t")), fs::path("/t"));
  // With no folder given, the fallback directory ends in "states"; a given folder is used
  // unchanged.
  EXPECT_EQ(state_slot_directory(std::nullopt).filename(), "states");
}

}  // namespace
}  // namespace zorvane::app
