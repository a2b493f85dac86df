// The stems' 'SPC' 1 save-state section: round trips, older sections, and every refusal,
// each of which must leave the running stems exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/spc700_audio.h"
#include "audio/spc700_stem.h"
#include "platform/spc/spc.h"
#include "spc_fixtures.h"
#include "state/container.h"
#include "state/stream.h"

namespace zorvane::audio {
namespace {

using testing::all_zero;
using testing::ApuPortWrite;
using testing::Bytes;

// The section's payload taken apart record by record, so tests can damage one field and pack
// it again.
using StemRecord = Spc700StemRecord;

// parse() and pack() are opposites and follow the same field order. A test parses a good section,
// changes a member and packs it again; a field added to the section has to be added to both.
struct Section {
  std::array<StemRecord, 2> stems;  // music, effects
  std::vector<int16_t> music_buffer;
  std::vector<int16_t> effect_buffer;
  Bytes tail;  // the input ports (8 bytes), absent in older sections

  static Section parse(std::span<const uint8_t> section) {
    state::Reader reader(state::unpack(section, state::kSpcSection, 0));
    Section parsed;
    for (StemRecord& stem : parsed.stems) reader(stem);
    reader(parsed.music_buffer, parsed.effect_buffer);
    // Whatever follows the buffers counts as the tail, so its length is not checked here: 8 bytes
    // in a current section, none in an older one.
    parsed.tail.resize(reader.remaining());
    // Read byte by byte because the ports are stored bare, while reading a vector expects an
    // element count in front of it.
    for (uint8_t& byte : parsed.tail) reader(byte);
    return parsed;
  }

