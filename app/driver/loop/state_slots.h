// Ten save-state slots per cartridge image. A save writes the run record through the atomic
// file, so a failed write keeps the slot's previous contents. A load builds everything it will
// put in place (the simulation, the audio, the presentation snapshots) before it changes
// anything; a slot that fails at any step leaves the running game, its sound, its settings and
// the driver's timing exactly as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/driver/loop/frame_loop_state.h"
#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"

namespace zorvane::audio {
class AudioOutput;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// "<CRC-32 in decimal>-<slot>.zkv" in `directory`.
std::filesystem::path state_slot_path(const std::filesystem::path& directory, uint32_t rom_crc,
                                      uint32_t slot);

// The "states" folder beside the OV edition's save RAM; a test run may name another one.
std::filesystem::path state_slot_directory(const std::optional<std::filesystem::path>& test_dir);

// The driver state a slot carries besides the simulation and the audio.
struct SlotTiming {
  std::vector<simulation::ApuPortWrite>* pending_apu = nullptr;
  std::vector<simulation::MsuRegisterWrite>* pending_msu = nullptr;
  uint8_t* audio_phase = nullptr;  // steps since the last audio hand-off, 0-2
  uint64_t* tick_count = nullptr;
  uint64_t* environment_clock = nullptr;
  uint32_t* raster_phase = nullptr;  // the deterministic clock's; none: not carried
  uint32_t gameframe = 0;            // "GAMEFRAME": restarts the environment clock of older records
};

// The presentation state a slot keeps beside the game (empty: none).
using PresentationSave = std::function<std::vector<uint8_t>()>;
// Builds the presentation state of a loaded game from what the slot kept (empty for a slot
// without it; may throw); the returned action puts it in place and must not throw.
using PresentationRestart = std::function<std::function<void()>(
    const simulation::GameSimulation& loaded, std::span<const uint8_t> saved)>;

// The load's steps, in order; tests fail each in turn.
enum class LoadStep { kRead, kRecord, kSimulation, kAudio, kPresentation, kAudioCommit };

class StateSlots {
 public:
  StateSlots(simulation::GameSimulation& game, audio::AudioOutput& audio, SlotTiming timing,
             std::filesystem::path directory);

  // Both report failures as "state operation failed: " + the reason on standard error and
  // return the reason; nothing on success.
  std::optional<std::string> save(uint32_t slot);
  std::optional<std::string> load(uint32_t slot);

  // What a save keeps of the presentation.
  void set_presentation_save(PresentationSave save) { presentation_save_ = std::move(save); }
  // Runs after a successful load, once everything is in place.
  void set_presentation_restart(PresentationRestart restart) { restart_ = std::move(restart); }
  // Called before each load step; a throw fails the load at that step.
  void set_step_probe(std::function<void(LoadStep)> probe) { probe_ = std::move(probe); }

  std::filesystem::path path(uint32_t slot) const;

 private:
  void save_slot(uint32_t slot);
  void load_slot(uint32_t slot);
  void step(LoadStep s) const {
    if (probe_) probe_(s);
  }

  simulation::GameSimulation& game_;
  audio::AudioOutput& audio_;
  SlotTiming timing_;
  std::filesystem::path directory_;
  uint32_t rom_crc_ = 0;
  PresentationSave presentation_save_;
  PresentationRestart restart_;
  std::function<void(LoadStep)> probe_;
};

}  // namespace zorvane::app
