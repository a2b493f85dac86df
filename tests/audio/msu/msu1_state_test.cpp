// The player's 'MSU' 1 section: a round trip that plays on identically, the refusal of a pack
// that changed, and the checks on every saved field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "assets/crc32.h"
#include "audio/msu/msu1_audio.h"
#include "audio/msu/msu1_pack.h"
#include "state/container.h"
#include "state/stream.h"
#include "tests/audio/msu_fixtures.h"
#include "tests/support/temp_folder.h"

namespace zorvane::audio {
namespace {

using testing::Bytes;
using testing::request;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The loader keeps a reference to the pack, not a copy, so the pack has to outlive every player
// built on it. Each test therefore declares its pack before the player that uses it.
Msu1Audio::TrackLoader loader_of(const Msu1Pack& pack) {
  return [&pack](uint16_t track) { return pack.load_track(track); };
}

// A pack on disk whose track 12 is a ramp at `rate` and whose track 40 is damaged (its CRC-32
// fits the damage); the other tracks are short ramps.
std::filesystem::path write_pack(const zorvane::testing::TempFolder& folder, uint32_t rate) {
  testing::Tracks tracks = testing::small_tracks();
  // Tracks count from 1 and the array from 0, so index 11 is track 12 and index 39 is track 40.
  tracks[11] = testing::ramp_track(30000, rate);
  tracks[39] = testing::damaged_flac(tracks[39]);
  return folder.write(msu_pack::kFileName, testing::build_pack(tracks));
}

// The saved fields, for sections written by hand.
struct SavedFields {
  // The defaults describe a player with nothing loaded: gain 1.0 and volume 255, all else zero or
  // false. The "empty" cases below rely on this, since each changes one field of an otherwise
  // loadable section.
  uint16_t selected = 0;
  uint16_t loaded = 0;
  uint32_t crc = 0;
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint64_t frames = 0;
  double position = 0.0;
  double gain = 1.0;
  uint8_t volume = 255;
  bool enabled = false;
  bool paused = false;
  bool playing = false;
  bool repeat = false;
  bool ended = false;
};

// Packs the fields in the order and with the widths that the player reads back, so a field added
// to the saved state has to be added here at the same place. Tag and id can be overridden to build
// a section that belongs elsewhere.
Bytes section_of(const SavedFields& f, uint32_t tag = state::kMsuSection, uint32_t id = 0) {
  state::Writer writer;
  writer(f.selected, f.loaded, f.crc, f.rate, f.channels, f.frames, f.position, f.gain, f.volume,
         f.enabled, f.paused, f.playing, f.repeat, f.ended);
  return state::pack(tag, id, writer.bytes());
}

// Members are built in the order they are declared and destroyed in reverse: the folder has to
// exist before the pack is written into it, and the pack before the player whose loader refers to
// it.
class Msu1StateTest : public ::testing::Test {
 protected:
  zorvane::testing::TempFolder folder;
  Msu1Pack pack{write_pack(folder, 44100)};
  Msu1Audio player{loader_of(pack)};

