#pragma once

// The audio engine of one run of the game: the stem executor, the two sound-processor stems,
// the MSU-1 player on the process's pack, and the SDL audio stream they are queued to, one audio
// period (50 ms, 1600 stereo frames at 32000 Hz) at a time. Internal to the driver; kept in its
// own files so that the queue rules can be tested on their own.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SDL3/SDL_audio.h>

#include "audio/msu/msu1_audio.h"
#include "audio/output/mixer.h"
#include "audio/spc700_audio.h"
#include "audio/stem_executor.h"
#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"

namespace zorvane::simulation {
class Wdc65816;
}

namespace zorvane::audio {

class Msu1Pack;

// The four output-port bytes of the sound processor as the console takes them (byte i = port i).
inline std::array<uint8_t, 4> apu_port_bytes(uint32_t ports) {
  return {static_cast<uint8_t>(ports), static_cast<uint8_t>(ports >> 8),
          static_cast<uint8_t>(ports >> 16), static_cast<uint8_t>(ports >> 24)};
}

// Queues one block of interleaved stereo samples. The block must be whole stereo frames and at
// most 150 ms; when the stream would then hold more than 150 ms, what it holds is dropped first,
// so playback never lags behind the game. Failures throw "Audio playback queue: " + SDL's text.
void queue_stereo_block(SDL_AudioStream* stream, std::span<const int16_t> block);

// One line on the device behind the stream, for the start-up log.
std::string realtime_audio_device_description(SDL_AudioStream* stream);

class AudioOutput {
 public:
  static constexpr size_t kStartupSilenceBytes = 8192;  // 64 ms
  static constexpr size_t kQueueLimitBytes = 19200;     // 150 ms
  static constexpr uint32_t kMaxSpeedMultiplier = 20;
  // Periods run after priming when the game starts at a map other than "BOOT", so that the
  // sound driver is running when the game first talks to it.
  static constexpr int kWarmUpPeriods = 30;

  // A saved audio section read and checked but not applied yet.
  struct PreparedState {
    Spc700Audio stems;
    Msu1Audio msu;
    uint8_t music_volume = 100;
    uint8_t effect_volume = 100;
    uint32_t decimation_phase = 0;
    uint32_t speed_multiplier = 1;
  };

  // Opens the default playback device, paused, for signed 16-bit stereo at 32000 Hz (SDL's
  // audio subsystem must be up). The pack must outlive the output. Throws
  // "SDL_OpenAudioDeviceStream: " + SDL's text. The driver writes the start-up log marks around
  // this ("opening audio device", the device line, "audio device ready; priming cartridge audio").
  explicit AudioOutput(const Msu1Pack& pack);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Feeds the cartridge's boot-time port writes (the sound driver upload) to the stems and, when
  // the game starts elsewhere than "BOOT", runs the warm-up periods unheard. Returns the output
  // ports for the console, or nothing when the boot wrote no ports (nothing is done then).
  std::optional<uint32_t> prime(std::span<const simulation::ApuPortWrite> boot_writes,
                                std::string_view start_map);
  // The same with the writes the console has queued since it was built; the ports go back to it.
  void prime(simulation::Wdc65816& console, std::string_view start_map);

  // Queues the start-up silence and resumes the device; only the first call does anything.
  void start();

  // Mixes one audio period, queues it when asked (every `speed`-th frame at fast-forward), and
  // returns the sound processor's output ports for the console.
  uint32_t queue_logic_tick(std::span<const simulation::ApuPortWrite> apu_writes,
                            std::span<const simulation::MsuRegisterWrite> msu_writes,
                            uint32_t speed_multiplier, bool queue);

  // Pauses or resumes the device once it has been started; before that nothing happens.
  void set_paused(bool paused);

  // Music and effect volumes in percent, as the settings give them each logic tick.
  void set_volumes(uint8_t music, uint8_t effects) {
    music_volume_ = music;
    effect_volume_ = effects;
  }

  // The audio section of a save: the stems' and the player's sections, the volumes, the
  // decimation phase and the speed multiplier.
  std::vector<uint8_t> save_state() const;
  // Reads and checks such a section into new stems and a new player on the same pack; throws
  // and leaves the running audio alone when anything does not fit.
  PreparedState prepare_state(std::span<const uint8_t> section) const;
  // Drops what is queued, then puts the prepared state in place. Only clearing the stream can
  // fail (with SDL's text), and then nothing has changed.
  void commit_state(PreparedState&& prepared);

  Msu1Audio& msu() { return msu_; }
  const Msu1Audio& msu() const { return msu_; }
  const Spc700Audio& stems() const { return stems_; }
  SDL_AudioStream* stream() const { return stream_; }
  // The last period as mixed, before any decimation.
  const std::vector<int16_t>& mixed_block() const { return mixed_; }
  bool started() const { return started_; }
  bool paused() const { return paused_; }
  uint8_t music_volume() const { return music_volume_; }
  uint8_t effect_volume() const { return effect_volume_; }
  uint32_t decimation_phase() const { return decimation_phase_; }
  uint32_t speed_multiplier() const { return speed_multiplier_; }

 private:
  void clear_stream(const char* prefix);
  Msu1Audio::TrackLoader pack_loader() const;
  void print_signature() const;

  const Msu1Pack& pack_;
  ParallelStemExecutor executor_;
  Spc700Audio stems_;
  Msu1Audio msu_;
  SDL_AudioStream* stream_ = nullptr;
  std::vector<int16_t> decimated_;
  std::vector<int16_t> mixed_;
  uint8_t music_volume_ = 100;
  uint8_t effect_volume_ = 100;
  uint32_t decimation_phase_ = 0;
  uint32_t speed_multiplier_ = 1;
  bool started_ = false;
  bool paused_ = false;
};

}  // namespace zorvane::audio
