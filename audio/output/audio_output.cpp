/*
 * Runs the sound of the game one audio period at a time and feeds it to an SDL stream. Boot writes
 * are primed first, then the device is started, then each tick is mixed from the stems and the
 * MSU-1 player, thinned out at fast-forward and queued. The stems' output ports go back to the
 * caller after each tick. SDL failures are thrown with SDL's own text, except in the device
 * description.
 */
#include "audio/output/audio_output.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include <SDL3/SDL_error.h>

#include "assets/crc32.h"
#include "audio/msu/msu1_pack.h"
#include "diagnostics/trace.h"
#include "simulation/console/bridge.h"

namespace zorvane::audio {
namespace {

// One frame is 4 bytes, so a second takes 128000 bytes; the byte limits in the header follow from
// this (19200 bytes are 150 ms).
constexpr SDL_AudioSpec kStreamFormat = {SDL_AUDIO_S16LE, 2, kOutputRate};

[[noreturn]] void throw_sdl(const std::string& prefix) {
  throw std::runtime_error(prefix + SDL_GetError());
}

// Names of different length compare unequal. The casts matter because toupper is undefined for
// negative char values.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

// No callback is given, so the stream plays only what is put into it. The device stays paused
// until start resumes it.
SDL_AudioStream* open_stream() {
  SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK,
                                                      &kStreamFormat, nullptr, nullptr);
  if (stream == nullptr) throw_sdl("SDL_OpenAudioDeviceStream: ");
  return stream;
}

}  // namespace

// A normal period is 6400 bytes. With 12800 held it just fits the limit of 19200; with 12804 held
// the stream is emptied first and only the new block remains. A negative held count is an SDL
// failure and ends in the throw.
void queue_stereo_block(SDL_AudioStream* stream, std::span<const int16_t> block) {
  const size_t bytes = block.size_bytes();
  bool queued = false;
  // An odd sample count would shift left and right for everything after it. Setting SDL's error
  // text lets the common throw below report this case too.
  if (block.size() % 2 != 0 || bytes > AudioOutput::kQueueLimitBytes) {
    SDL_SetError("Invalid realtime stereo audio packet size");
  } else if (block.empty()) {
    queued = true;  // nothing to add
  } else if (const int held = SDL_GetAudioStreamQueued(stream); held >= 0) {
    // Dropping what is queued keeps the sound at most 150 ms behind the game.
    queued = (static_cast<size_t>(held) + bytes <= AudioOutput::kQueueLimitBytes ||
              SDL_ClearAudioStream(stream)) &&
             SDL_PutAudioStreamData(stream, block.data(), static_cast<int>(bytes));
  }
  if (!queued) throw_sdl("Audio playback queue: ");
}

std::string realtime_audio_device_description(SDL_AudioStream* stream) {
  SDL_AudioSpec spec{};
  int sample_frames = 0;
  // A device that cannot be queried yields a plain text instead of an exception, so logging cannot
  // stop the start-up.
  if (!SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(stream), &spec, &sample_frames)) {
    return "Audio device format unavailable";
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  // The 64 and 150 are literal text; they must be changed along with kStartupSilenceBytes and
  // kQueueLimitBytes.
  return "Audio playback: driver=" + std::string(driver != nullptr ? driver : "unknown") +
         " output-hz=" + std::to_string(spec.freq) + " channels=" + std::to_string(spec.channels) +
         " callback-frames=" + std::to_string(sample_frames) + " startup-ms=64 queue-limit-ms=150";
}

// Members are built in declaration order: pack_ must come before msu_, whose loader refers to it.
// If opening the stream throws, the destructor does not run, and there is no stream to destroy.
AudioOutput::AudioOutput(const Msu1Pack& pack)
    : pack_(pack),
      executor_(ParallelStemExecutor::default_enabled()),
      msu_(pack_loader()),
      stream_(open_stream()) {}

AudioOutput::~AudioOutput() {
  // The stream goes first, before the buffers and emulators behind it.
  SDL_DestroyAudioStream(stream_);
}

std::optional<uint32_t> AudioOutput::prime(std::span<const simulation::ApuPortWrite> boot_writes,
                                           std::string_view start_map) {
  if (boot_writes.empty()) return std::nullopt;
  stems_.prime_upload_sequence(boot_writes);
  uint32_t ports = stems_.output_ports();
  if (!same_ignoring_case(start_map, "BOOT")) {
    // Thirty periods are 1.5 seconds of sound, mixed but not queued. The ports returned are those
    // after the last one.
    for (int period = 0; period < kWarmUpPeriods; ++period) {
      ports = queue_logic_tick({}, {}, 1, false);
    }
  }
  return ports;
}

