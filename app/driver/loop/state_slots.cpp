/*
 * Saves and restores a running game by slot number. Both public operations run a private worker
 * inside one exception guard, which turns a thrown error into a returned message. Saving gathers
 * the simulation, the audio and the driver's timing into one record, encodes it and packs it with
 * the cartridge's CRC. Loading goes the other way, but builds its results in locals first and puts
 * them in place only at the end, so the order of its steps must be kept.
 */
#include "app/driver/loop/state_slots.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/driver/loop/run_record.h"
#include "app/shell/data_directory.h"
#include "assets/crc32.h"
#include "assets/rom_image.h"
#include "audio/output/audio_output.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"
#include "state/container.h"
#include "state/state_file.h"

namespace zorvane::app {
namespace {

// Catches what derives from std::exception; a thrown value of another type passes through to the
// caller.
std::optional<std::string> guarded(const std::function<void()>& operation) {
  try {
    operation();
    return std::nullopt;
  } catch (const std::exception& error) {
    diagnostics::write_line(std::string("state operation failed: ") + error.what());
    return std::string(error.what());
  }
}

}  // namespace

std::filesystem::path state_slot_path(const std::filesystem::path& directory, uint32_t rom_crc,
                                      uint32_t slot) {
  // For example, CRC 0x12345678 and slot 3 give "305419896-3.zkv".
  return directory / (std::to_string(rom_crc) + "-" + std::to_string(slot) + ".zkv");
}

// A test directory is used as given, with no "states" folder added below it.
std::filesystem::path state_slot_directory(const std::optional<std::filesystem::path>& test_dir) {
  if (test_dir) return *test_dir;
  return zorvane_ov_save_ram_path().parent_path() / "states";
}

// The CRC is computed once here and then serves both the file names and the container's pack and
// unpack. The game and the audio are held by reference, and the timing by pointers, so their
// targets must outlive this object.
StateSlots::StateSlots(simulation::GameSimulation& game, audio::AudioOutput& audio,
                       SlotTiming timing, std::filesystem::path directory)
    : game_(game),
      audio_(audio),
      timing_(timing),
      directory_(std::move(directory)),
      rom_crc_(assets::crc32(game.rom->bytes())) {}

std::filesystem::path StateSlots::path(uint32_t slot) const {
  return state_slot_path(directory_, rom_crc_, slot);
}

std::optional<std::string> StateSlots::save(uint32_t slot) {
  return guarded([&] { save_slot(slot); });
}

std::optional<std::string> StateSlots::load(uint32_t slot) {
  return guarded([&] { load_slot(slot); });
}

void StateSlots::save_slot(uint32_t slot) {
  // Thrown inside the guard, so a bad slot number reaches the caller as returned text, just as a
  // file error does.
  if (slot >= kStateSlotCount) throw std::invalid_argument("invalid state slot");
  RunRecord record;
  // Copied rather than moved, because the run goes on after a save and still has these writes
  // pending.
  record.apu_writes = *timing_.pending_apu;
  record.msu_writes = *timing_.pending_msu;
  record.simulation = game_.save_state();
  record.audio = audio_.save_state();
  record.audio_phase = *timing_.audio_phase;
  record.tick_count = *timing_.tick_count;
  record.environment_clock = *timing_.environment_clock;
  // A null raster_phase also keeps the presentation out of the record, since its hook is asked
  // only in this branch.
  if (timing_.raster_phase != nullptr) {
    record.raster_phase = static_cast<uint8_t>(*timing_.raster_phase);
    if (presentation_save_) {
      std::vector<uint8_t> presentation = presentation_save_();
      if (!presentation.empty()) record.presentation = std::move(presentation);
    }
  }
  const std::vector<uint8_t> payload = encode_run_record(record);
  state::write_atomic(path(slot), state::pack(state::kRunSection, rom_crc_, payload));
}

void StateSlots::load_slot(uint32_t slot) {
  if (slot >= kStateSlotCount) throw std::invalid_argument("invalid state slot");
  step(LoadStep::kRead);
  // The payload is a span, so the file's bytes stay in scope here until the record has been
  // decoded.
  const std::vector<uint8_t> file = state::read_file(path(slot));
  const std::span<const uint8_t> payload = state::unpack(file, state::kRunSection, rom_crc_);
  step(LoadStep::kRecord);
  RunRecord record = decode_run_record(payload);
  step(LoadStep::kSimulation);
  // A separate simulation is built from the record; game_ keeps running state until the swap, so a
  // throw in a later step costs nothing.
  std::unique_ptr<simulation::GameSimulation> loaded = game_.restored_state(record.simulation);
  step(LoadStep::kAudio);
  audio::AudioOutput::PreparedState sound = audio_.prepare_state(record.audio);
  step(LoadStep::kPresentation);
  std::function<void()> presentation;
  // The hook is given the loaded simulation because game_ still holds the running one. It only
  // prepares here; the action it returns runs at the very end.
  if (restart_) {
    presentation =
        restart_(*loaded, record.presentation ? std::span<const uint8_t>(*record.presentation)
                                              : std::span<const uint8_t>());
  }
  step(LoadStep::kAudioCommit);
  // Clearing the audio stream is the last thing that can fail; it changes nothing when it does.
  audio_.commit_state(std::move(sound));

  // From here on nothing throws.
  game_.swap_state(*loaded);
  *timing_.pending_apu = std::move(record.apu_writes);
  *timing_.pending_msu = std::move(record.msu_writes);
  *timing_.audio_phase = record.audio_phase;
  *timing_.tick_count = record.tick_count;
  *timing_.environment_clock = record.environment_clock.value_or(
      timing_.gameframe != 0 ? game_.map_vm.read_native_word(timing_.gameframe) : 0);
  // Older records start the clock's phases afresh.
  if (timing_.raster_phase != nullptr) *timing_.raster_phase = record.raster_phase.value_or(0);
  if (presentation) presentation();
}

}  // namespace zorvane::app
