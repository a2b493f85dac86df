// The cartridge talked to the sound processor in its interrupt handler, once per video frame:
// a music number on port 0 ($2140), sent after a short delay and repeated until the sound
// processor echoes it, and sound effects on port 3 ($2143) from a 16-byte ring in RAM, each sent
// only after the previous one was echoed. This is that handler, plus the requests that feed it.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint32_t kMusicPort = 0x2140;
constexpr uint32_t kEffectPort = 0x2143;
constexpr uint32_t kMsuVolume = 0x2006;
constexpr uint32_t kMsuControl = 0x2007;

constexpr uint8_t kRingSize = 16;
constexpr uint8_t kMusicRequested = 0;  // "BGMCNT": queued, sent, acknowledged
constexpr uint8_t kMusicSent = 1;
constexpr uint8_t kMusicAcknowledged = 2;
constexpr uint8_t kDefaultMusicDelay = 6;  // services before a queued music number goes out
constexpr uint8_t kMusicGrace = 2;         // services before its echo is compared

constexpr uint8_t kMusicNone = 0x00;
constexpr uint8_t kMusicFadeOut = 0xF1;
constexpr uint8_t kMusicSilence = 0xF0;
constexpr uint8_t kMusicDeath = 0x11;
constexpr uint8_t kBriefingExitSound = 0x13;
constexpr uint16_t kBriefingExitCountdown = 60;
constexpr uint8_t kMessageEndSound = 0x64;

constexpr uint8_t kGameFlagsDyingOrDead = 0x02 | 0x40;
constexpr uint16_t kMsuDeathTrack = 0x26;
constexpr uint16_t kMsuDeathTrackOrchestral = 0x27;

uint8_t ring_index(uint8_t index) {
  return index % kRingSize;
}

}  // namespace

void GameSimulation::service_audio_irq(std::vector<uint8_t>& sound_commands) {
  stop_music_on_player_death();
  const uint64_t generation = map_vm.bridge().apu_upload_generation();
  if (generation != apu_upload_generation) {
    // A fresh sound program knows nothing of the music being sent: start its delay again.
    apu_upload_generation = generation;
    music_resend_pending = false;
    music_handshake_timer = 0;
    music_resend_timer = 0;
  }

  const uint8_t music = ram_byte(bgm_music_address);
  switch (ram_byte(bgmcnt_address)) {
    case kMusicRequested:
      if (!music_resend_pending) {
        const uint8_t delay = music_resend_reload != 0 ? music_resend_reload : kDefaultMusicDelay;
        music_resend_timer = static_cast<uint8_t>(delay - 1);
        music_resend_reload = 0;
        music_resend_pending = true;
      } else if (music_resend_timer != 0) {
        --music_resend_timer;
      } else {
        set_ram_byte(kMusicPort, music);
        if (music == kMusicFadeOut && !ov_rom && msufadeflag_address != 0) {
          set_ram_byte(msufadeflag_address, 1);
        } else if (music == kMusicSilence) {
          set_ram_byte(kMsuVolume, 0);
          set_ram_byte(kMsuControl, 0);
          if (msufadeflag_address != 0) set_ram_byte(msufadeflag_address, 0);
        }
        set_ram_byte(bgmcnt_address, kMusicSent);
        music_resend_pending = false;
        music_handshake_timer = kMusicGrace;
      }
      break;
    case kMusicSent:
      if (music_handshake_timer != 0) {
        --music_handshake_timer;
      } else if (ram_byte(kMusicPort) == music) {
        set_ram_byte(kMusicPort, 0);
        set_ram_byte(bgmcnt_address, kMusicAcknowledged);
      } else {
        set_ram_byte(kMusicPort, music);
      }
      break;
    default:
      break;
  }

  if (const uint8_t in_flight = ram_byte(sdpck3_address); in_flight != 0) {
    if (ram_byte(kEffectPort) != in_flight) return;  // not echoed yet: the ring waits
    set_ram_byte(sdpck3_address, 0);
    set_ram_byte(kEffectPort, 0);
  }
  if (const uint8_t pause = ram_byte(pausesnd_address); pause != 0) {
    // Entering or leaving the pause silences the effects: the ring is dropped.
    set_ram_byte(kEffectPort, pause);
    set_ram_byte(sdpck3_address, pause);
    set_ram_byte(sdspt3_address, 0);
    set_ram_byte(sdgpt3_address, 0);
    set_ram_byte(pausesnd_address, 0);
    sound_commands.push_back(pause);
    return;
  }
  const uint8_t read = ring_index(ram_byte(sdgpt3_address));
  if (read == ring_index(ram_byte(sdspt3_address))) return;
  const uint8_t command = ram_byte(sdport3_address + read);
  if (command == kBriefingExitSound && frontend_phase == FrontendPhase::kBriefingLeaving) {
    briefing_exit_countdown = kBriefingExitCountdown;
  }
  set_ram_byte(kEffectPort, command);
  set_ram_byte(sdpck3_address, command);
  set_ram_byte(sdgpt3_address, ring_index(read + 1));
  sound_commands.push_back(command);
}

