#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "simulation/console/msu_register_write.h"

namespace zorvane::audio {

// The MSU-1 music player: the game selects and starts a track through $2004-$2007; the track's
// FLAC bytes come from a loader, are decoded whole, brought to a common loudness and rendered
// at the output rate with linear interpolation and the track's loop point.
class Msu1Audio {
 public:
  // The bytes of a track (empty when it is not available); for the running game, what the
  // MSU-1 pack gives.
  using TrackLoader = std::function<std::vector<uint8_t>(uint16_t track)>;

  // The closing track: when it has played out without repeating, the player has ended and the
  // sound processor's music takes over again.
  static constexpr uint16_t kEndingTrack = 49;

  explicit Msu1Audio(TrackLoader loader);

  // Disabling also stops playback and clears the ended flag.
  void set_enabled(bool enabled);
  // Applies one audio period's register writes in order, before the period is rendered.
  void process_register_writes(std::span<const simulation::MsuRegisterWrite> writes);
  // Decodes the selected track unless it is the one already loaded; true when it is ready.
  bool load_selected_track();
  // `frames` stereo frames at `output_rate` Hz, silent unless playing; the view is valid until
  // the next call.
  std::span<const int16_t> render(size_t frames, uint32_t output_rate);

  // Whether this player gives the music of an audio period in place of the sound processor's
  // music stem: while enabled, until track 49 has played to its end, and not while the track
  // the game last asked for could not be read or decoded (the sound processor still plays the
  // game's music then, so the game is not left without it).
  bool supplies_music() const { return enabled_ && !ended_ && !track_failed_; }

  // The frame a repeating track returns to after its end (0: its start); 0 above track 52.
  static uint64_t loop_frame(uint16_t track);

  // The 'MSU' 1 save-state section (cartridge id 0); the decoded samples are not part of it.
  std::vector<uint8_t> save_state() const;
  // Replaces the player's state from such a section, reading the saved track again through the
  // loader; throws and changes nothing when the section or the track does not fit.
  void load_state(std::span<const uint8_t> section);

  bool enabled() const { return enabled_; }
  bool playing() const { return playing_; }
  bool repeat() const { return repeat_; }
  bool ended() const { return ended_; }
  uint16_t selected_track() const { return selected_track_; }
  uint16_t loaded_track() const { return loaded_track_; }
  uint32_t sample_rate() const { return sample_rate_; }
  uint32_t channels() const { return channels_; }
  uint64_t frames() const { return frames_; }
  double position() const { return position_; }
  double gain() const { return gain_; }

  // Written by the driver once per logic tick from the game's pause state: while set the
  // output is silent and the position stands still.
  bool paused = false;

 private:
  // What a failed track request reports: the track could not be delivered or not decoded.
  enum class LoadFailure { kNone, kUnavailable, kUndecodable };

  LoadFailure load_selected(uint16_t track);
  void apply_control(uint8_t control);
  void read_state(std::span<const uint8_t> section);

  TrackLoader loader_;
  std::vector<int16_t> decoded_;
  std::vector<int16_t> output_;
  uint32_t sample_rate_ = 0;
  uint32_t channels_ = 0;
  uint64_t frames_ = 0;
  double position_ = 0.0;
  double gain_ = 1.0;
  uint16_t selected_track_ = 0;
  uint16_t loaded_track_ = 0;
  uint32_t crc_ = 0;
  uint8_t volume_ = 255;
  bool enabled_ = false;
  bool playing_ = false;
  bool repeat_ = false;
  bool ended_ = false;
  // Set by a play request whose track failed, cleared by the next control write.
  bool track_failed_ = false;
};

}  // namespace zorvane::audio