  Bytes pack() {
    state::Writer writer;
    for (const StemRecord& stem : stems) writer(stem);
    writer(music_buffer, effect_buffer);
    Bytes payload = writer.take_bytes();
    // Appended to the finished payload for the same reason: the writer would put a count before
    // the vector.
    payload.insert(payload.end(), tail.begin(), tail.end());
    // Packing computes a checksum that fits the changed payload, so the damage gets past the
    // container and reaches the check of the field itself.
    return state::pack(state::kSpcSection, 0, payload);
  }
};

// A pair of stems in mid-song: tone driver running, buffers full, filters warm.
Spc700Audio playing_audio() {
  Spc700Audio audio;
  // The same steps on each call, with nothing random in them. Several tests rely on this and call
  // the function twice to get two pairs in the same state.
  audio.prime_upload_sequence(testing::tone_upload());
  // Port 1 goes to the effect stem and port 0 to the music stem, so the two hold different input
  // ports from here on.
  audio.render_logic_tick(std::vector<ApuPortWrite>{{1, 0x31, 700}, {0, 0x13, 900}});
  audio.render_logic_tick({});
  return audio;
}

// Port 0 is taken by the music stem and port 2 by the effect stem, so what is played next
// exercises both.
const std::vector<ApuPortWrite> kLaterWrites = {{0, 0x44, 100}, {2, 0x55, 2000}};

TEST(Spc700StateTest, SaveLoadSaveGivesTheSameBytes) {
  const Spc700Audio audio = playing_audio();
  const Bytes saved = audio.save_state();
  Spc700Audio loaded;
  loaded.load_state(saved);
  EXPECT_EQ(loaded.save_state(), saved);
  // The getters are compared as well as the bytes, since they show that the loaded values are in
  // use and not just stored for the next save.
  EXPECT_TRUE(loaded.driver_loaded());
  EXPECT_EQ(loaded.output_ports(), audio.output_ports());
  EXPECT_EQ(loaded.music_stem_buffer(), audio.music_stem_buffer());
  EXPECT_EQ(loaded.music_ram(), audio.music_ram());
}

TEST(Spc700StateTest, LoadedStemsPlayOnAsTheOriginal) {
  Spc700Audio original = playing_audio();
  Spc700Audio loaded;
  loaded.load_state(original.save_state());
  // Several periods in a row, so that a small difference in a filter or in a clock count has time
  // to become audible in the samples.
  for (int period = 0; period < 3; ++period) {
    const std::vector<int16_t> expected = original.render_logic_tick(kLaterWrites);
    const std::vector<int16_t> actual = loaded.render_logic_tick(kLaterWrites);
    ASSERT_EQ(actual, expected) << "period " << period;
    // Two silent stems would agree whatever had been loaded.
    ASSERT_FALSE(all_zero(actual));
  }
  EXPECT_EQ(loaded.save_state(), original.save_state());
}

TEST(Spc700StateTest, SavingLeavesTheStemsUnchanged) {
  Spc700Audio saved = playing_audio();
  Spc700Audio untouched = playing_audio();
  // The results are thrown away; only a possible side effect of saving matters here.
  for (int i = 0; i < 3; ++i) saved.save_state();
  EXPECT_EQ(saved.render_logic_tick(kLaterWrites), untouched.render_logic_tick(kLaterWrites));
  EXPECT_EQ(saved.save_state(), untouched.save_state());
}

TEST(Spc700StateTest, FreshPairLayout) {
  const Bytes section = Spc700Audio().save_state();
  const std::span<const uint8_t> payload = state::unpack(section, state::kSpcSection, 0);
  // Makes sure that the fixed offsets used below, up to the core size that ends at 0x10000 + 56,
  // lie inside the payload.
  ASSERT_GT(payload.size(), 0x10000u + 60);
  // The shadow RAM comes first in the record, and a new stem has it filled with 0xFF.
  EXPECT_TRUE(std::all_of(payload.begin(), payload.begin() + 0x10000,
                          [](uint8_t byte) { return byte == 0xFF; }));
  // Latches, upload state, upload address, entry $0400, transfer, upload active, driver loaded,
  // uploaded bytes, then the filter's gain 256 and bass 8.
  const Bytes host(payload.begin() + 0x10000, payload.begin() + 0x10000 + 28);
  // Numbers are stored low byte first: the entry address $0400 is 00 04 and the gain 256 is 00 01
  // 00 00. A new stem is already waiting for an upload, so upload active is 1 while driver loaded
  // is 0.
  EXPECT_EQ(host, (Bytes{0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0, 1, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 1,    0,    0, 8, 0, 0, 0}));
  uint32_t core_size = 0;
  // The core size follows the 20 bytes of upload state and the 32 bytes of the filter, hence the
  // offset 52 after the shadow RAM.
  state::Reader(payload.subspan(0x10000 + 52, 4))(core_size);
  EXPECT_GT(core_size, 0x10000u);
  EXPECT_LE(core_size, static_cast<uint32_t>(spc_state_size));
  // Two records of 65536 + 20 + 32 + 4 + core + 40 bytes, two empty buffers, the input ports.
  EXPECT_EQ(payload.size(), 2 * (0x10000 + 96 + core_size) + 8 + 8);
}

TEST(Spc700StateTest, SaveBeforeAnyRenderLoads) {
  const Bytes fresh = Spc700Audio().save_state();
  Spc700Audio audio = playing_audio();
  // The section is loaded over a pair that is already playing, so anything the load failed to
  // replace would survive and show below.
  audio.load_state(fresh);
  EXPECT_FALSE(audio.driver_loaded());
  EXPECT_TRUE(audio.music_stem_buffer().empty());
  EXPECT_TRUE(audio.effect_stem_buffer().empty());
  EXPECT_EQ(audio.output_ports(), 0u);
  EXPECT_EQ(audio.save_state(), fresh);
  // It follows an upload as a new pair would.
  audio.render_logic_tick(testing::tone_upload());
  EXPECT_TRUE(audio.driver_loaded());
}

TEST(Spc700StateTest, SectionWithoutInputPortsLoads) {
  const Spc700Audio audio = playing_audio();
  Section section = Section::parse(audio.save_state());
  ASSERT_EQ(section.tail.size(), 8u);
  // Makes the section look like an older one, which ended with the effect buffer.
  section.tail.clear();
  Spc700Audio loaded;
  loaded.load_state(section.pack());
  // The new save contains the input ports again and must equal the original, so the load has to
  // recover them from the rest of the section. Zeros would not do: playing_audio() wrote 0x13 to
  // port 0 and 0x31 to port 1.
  EXPECT_EQ(loaded.save_state(), audio.save_state());
}

TEST(Spc700StateTest, SavedInputPortsAreRestored) {
  const Spc700Audio audio = playing_audio();
  Section section = Section::parse(audio.save_state());
  // The first four bytes belong to the music stem and the last four to the effect stem. All eight
  // differ, so a mix-up of stem or port would be seen.
  section.tail = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  Spc700Audio loaded;
  loaded.load_state(section.pack());
  EXPECT_EQ(Section::parse(loaded.save_state()).tail, section.tail);
  // The tone driver echoes its input ports: port 0 from the music stem, 1-3 from the effects.
  loaded.render_logic_tick({});
  // Port 0 is the music stem's first byte, 01; ports 1 to 3 are the effect stem's second to
  // fourth, 06, 07 and 08. The effect stem's 05 and the music stem's 02 to 04 do not appear.
  EXPECT_EQ(loaded.output_ports(), 0x08070601u);
}

// A damage done to a good section and the error the load must throw.
struct RefusalCase {
  const char* name;
  // Changes a section that is good in every other respect, so the error can come only from this
  // change.
  std::function<void(Section&)> damage;
  std::string message;
};

// GoogleTest calls this to print the parameter; without it a failure would show the raw bytes of
// the case.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

StemRecord& music(Section& section) {
  return section.stems[0];
}
StemRecord& effects(Section& section) {
  return section.stems[1];
}

// Given for upload states and flags that cannot occur, filter settings, counts and clocks out of
// range, and a core longer than spc_state_size. A core that is merely a byte short or long has
// messages of its own.
const std::string kHostState = "Invalid SPC host state";
// The two buffers must have the same length, and that length has to be zero or one full period of
// 3200 samples.
const std::string kBufferSize = "Invalid SPC stem buffer size";

class Spc700StateRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Loads a damaged section into playing stems: it must fail with `message` and leave them as
// they were, in their saved bytes and in what they play next.
void expect_refused(const Bytes& damaged, const std::string& message) {
  // The pair is already playing when the load fails, since a new pair would have little to lose
  // from a load that stopped halfway.
  Spc700Audio audio = playing_audio();
  const Bytes before = audio.save_state();
  try {
    audio.load_state(damaged);
    // Does not end the function, so the checks of the state below still run after a load that was
    // wrongly accepted.
    ADD_FAILURE() << "load accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), message);
  }
  EXPECT_EQ(audio.save_state(), before);
  // A second pair built by the same steps and never given the damaged section. Playing both on
  // also catches a change that the saved bytes do not show.
  Spc700Audio reference = playing_audio();
  EXPECT_EQ(audio.render_logic_tick(kLaterWrites), reference.render_logic_tick(kLaterWrites));
}

TEST_P(Spc700StateRefusalTest, RefusedAndNothingChanges) {
  // Each case starts from a newly made section, so no damage carries over into another.
  Section section = Section::parse(playing_audio().save_state());
  GetParam().damage(section);
  expect_refused(section.pack(), GetParam().message);
}

// Most cases sit just outside a limit. 257, 0 and 7 surround the filter's working gain of 256 and
// bass of 8. 51232 clocks are a period of 51200 plus the 32 clocks of one stereo frame. A playing
// stem has its driver loaded, so setting upload active alone makes a contradiction. Once a byte of
// the input ports is present, all eight are expected, so 3 and 7 are cut short and a ninth is left
// over.
INSTANTIATE_TEST_SUITE_P(
    Damage, Spc700StateRefusalTest,
    ::testing::Values(
        RefusalCase{"UploadStateFive", [](Section& s) { music(s).upload_state = 5; }, kHostState},
        RefusalCase{"UploadStateFf", [](Section& s) { effects(s).upload_state = 0xFF; },
                    kHostState},
        RefusalCase{"DriverLoadedWhileUploading",
                    [](Section& s) { effects(s).upload_active = true; }, kHostState},
        RefusalCase{"FilterGain257", [](Section& s) { music(s).filter[0] = 257; }, kHostState},
        RefusalCase{"FilterGainZero", [](Section& s) { effects(s).filter[0] = 0; }, kHostState},
        RefusalCase{"FilterBass7", [](Section& s) { music(s).filter[1] = 7; }, kHostState},
        RefusalCase{"CoreStateTooLong",
                    [](Section& s) { music(s).core.resize(spc_state_size + 1); }, kHostState},
        RefusalCase{"ExtraCount18", [](Section& s) { music(s).extra_count = 18; }, kHostState},
        RefusalCase{"ExtraCountOdd", [](Section& s) { effects(s).extra_count = 3; }, kHostState},
        RefusalCase{"ExtraCountNegative", [](Section& s) { music(s).extra_count = -2; },
                    kHostState},
        RefusalCase{"OutputClocks51232", [](Section& s) { music(s).output_clocks = 51232; },
                    kHostState},
        RefusalCase{"OutputClocksNegative", [](Section& s) { effects(s).output_clocks = -1; },
                    kHostState},
        RefusalCase{"CoreStateShort", [](Section& s) { music(s).core.pop_back(); },
                    "Truncated SPC core state"},
        RefusalCase{"CoreStateEmpty", [](Section& s) { effects(s).core.clear(); },
                    "Truncated SPC core state"},
        RefusalCase{"CoreStateLong", [](Section& s) { effects(s).core.push_back(0); },
                    "Trailing SPC core state"},
        RefusalCase{"BuffersOfDifferentSizes", [](Section& s) { s.effect_buffer.clear(); },
                    kBufferSize},
        RefusalCase{"BuffersOf1600",
                    [](Section& s) {
                      // Both buffers shrink alike, so it is the length that is refused and not a
                      // difference between them.
                      s.music_buffer.resize(1600);
                      s.effect_buffer.resize(1600);
                    },
                    kBufferSize},
        RefusalCase{"BuffersOf3202",
                    [](Section& s) {
                      // One stereo frame more than a full period of 3200 samples.
                      s.music_buffer.resize(3202);
                      s.effect_buffer.resize(3202);
                    },
                    kBufferSize},
        RefusalCase{"InputPortsFor3Bytes", [](Section& s) { s.tail.resize(3); },
                    "truncated save state"},
        RefusalCase{"InputPortsFor7Bytes", [](Section& s) { s.tail.resize(7); },
                    "truncated save state"},
        RefusalCase{"TrailingByte", [](Section& s) { s.tail.push_back(0); },
                    "save state has trailing fields"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Damage to the container or the field stream itself, made on the packed bytes.
struct RawRefusalCase {
  const char* name;
  // Gets the packed section and returns the bytes to load, so it can spoil the container, which a
  // change to a parsed Section cannot do.
  std::function<Bytes(const Bytes&)> damage;
  std::string message;
};

void PrintTo(const RawRefusalCase& c, std::ostream* out) {
  *out << c.name;
}

// Packs a payload again, edited in place (e.g. cut short), under a format tag and cartridge id.
Bytes repacked(const Bytes& good, const std::function<void(Bytes&)>& edit,
               uint32_t format = state::kSpcSection, uint32_t cartridge_id = 0) {
  const std::span<const uint8_t> payload = state::unpack(good, state::kSpcSection, 0);
  // A copy, because the unpacked payload is a read-only view.
  Bytes bytes(payload.begin(), payload.end());
  // An empty function means no edit; the cases that change only the format tag or the cartridge id
  // pass none.
  if (edit) edit(bytes);
  return state::pack(format, cartridge_id, bytes);
}

// Offset of the music record's driver-loaded flag: shadow RAM, latches, upload state, upload
// address, entry address, transfer flag, upload active.
constexpr size_t kDriverLoadedOffset = 0x10000 + 4 + 1 + 2 + 2 + 1 + 1;

class Spc700RawRefusalTest : public ::testing::TestWithParam<RawRefusalCase> {};

TEST_P(Spc700RawRefusalTest, RefusedAndNothingChanges) {
  // Each case damages a fresh save, and expect_refused() tries it on a playing pair of its own.
  expect_refused(GetParam().damage(playing_audio().save_state()), GetParam().message);
}

// The cases made with repacked() carry a checksum that fits, so they are refused for their tag,
// their id or their fields. Only the case that flips a bit after packing meets the checksum error.
INSTANTIATE_TEST_SUITE_P(
    Damage, Spc700RawRefusalTest,
    ::testing::Values(
        RawRefusalCase{"PayloadCutInTheShadowRam",
                       [](const Bytes& good) {
                         // Ends inside the first field, the 65536 bytes of the music stem's shadow
                         // RAM.
                         return repacked(good, [](Bytes& payload) { payload.resize(1000); });
                       },
                       "truncated save state"},
        RawRefusalCase{"PayloadCutInTheEffectBuffer",
                       [](const Bytes& good) {
                         // The last 8 bytes are the input ports, so taking away 20 also removes 12
                         // from the effect buffer, whose count still promises 3200 samples.
                         return repacked(
                             good, [](Bytes& payload) { payload.resize(payload.size() - 20); });
                       },
                       "truncated save state"},
        RawRefusalCase{"EmptyPayload",
                       [](const Bytes& good) {
                         return repacked(good, [](Bytes& payload) { payload.clear(); });
                       },
                       "truncated save state"},
        RawRefusalCase{"FlagByteTwo",
                       [](const Bytes& good) {
                         // A flag is stored as one byte and only 0 and 1 are accepted.
                         return repacked(good,
                                         [](Bytes& payload) { payload[kDriverLoadedOffset] = 2; });
                       },
                       "invalid save-state boolean"},
        RawRefusalCase{"OtherSection",
                       [](const Bytes& good) { return repacked(good, {}, state::kMsuSection); },
                       "save state belongs to another format or cartridge"},
        RawRefusalCase{
            "CartridgeId",
            [](const Bytes& good) { return repacked(good, {}, state::kSpcSection, 0x1234); },
            "save state belongs to another format or cartridge"},
        RawRefusalCase{"ChecksumDamaged",
                       [](const Bytes& good) {
                         Bytes bytes = good;
                         // Changed in the finished container and not packed again, so the stored
                         // checksum no longer fits.
                         bytes[100] ^= 1;
                         return bytes;
                       },
                       "save-state checksum mismatch"},
        // Larger than any payload a section may carry: refused before it is read.
        RawRefusalCase{"TooLarge", [](const Bytes&) { return Bytes(state::kMaxContainerSize + 1); },
                       "invalid save-state length"}),
    [](const ::testing::TestParamInfo<RawRefusalCase>& info) { return info.param.name; });

// Sections whose two stems disagree cannot come from one pair, but loading them must not
// break the rules that hold the pair together.
Bytes music_running_effects_waiting() {
  Section running = Section::parse(playing_audio().save_state());
  const Section waiting = Section::parse(Spc700Audio().save_state());
  // Only the effect stem's record is swapped. The input ports stay those of the running pair.
  running.stems[1] = waiting.stems[1];
  // Both buffers are emptied, which a load accepts, so sound found in them later must come from a
  // new render.
  running.music_buffer.clear();
  running.effect_buffer.clear();
  return running.pack();
}

TEST(Spc700StateTest, PortsStayZeroUntilBothStemsRunTheirDriver) {
  Spc700Audio audio;
  audio.load_state(music_running_effects_waiting());
  // The pair counts as loaded only when both stems are, and until then the ports and the snapshot
  // read as zero although the music stem has a running program.
  EXPECT_FALSE(audio.driver_loaded());
  EXPECT_EQ(audio.output_ports(), 0u);
  EXPECT_EQ(audio.state().pc, 0);
  EXPECT_EQ(audio.state().output_ports, (std::array<uint8_t, 4>{}));
  EXPECT_EQ(audio.uploaded_bytes(), 0u);  // the smaller of the two counts
  // The music stem plays on its own.
  audio.render_logic_tick({});
  // One period later the music stem has sound and the waiting effect stem is silent: neither holds
  // the other back.
  EXPECT_FALSE(all_zero(audio.music_stem_buffer()));
  EXPECT_TRUE(all_zero(audio.effect_stem_buffer()));
}

TEST(Spc700StateTest, PrimingStemsOfDifferentCadenceFails) {
  Spc700Audio audio;
  audio.load_state(music_running_effects_waiting());
  try {
    // No writes are passed, so the mismatch comes from the loaded stems alone, one running its
    // driver and the other still waiting for an upload.
    audio.prime_upload_sequence({});
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    // Compares the text; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(error.what(), "SPC music/effect upload cadence mismatch");
  }
}

}  // namespace
}  // namespace zorvane::audio