void AudioOutput::prime(simulation::Wdc65816& console, std::string_view start_map) {
  const std::vector<simulation::ApuPortWrite> boot_writes = console.take_apu_port_writes();
  // With no boot writes there is no result, and the console's ports stay as they were.
  if (const std::optional<uint32_t> ports = prime(boot_writes, start_map)) {
    console.set_apu_output_ports(apu_port_bytes(*ports));
  }
}

void AudioOutput::start() {
  if (started_) return;
  const std::vector<uint8_t> silence(kStartupSilenceBytes, 0);
  // The silence goes in before the device resumes, so playback has 64 ms in hand while the first
  // ticks arrive.
  if (!SDL_PutAudioStreamData(stream_, silence.data(), static_cast<int>(silence.size()))) {
    throw_sdl("SDL_PutAudioStreamData: ");
  }
  if (!SDL_ResumeAudioStreamDevice(stream_)) throw_sdl("SDL_ResumeAudioStreamDevice: ");
  // Set only after both SDL calls succeed, so a failed start is not taken for a completed one.
  started_ = true;
}

uint32_t AudioOutput::queue_logic_tick(std::span<const simulation::ApuPortWrite> apu_writes,
                                       std::span<const simulation::MsuRegisterWrite> msu_writes,
                                       uint32_t speed_multiplier, bool queue) {
  // Mixing runs even when nothing is to be queued, because the ports returned below and the
  // player's position depend on it.
  render_mixed_tick(stems_, msu_, apu_writes, msu_writes, music_volume_, effect_volume_, mixed_,
                    &executor_);
  print_signature();

  // A multiplier of 0 counts as normal speed.
  const uint32_t speed = std::max(speed_multiplier, 1U);
  if (speed != speed_multiplier_) {
    // What was queued at the old speed would play late; the frame choice starts afresh.
    clear_stream("SDL_ClearAudioStream: ");
    decimation_phase_ = 0;
    speed_multiplier_ = speed;
  }
  std::span<const int16_t> block = mixed_;
  // At speed 4 the 1600 frames shrink to 400. At speed 3 they do not divide evenly, which is why
  // the phase is kept from one tick to the next.
  if (speed >= 2) {
    decimate_stereo_frames(mixed_, speed, decimation_phase_, decimated_);
    block = decimated_;
  }
  if (queue) queue_stereo_block(stream_, block);
  return stems_.output_ports();
}

// Pauses the device itself, apart from the player's own paused flag. paused_ changes only after
// SDL succeeds, so a failed request can be repeated.
void AudioOutput::set_paused(bool paused) {
  if (!started_ || paused == paused_) return;
  if (paused) {
    if (!SDL_PauseAudioStreamDevice(stream_)) throw_sdl("SDL_PauseAudioStreamDevice: ");
  } else {
    if (!SDL_ResumeAudioStreamDevice(stream_)) throw_sdl("SDL_ResumeAudioStreamDevice: ");
  }
  paused_ = paused;
}

// Captures the pack itself rather than this object, so a copied loader depends only on the pack's
// lifetime.
Msu1Audio::TrackLoader AudioOutput::pack_loader() const {
  return [&pack = pack_](uint16_t track) { return pack.load_track(track); };
}

void AudioOutput::clear_stream(const char* prefix) {
  if (!SDL_ClearAudioStream(stream_)) throw_sdl(prefix);
}

// Scripted test runs compare the sound of a run period by period through these lines.
void AudioOutput::print_signature() const {
  // The line covers the mix before decimation, so neither the speed nor the queue flag alters its
  // checksum, and unheard warm-up periods are printed too.
  if (!diagnostics::test_run() ||
      !diagnostics::environment_switch("ZORVANE_TEST_AUDIO_SIGNATURES")) {
    return;
  }
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(mixed_.data()),
                                       mixed_.size() * sizeof(int16_t));
  const bool silent = std::all_of(mixed_.begin(), mixed_.end(), [](int16_t s) { return s == 0; });
  diagnostics::write_line("audio-frame: samples=" + std::to_string(mixed_.size()) + " crc=" +
                          std::to_string(assets::crc32(bytes)) + " silent=" + (silent ? "1" : "0") +
                          " track=" + std::to_string(msu_.selected_track()) +
                          " msu-playing=" + (msu_.playing() ? "1" : "0"));
}

}  // namespace zorvane::audio