void GameSimulation::queue_sound_effect(uint8_t command) {
  const uint8_t write = ring_index(ram_byte(sdspt3_address));
  const uint8_t next = ring_index(write + 1);
  if (next == ring_index(ram_byte(sdgpt3_address))) return;  // full: 15 wait already
  set_ram_byte(sdport3_address + write, command);
  set_ram_byte(sdspt3_address, next);
}

// The blip that closes a radio message, once: not while one is in flight or waits in the ring.
void GameSimulation::queue_message_end_sound() {
  if (ov_rom && ram_byte(nosfx_address) != 0) return;
  if (ram_byte(sdpck3_address) == kMessageEndSound) return;
  const uint8_t write = ring_index(ram_byte(sdspt3_address));
  for (uint8_t i = ring_index(ram_byte(sdgpt3_address)); i != write; i = ring_index(i + 1)) {
    if (ram_byte(sdport3_address + i) == kMessageEndSound) return;
  }
  queue_sound_effect(kMessageEndSound);
}

// The boss music is remembered while a boss lives, so that a radio message after its death does
// not speed the pacing back up under the boss tune.
void GameSimulation::remember_boss_music() {
  if (flow_state == GameFlowState::kLevel && ram_byte(m_bossmaxhp_address) != 0 &&
      (ram_byte(gameflags_address) & kGameFlagsDyingOrDead) == 0) {
    const uint8_t music = ram_byte(bgm_music_address);
    if (music != kMusicNone && music != kMusicDeath && music != kMusicFadeOut) {
      remembered_boss_music = music;
    }
  }
  if (!radio_message_showing()) {
    boss_music_message = false;
  } else if (flow_state == GameFlowState::kLevel && remembered_boss_music.has_value() &&
             ram_byte(m_bossmaxhp_address) == 0) {
    boss_music_message = true;
  }
}

void GameSimulation::request_music(uint8_t music) {
  set_ram_byte(bgm_music_address, music);
  set_ram_byte(bgmcnt_address, kMusicRequested);
  music_resend_pending = false;
  music_handshake_timer = 0;
  music_resend_timer = 0;
}

void GameSimulation::request_msu_music(uint16_t track, bool loop) {
  deferred_msu_track.reset();
  deferred_msu_delay = 0;
  if (ov_rom || msuplay_l_address == 0) return;
  run_routine(msuplay_l_address, 5'000'000, true, static_cast<uint16_t>(loop ? 3 : 1), track);
}

void GameSimulation::defer_msu_music(uint16_t track, bool loop, uint16_t delay) {
  if (ov_rom || msuplay_l_address == 0) return;
  deferred_msu_track = track;
  deferred_msu_repeat = loop;
  deferred_msu_delay = delay;
}

void GameSimulation::set_player_control(bool enabled) {
  const uint8_t flags = ram_byte(pshipflags_address);
  set_ram_byte(pshipflags_address, enabled ? flags & 0x1F : flags | 0x60);
}

// The death jingle, once per death: silence the music on both the sound processor and the
// music pack, then the cartridge's own death tune.
void GameSimulation::stop_music_on_player_death() {
  const bool playing =
      flow_state == GameFlowState::kLevel || flow_state == GameFlowState::kTraining;
  if (!playing || (ram_byte(gameflags_address) & kGameFlagsDyingOrDead) == 0) {
    music_stopped_for_death = false;
    return;
  }
  if (music_stopped_for_death) return;
  music_stopped_for_death = true;
  set_ram_byte(kMusicPort, kMusicSilence);
  set_ram_byte(kMsuControl, 0);
  deferred_msu_track.reset();
  deferred_msu_delay = 0;
  if (ram_byte(bgm_music_address) != kMusicDeath) request_music(kMusicDeath);
  if (ov_rom || msuplay_l_address == 0) return;
  const uint16_t track =
      ram_byte(ram_symbol("ORCHORBAND")) == 1 ? kMsuDeathTrackOrchestral : kMsuDeathTrack;
  run_routine(msuplay_l_address, 5'000'000, true, 1, track);
}

}  // namespace zorvane::simulation