  // Track 12 playing with repeat, two periods in, at half volume, paused.
  void play_track_12() {
    // The player is enabled before the request, and the saved fields of a playing track are valid
    // only together with the enabled flag.
    player.set_enabled(true);
    player.process_register_writes(request(12, 0x03));
    // 0x80 is 128 of 255, about half, which makes the saved volume differ from its default.
    const simulation::MsuRegisterWrite half_volume{0x2006, 0x80, 0};
    player.process_register_writes({&half_volume, 1});
    // Each call renders 1600 frames at 32000 Hz, or 50 ms, which is 2205 frames of the 44100 Hz
    // track. Two calls stay well inside its 30000 frames, so the saved position is neither zero
    // nor past the end.
    player.render(1600, 32000);
    player.render(1600, 32000);
    player.paused = true;
  }
};

TEST_F(Msu1StateTest, RoundTripPlaysOnIdentically) {
  play_track_12();
  const Bytes section = player.save_state();
  Msu1Audio restored(loader_of(pack));
  restored.load_state(section);
  // Saving again and comparing bytes covers all the saved fields at once, including those without
  // an accessor.
  EXPECT_EQ(restored.save_state(), section);
  EXPECT_TRUE(restored.paused);
  // The state was saved while paused, so both players are resumed before their next periods are
  // compared.
  player.paused = restored.paused = false;
  const std::span<const int16_t> expected = player.render(1600, 32000);
  // std::span has no equality operator, so both blocks are copied into vectors for the comparison.
  const std::vector<int16_t> copy(expected.begin(), expected.end());
  const std::span<const int16_t> actual = restored.render(1600, 32000);
  EXPECT_EQ(std::vector<int16_t>(actual.begin(), actual.end()), copy);
}

TEST_F(Msu1StateTest, EmptyPlayerRoundTrips) {
  const Bytes section = player.save_state();
  // A null loader can supply no track data, so this passes only if a section with no loaded track
  // restores without any.
  Msu1Audio restored(nullptr);
  restored.load_state(section);
  EXPECT_EQ(restored.save_state(), section);
}

TEST_F(Msu1StateTest, RefusedAfterThePackChanged) {
  play_track_12();
  const Bytes section = player.save_state();
  const std::string message = "MSU save-state track is missing or changed";

  // The same pack opened again still fits.
  const Msu1Pack same(pack.path());
  // The section is tied to the track's content and not to the pack object, so a second reader of
  // the same file is accepted.
  Msu1Audio again(loader_of(same));
  EXPECT_NO_THROW(again.load_state(section));

  // Track 12 re-encoded at another rate, and then a pack that is gone.
  const zorvane::testing::TempFolder other;
  // The ramp has the same 30000 frames as before; the new rate alters the stream's bytes and the
  // rate field, while the length still matches.
  const Msu1Pack changed(write_pack(other, 48000));
  // Without this check, a pack that failed to open could give the same message and hide what is
  // being tested.
  ASSERT_TRUE(changed.valid());
  Msu1Audio on_changed(loader_of(changed));
  EXPECT_THAT([&] { on_changed.load_state(section); },
              ThrowsMessage<std::runtime_error>(StrEq(message)));
  // The section was saved earlier, so the file can go now; opening the missing pack must not
  // throw, and the refusal has to come from the load.
  std::filesystem::remove(pack.path());
  const Msu1Pack gone(pack.path());
  Msu1Audio on_gone(loader_of(gone));
  EXPECT_THAT([&] { on_gone.load_state(section); },
              ThrowsMessage<std::runtime_error>(StrEq(message)));
  EXPECT_EQ(on_gone.loaded_track(), 0) << "a refused load changes nothing";
}

TEST_F(Msu1StateTest, SavedFieldsAreChecked) {
  play_track_12();
  const SavedFields live{.selected = 12,
                         .loaded = 12,
                         .crc = 0,  // filled below
                         .rate = player.sample_rate(),
                         .channels = player.channels(),
                         .frames = player.frames(),
                         .position = player.position(),
                         .gain = player.gain(),
                         .enabled = true,
                         .playing = true,
                         .repeat = true};
  SavedFields good = live;
  // The checksum is taken over the FLAC bytes as the pack returns them, not over decoded samples.
  good.crc = assets::crc32(pack.load_track(12));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The three messages separate three kinds of fault: values that contradict each other, leftovers
  // where no track is loaded, and values that disagree with the track the pack supplies.
  const char* playback = "Invalid MSU playback state";
  const char* empty = "Invalid empty MSU state";
  const char* track = "MSU save-state track is missing or changed";
  struct Case {
    const char* name;
    SavedFields fields;
    const char* message;  // null: loads
  };
  // Starts from the loadable fields each time, so a refusal can come only from what the edit
  // changed.
  auto with = [&](auto edit) {
    SavedFields f = good;
    edit(f);
    return f;
  };
  // The last two cases fix the position limit at the track's length plus one second of its own
  // rate: 30000 + 44100 = 74100 loads and 74101 does not. Negative zero loads because it compares
  // equal to zero.
  const Case cases[] = {
      {.name = "as saved", .fields = good, .message = nullptr},
      {.name = "position -0",
       .fields = with([](SavedFields& f) { f.position = -0.0; }),
       .message = nullptr},
      {.name = "position NaN",
       .fields = with([&](SavedFields& f) { f.position = nan; }),
       .message = playback},
      {.name = "position negative",
       .fields = with([](SavedFields& f) { f.position = -1; }),
       .message = playback},
      {.name = "position infinite",
       .fields = with([&](SavedFields& f) { f.position = inf; }),
       .message = playback},
      {.name = "gain 0", .fields = with([](SavedFields& f) { f.gain = 0; }), .message = playback},
      {.name = "gain infinite",
       .fields = with([&](SavedFields& f) { f.gain = inf; }),
       .message = playback},
      {.name = "playing while disabled",
       .fields = with([](SavedFields& f) { f.enabled = false; }),
       .message = playback},
      {.name = "playing nothing",
       .fields = with([](SavedFields& f) { f = SavedFields{.enabled = true, .playing = true}; }),
       .message = playback},
      {.name = "ended on track 12",
       .fields = with([](SavedFields& f) {
         // Playing is cleared as well, so the refusal cannot be put down to both flags being set
         // together.
         f.playing = false;
         f.ended = true;
       }),
       .message = playback},
      {.name = "empty with a CRC", .fields = SavedFields{.crc = 1}, .message = empty},
      {.name = "empty with a rate", .fields = SavedFields{.rate = 32000}, .message = empty},
      {.name = "empty with frames", .fields = SavedFields{.frames = 5}, .message = empty},
      {.name = "empty with a position", .fields = SavedFields{.position = 1}, .message = empty},
      {.name = "empty with a gain", .fields = SavedFields{.gain = 2}, .message = empty},
      {.name = "empty, selected track kept",
       .fields = SavedFields{.selected = 9},
       .message = nullptr},
      {.name = "another CRC", .fields = with([](SavedFields& f) { ++f.crc; }), .message = track},
      {.name = "another rate",
       .fields = with([](SavedFields& f) { f.rate = 32000; }),
       .message = track},
      {.name = "another channel count",
       .fields = with([](SavedFields& f) { f.channels = 1; }),
       .message = track},
      {.name = "another length",
       .fields = with([](SavedFields& f) { ++f.frames; }),
       .message = track},
      {.name = "position past the end and a second",
       .fields = with([](SavedFields& f) { f.position = 30000 + 44100 + 1; }),
       .message = track},
      {.name = "position at the end and a second",
       .fields = with([](SavedFields& f) { f.position = 30000 + 44100; }),
       .message = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player for each case keeps an earlier load from affecting a later one.
    Msu1Audio target(loader_of(pack));
    const Bytes section = section_of(c.fields);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(target.load_state(section));
    } else {
      EXPECT_THAT([&] { target.load_state(section); },
                  ThrowsMessage<std::runtime_error>(StrEq(c.message)));
      // The comparison is with a player that never loaded anything, so a field written before the
      // refusal would show up here.
      EXPECT_EQ(target.save_state(), Msu1Audio(nullptr).save_state()) << "left unchanged";
    }
  }
}

TEST_F(Msu1StateTest, ContainerAndTrailingBytesAreChecked) {
  Bytes trailing = player.save_state();
  {
    state::Writer writer;
    // The first fourteen values are a valid empty state with the types of SavedFields, since the
    // type decides how many bytes are written. The final zero byte is therefore the only fault.
    writer(uint16_t{0}, uint16_t{0}, uint32_t{0}, uint32_t{0}, uint32_t{0}, uint64_t{0}, 0.0, 1.0,
           uint8_t{255}, false, false, false, false, false, uint8_t{0});
    trailing = state::pack(state::kMsuSection, 0, writer.bytes());
  }
  EXPECT_THAT([&] { player.load_state(trailing); },
              ThrowsMessage<std::runtime_error>(StrEq("save state has trailing fields")));
  // The fields are valid in both sections; the first has a foreign tag and the second a foreign
  // id, so each check is tested by itself.
  for (const Bytes& foreign :
       {section_of({}, state::kSpcSection), section_of({}, state::kMsuSection, 1)}) {
    EXPECT_THAT([&] { player.load_state(foreign); },
                ThrowsMessage<std::runtime_error>(
                    StrEq("save state belongs to another format or cartridge")));
  }
}

TEST_F(Msu1StateTest, BrokenTrackRequestSurvivesASave) {
  player.set_enabled(true);
  // Track 12 starts first, so the failing request for track 40 replaces music that was already
  // playing.
  player.process_register_writes(request(12, 0x01));
  ::testing::internal::CaptureStderr();
  player.process_register_writes(request(40, 0x01));
  ::testing::internal::GetCapturedStderr();
  // The save is worth testing only if the failed request has really stopped the player from
  // supplying music.
  ASSERT_FALSE(player.supplies_music());
  Msu1Audio restored(loader_of(pack));
  restored.load_state(player.save_state());
  EXPECT_FALSE(restored.supplies_music()) << "the sound processor's music goes on after a load";
}

}  // namespace
}  // namespace zorvane::audio
