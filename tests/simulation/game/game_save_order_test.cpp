// The byte order of the simulation's own save fields: golden blocks built by hand, row by row
// from the format's tables, against what the field lists write and read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "simulation/game/game_save_fields.h"
#include "state/stream.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using G = GameSimulation;

// Sizes and row counts are literals, not computed from the field lists, so adding, dropping or
// widening a field fails a test until the number here changes too. 303 is the size with both
// handle lists empty and both optionals absent: each list still costs its 4-byte count and each
// optional its 1-byte flag.
constexpr size_t kEmptyHostBlockBytes = 303;
constexpr size_t kHostRows = 171;
// The sum is 5 + 6 + 5 + 3 + 4 + 9 + 6 + 1: five single bytes, the environment, five single bytes,
// the extra effects, global_enhancements, nine single bytes, three 16-bit stereo fields and
// motion_blur.
constexpr size_t kTrailingBlockBytes = 39;
constexpr size_t kTrailingRows = 26;
constexpr int kPatterns = 8;  // bools take bit `pattern` of their row number: 8 runs tell all apart

// Low byte first: 0x2600 at width 2 appends 00 26. Width may be at most 8, since a larger one
// would shift a 64-bit value by 64 or more. The golden side uses this instead of state::Writer, so
// the writer is not checked against itself.
void append_le(std::vector<uint8_t>& bytes, uint64_t value, size_t width) {
  for (size_t k = 0; k < width; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// A block written by hand: one row per line of the format's table, each with its bytes and the
// assignment that gives the simulation that value. Values differ from row to row (and bools from
// pattern to pattern), so a field written in another row's place shows.
class Golden {
 public:
  // The pattern is used as a shift count and as an offset to the generated values; the tests pass
  // 0 to 7.
  explicit Golden(int pattern) : pattern_(pattern) {}

  // The member pointer is a template argument, so the lambda needs no capture. Its `auto&` return
  // type matters: a plain `auto` would hand back a copy and the setter could not reach the field.
  template <auto Member>
  Golden& field(size_t width) {
    return at(
        width, [](G & g) -> auto& { return g.*Member; });
  }

  // For a member inside a nested struct, such as circle_effect's radius; each inner member gets a
  // row of its own.
  template <auto Outer, auto Inner>
  Golden& field(size_t width) {
    return at(
        width, [](G & g) -> auto& { return (g.*Outer).*Inner; });
  }

  // A field reached through `place`, which returns a reference to it.
  template <typename Place>
  Golden& at(size_t width, Place place) {
    using T = std::remove_reference_t<decltype(place(std::declval<G&>()))>;
    // Has to come before row(), because next_value derives the row number from the rows added so
    // far. Bools are told apart by type: casting a generated byte such as 0x0E to bool gives true,
    // which would no longer match the recorded byte.
    const uint64_t value = next_value(width, std::is_same_v<T, bool>);
    std::vector<uint8_t> encoded;
    append_le(encoded, value, width);
    // `place` and `value` are captured by copy because the setter runs later, in apply(), when
    // this call is long over.
    return row(encoded, [place, value](G& g) { place(g) = static_cast<T>(value); });
  }

  // Records one row by hand. Nothing here checks that `encoded` and `set` describe the same value,
  // so callers with special layouts must keep the two in step. The end offset is taken after the
  // insertion, so it already includes this row's bytes.
  Golden& row(const std::vector<uint8_t>& encoded, std::function<void(G&)> set) {
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    ends.push_back(bytes.size());
    setters.push_back(std::move(set));
    return *this;
  }

  // Assigns the fields directly, without running the simulation, so no game logic can alter a
  // value between setting and saving.
  void apply(G& game) const {
    for (const auto& set : setters) set(game);
  }

  // The 1-based table row that holds byte `offset`.
  size_t row_of(size_t offset) const {
    // Finds the first row that ends beyond the offset. In the host block the ends start 2, 3, so
    // offsets 0 and 1 are in row 1 and offset 2 is in row 2. An offset equal to the block size
    // gives one more than the last row.
    return static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin()) +
           1;
  }

  // What a save should contain. `ends` and `setters` below grow by one entry per row, in step with
  // these bytes.
  std::vector<uint8_t> bytes;
  std::vector<size_t> ends;  // offset just past each row
  std::vector<std::function<void(G&)>> setters;

 private:
  uint64_t next_value(size_t width, bool boolean) const {
    const size_t number = ends.size() + 1;
    // Row 2 (binary 10) is false in pattern 0 and true in pattern 1; row 3 is true in both. Row
    // numbers up to 171 fit in eight bits, so two different bool rows disagree in at least one of
    // the eight patterns.
    if (boolean) return (number >> pattern_) & 1;
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) {
      // Row 1 at width 2 gives 07 42 in pattern 0 and 14 4F in pattern 1. As 7 is odd, the low
      // bytes of different rows do not repeat within 256 rows. Each byte is widened to 64 bits
      // before the shift, which for an 8-byte field goes up to 56.
      value |=
          uint64_t{static_cast<uint8_t>(number * 7 + k * 59 + static_cast<size_t>(pattern_) * 13)}
          << (8 * k);
    }
    return value;
  }

  int pattern_;
};

using R = Wdc65816Registers;
using C = CircleEffectState;
using Window = ColourWindow;

// Seven rows, twelve bytes, for whichever register set `set` points to: five 16-bit registers,
// then the two 8-bit ones.
void registers_rows(Golden& golden, Wdc65816Registers G::*set) {
  // Builds an accessor for one register of the chosen set. Both pointers are copied into the
  // returned lambda, because Golden stores it past the end of this function.
  const auto part = [set](auto member) {
    return [ set, member ](G & g) -> auto& {
      return (g.*set).*member;
    };
  };
  golden.at(2, part(&R::a)).at(2, part(&R::x)).at(2, part(&R::y)).at(2, part(&R::d));
  golden.at(2, part(&R::sp)).at(1, part(&R::db)).at(1, part(&R::p));
}

// Table 1, the host block, with two tracked handles, one queued nuke and both optionals present.
Golden host_block(int pattern) {
  Golden g(pattern);
  // The order of these calls is the order in the save, and the number in brackets is the field's
  // width there. Moving a line changes the expected format and the generated values of the rows
  // after it.
  g.field<&G::player_handle>(2)
      .field<&G::planet_map2_active>(1)
      .field<&G::continue_spin_x>(1)
      .field<&G::continue_spin_y>(1)
      .field<&G::continue_spin_z>(1)
      .field<&G::continue_angle_x>(1)
      .field<&G::continue_angle_y>(1)
      .field<&G::continue_angle_z>(1)
      .field<&G::continue_distance>(2);
  // Fixed doubles with exact binary forms and opposite signs. -1.25 has the bits
  // 0xBFF4000000000000, so its eight bytes end in F4 BF; bit_cast keeps the representation where a
  // numeric cast would round.
  const double drift = pattern % 2 == 0 ? -1.25 : 0.75;
  std::vector<uint8_t> drift_bytes;
  append_le(drift_bytes, std::bit_cast<uint64_t>(drift), 8);
  g.row(drift_bytes, [drift](G& game) { game.pace_drift = drift; });
  // A list is saved as a 32-bit count followed by 16-bit handles. In pattern 3 the second handle
  // is 0x0103, stored as 03 01.
  g.row({2, 0, 0, 0, 0x11, 0x00, static_cast<uint8_t>(pattern), 0x01}, [pattern](G& game) {
    game.tracked_handles = {0x11, static_cast<uint16_t>(0x100 | pattern)};
  });
  // Same layout as the list before it, with a count of one and the handle 0x001F.
  g.row({1, 0, 0, 0, 0x1F, 0x00}, [](G& game) { game.pending_nuke_handles = {0x1F}; });
  registers_rows(g, &G::ov_menu_task_registers);
  registers_rows(g, &G::results_task_registers);
  registers_rows(g, &G::ending_task_registers);
  g.field<&G::flow_frame_count>(4)
      .field<&G::phase_frame_count>(4)
      .field<&G::intro_black_frames>(1)
      .field<&G::video_phases_presented>(1)
      .field<&G::video_phases_last_tick>(1)
      .field<&G::present_phase_counter>(1)
      .field<&G::logic_tick_count>(4);
  std::vector<uint8_t> rotation_bytes;
  std::array<int32_t, 6> rotation{};
  for (size_t i = 0; i < rotation.size(); ++i) {
    // The top bit is set in all six entries, so they are negative and a lost sign would show. In
    // pattern 0 entry 1 is 0x81010102, stored as 02 01 01 81.
    rotation[i] =
        static_cast<int32_t>(0x80000001U + i * 0x01010101U + static_cast<uint32_t>(pattern));
    append_le(rotation_bytes, static_cast<uint32_t>(rotation[i]), 4);
  }
  // The whole array counts as one row, so a difference in any of its 24 bytes is reported as row
  // 41.
  g.row(rotation_bytes, [rotation](G& game) { game.planet_rotation = rotation; });
  g.field<&G::route_blink_counter>(1)
      .field<&G::pending_level_map>(4)
      .field<&G::route_stage>(2)
      .field<&G::scene_serial>(8)
      .field<&G::flow_state>(4)
      .field<&G::frontend_phase>(4)
      .field<&G::timing_mode>(4)
      .field<&G::display_mode>(4)
      .field<&G::presentation_fps>(2)
      .field<&G::pregame_row>(1)
      .field<&G::pregame_page>(4)
      .field<&G::experience>(4)
      .field<&G::god_mode>(1)
      .field<&G::show_fps>(1)
      .field<&G::anti_aliasing>(1)
      .field<&G::render_option_flag>(1)
      .field<&G::separated_models>(1)
      .field<&G::rtx_lighting>(1)
      .field<&G::two_d_filter>(1)
      .field<&G::model_effect>(1)
      .field<&G::model_effect_intensity>(1)
      .field<&G::world_effect>(1)
      .field<&G::bloom>(1)
      .field<&G::bloom_2d>(1)
      .field<&G::model_smoothing>(1)
      .field<&G::language>(1)
      .field<&G::software_shadows>(1)
      .field<&G::ray_tracing>(1)
      .field<&G::infinite_bombs>(1)
      .field<&G::infinite_boost>(1)
      .field<&G::default_laser>(1)
      .field<&G::selected_level>(1)
      .field<&G::apply_default_laser>(1)
      .field<&G::chromatic_aberration>(1)
      .field<&G::hdr_effect>(1)
      .field<&G::world_effect_intensity>(1)
      .field<&G::runtime_options_running>(1)
      .field<&G::menu_toggle_request>(1)
      .field<&G::restart_requested>(1)
      .field<&G::vsync>(1)
      .field<&G::renderer_mode>(1)
      .field<&G::msu1_enabled>(1)
      .field<&G::msu1_available>(1)
      .field<&G::rumble>(1)
      .field<&G::music_volume>(1)
      .field<&G::sfx_volume>(1)
      .field<&G::on_screen_controls>(1)
      .field<&G::swap_face_buttons>(1)
      .field<&G::menu_left_right_held>(1)
      .field<&G::menu_button_latch>(2)
      .field<&G::crosshair_colour>(4)
      .field<&G::render_scale>(1)
      .field<&G::ship_arrived>(1)
      .field<&G::confirm_before_selection>(1)
      .field<&G::destination_planet>(1)
      .field<&G::results_percent>(1)
      .field<&G::results_counter>(1)
      .field<&G::results_score>(2)
      .field<&G::results_total>(2)
      .field<&G::briefing_text_1>(4)
      .field<&G::briefing_text_2>(4)
      .field<&G::briefing_shown_1>(1)
      .field<&G::briefing_length_1>(1)
      .field<&G::briefing_shown_2>(1)
      .field<&G::briefing_length_2>(1)
      .field<&G::briefing_delay>(1)
      .field<&G::briefing_type_step>(1)
      .field<&G::briefing_done_ticks>(2)
      .field<&G::briefing_exit_countdown>(2)
      .field<&G::planet_zoom_countdown>(1)
      .field<&G::briefing_fade_level>(1)
      .field<&G::briefing_variant>(1)
      .field<&G::briefing_active>(1)
      .field<&G::route_active>(1)
      .field<&G::route_lines_drawn>(1)
      .field<&G::circle_effect, &C::active>(1)
      .field<&G::circle_effect, &C::x>(2)
      .field<&G::circle_effect, &C::y>(2)
      .field<&G::circle_effect, &C::radius>(2)
      .field<&G::circle_effect, &C::red>(1)
      .field<&G::circle_effect, &C::green>(1)
      .field<&G::circle_effect, &C::blue>(1)
      .field<&G::circle_effect, &C::affect_mask>(1)
      .field<&G::colour_window, &Window::valid>(1)
      .field<&G::colour_window, &Window::subtract>(1)
      .field<&G::colour_window, &Window::half>(1)
      .field<&G::colour_window, &Window::layers>(1)
      .field<&G::colour_window, &Window::red>(1)
      .field<&G::colour_window, &Window::green>(1)
      .field<&G::colour_window, &Window::blue>(1)
      .field<&G::window_wipe_kind>(1);
  // Twelve rows, grouped by input: held, pressed and released of one entry come before those of
  // the next. `i` is captured by copy, since the setters run after the loop has ended.
  for (size_t i = 0; i < 4; ++i) {
    g.at(
         2, [i](G & game) -> auto& { return game.secondary_inputs[i].held; })
        .at(
            2, [i](G & game) -> auto& { return game.secondary_inputs[i].pressed; })
        .at(
            2, [i](G & game) -> auto& { return game.secondary_inputs[i].released; });
  }
  g.field<&G::mouse_dx>(2)
      .field<&G::mouse_dy>(2)
      .field<&G::pointer_buttons>(1)
      .field<&G::scope_x>(1)
      .field<&G::scope_y>(1)
      .field<&G::keypad_buttons>(2)
      .field<&G::music_handshake_timer>(1)
      .field<&G::music_resend_timer>(1)
      .field<&G::music_resend_reload>(1)
      .field<&G::music_resend_pending>(1)
      .field<&G::music_stopped_for_death>(1);
  const auto track = static_cast<uint16_t>(0x2600 + pattern);
  // A present optional is a flag byte of 1 and then its value: in pattern 2 the track 0x2602
  // becomes 01 02 26. When absent, just the flag remains, which is why this row is two bytes
  // longer than in the empty block.
  g.row({1, static_cast<uint8_t>(track), static_cast<uint8_t>(track >> 8)},
        [track](G& game) { game.deferred_msu_track = track; });
  g.field<&G::deferred_msu_delay>(2).field<&G::deferred_msu_repeat>(1);
  const auto boss_music = static_cast<uint8_t>(0x40 + pattern);
  // One flag byte and one value byte, so a present value adds a single byte to the empty block.
  g.row({1, boss_music}, [boss_music](G& game) { game.remembered_boss_music = boss_music; });
  g.field<&G::boss_music_message>(1)
      .field<&G::apu_upload_generation>(8)
      .field<&G::results_task_running>(1)
      .field<&G::results_task_done>(1)
      .field<&G::final_stage_cleared>(1)
      .field<&G::direct_stage_launch>(1)
      .field<&G::level_exit_code>(1)
      .field<&G::special_exit_frames>(1)
      .field<&G::end_sequence_running>(1)
      .field<&G::ending_task_active>(1)
      .field<&G::ending_reached>(1)
      .field<&G::paused>(1);
  return g;
}

// Table 2, the trailing block.
Golden trailing_block(int pattern) {
  Golden g(pattern);
  g.field<&G::infinite_lives>(1)
      .field<&G::god_mode_setting>(1)
      .field<&G::manipulation_effect>(1)
      .field<&G::manipulation_intensity>(1)
      .field<&G::material_effect>(1);
  std::array<uint8_t, 6> environment{};
  for (size_t i = 0; i < environment.size(); ++i) {
    // Neighbouring entries differ by one, so two swapped entries show up.
    environment[i] = static_cast<uint8_t>(0xE0 + i + static_cast<size_t>(pattern));
  }
  g.row(std::vector<uint8_t>(environment.begin(), environment.end()),
        [environment](G& game) { game.environment = environment; });
  g.field<&G::planet_select_cheat>(1)
      .field<&G::planet_cheat_active>(1)
      .field<&G::aa_type>(1)
      .field<&G::integer_scaling>(1)
      .field<&G::rt_quality>(1);
  // Three entries without a count in front, since the array's length is fixed. The first changes
  // with the pattern.
  const std::array<uint8_t, 3> extra = {static_cast<uint8_t>(0xA0 + pattern), 0xA5, 0xAA};
  g.row({extra[0], extra[1], extra[2]}, [extra](G& game) { game.extra_effects = extra; });
  g.field<&G::global_enhancements>(4)
      .field<&G::scene_enhancements>(1)
      .field<&G::depth_enhancements>(1)
      .field<&G::particle_enhancements>(1)
      .field<&G::phosphor_persistence>(1)
      .field<&G::adaptive_exposure>(1)
      .field<&G::water_caustics>(1)
      .field<&G::shadow_softness>(1)
      .field<&G::camera_response>(1)
      .field<&G::volumetric_fog>(1)
      .field<&G::stereo_separation>(2)
      .field<&G::stereo_convergence>(2)
      .field<&G::stereo_reticle_depth>(2)
      .field<&G::motion_blur>(1);
  return g;
}

// transfer_host_state serves both directions: given a Writer it takes the simulation as const and
// saves it, given a Reader it fills one in.
std::vector<uint8_t> written_host_block(const G& game) {
  state::Writer writer;
  transfer_host_state(writer, game);
  return writer.take_bytes();
}

// Unlike the host block, this one has separate write and read functions, so their orders can drift
// apart; the round trip below covers both.
std::vector<uint8_t> written_trailing_block(const G& game) {
  state::Writer writer;
  write_trailing_settings(writer, game);
  return writer.take_bytes();
}

// Where the written block first leaves the golden one, by table row.
void expect_golden(const Golden& golden, const std::vector<uint8_t>& written) {
  // Passing both end iterators makes the comparison stop at the shorter block instead of running
  // past it.
  const auto differ =
      std::mismatch(golden.bytes.begin(), golden.bytes.end(), written.begin(), written.end());
  // Both sides must be used up: a block that matches and then ends early, or carries extra bytes,
  // is still a failure.
  if (differ.first == golden.bytes.end() && differ.second == written.end()) return;
  const auto offset = static_cast<size_t>(differ.first - golden.bytes.begin());
  // Not fatal, so the remaining patterns still run and report. If the written block is merely too
  // long, the row named is one past the table, 172 for the host block.
  ADD_FAILURE() << "written block leaves the table at byte " << offset << ", row "
                << golden.row_of(offset) << " (" << golden.bytes.size() << " golden bytes, "
                << written.size() << " written)";
}

// Two independent simulations: values are set and saved in `writing` and loaded into `reading`, so
// a field the reader skips cannot look right just because it was set in the same object.
// GoogleTest builds a new pair for each test.
struct SaveOrderTest : ::testing::Test {
  GameRig writing{testing::GameCartridge::retail()};
  GameRig reading{testing::GameCartridge::retail()};
};

TEST_F(SaveOrderTest, EmptyHostBlockIs303BytesAndTheTrailingBlock39) {
  G& game = writing.game;
  // The list lengths and the optionals are the parts that change the host block's size, so all
  // four are emptied before it is measured.
  game.tracked_handles.clear();
  game.pending_nuke_handles.clear();
  game.deferred_msu_track.reset();
  game.remembered_boss_music.reset();
  EXPECT_EQ(written_host_block(game).size(), kEmptyHostBlockBytes);
  EXPECT_EQ(written_trailing_block(game).size(), kTrailingBlockBytes);
}

TEST_F(SaveOrderTest, HostBlockFollowsItsTableRowByRowBothWays) {
  for (int pattern = 0; pattern < kPatterns; ++pattern) {
    SCOPED_TRACE(::testing::Message() << "pattern " << pattern);
    const Golden golden = host_block(pattern);
    // Fatal checks on the table itself come first: with a row missing here, the comparisons after
    // it would blame the wrong code.
    ASSERT_EQ(golden.ends.size(), kHostRows);
    // Two handles, one nuke, a present track and boss music beyond the empty block.
    ASSERT_EQ(golden.bytes.size(), kEmptyHostBlockBytes + 4 + 2 + 2 + 1);
    golden.apply(writing.game);
    expect_golden(golden, written_host_block(writing.game));

    // Loads the hand-written bytes, not the ones just saved, so a mistake made alike in writing
    // and reading cannot cancel itself out.
    state::Reader reader(golden.bytes);
    transfer_host_state(reader, reading.game);
    // The host block must be consumed to its last byte, as anything stored after it would
    // otherwise be read from the wrong offset.
    EXPECT_EQ(reader.remaining(), 0U);
    // What was loaded is checked by saving it again, which is meaningful because the write order
    // was compared with the same table just before.
    expect_golden(golden, written_host_block(reading.game));
  }
}

TEST_F(SaveOrderTest, TrailingBlockFollowsItsTableRowByRowBothWays) {
  for (int pattern = 0; pattern < kPatterns; ++pattern) {
    SCOPED_TRACE(::testing::Message() << "pattern " << pattern);
    const Golden golden = trailing_block(pattern);
    ASSERT_EQ(golden.ends.size(), kTrailingRows);
    ASSERT_EQ(golden.bytes.size(), kTrailingBlockBytes);
    golden.apply(writing.game);
    expect_golden(golden, written_trailing_block(writing.game));

    state::Reader reader(golden.bytes);
    // kCount means that no unit was missing, so all 39 bytes were taken in.
    EXPECT_EQ(read_trailing_settings(reader, reading.game), TrailingUnit::kCount);
    expect_golden(golden, written_trailing_block(reading.game));
  }
}

TEST_F(SaveOrderTest, NegativeZeroDriftAndATrackOfZeroComeBackAsTheyWere) {
  // Two values that are easily lost: negative zero compares equal to zero, and a track of 0 is
  // present although it looks empty. `reading` starts with a different drift and a boss music
  // value, so fields left untouched by the load would fail.
  writing.game.pace_drift = -0.0;
  writing.game.deferred_msu_track = 0;
  writing.game.remembered_boss_music.reset();
  reading.game.pace_drift = 1.0;
  reading.game.remembered_boss_music = 7;
  const std::vector<uint8_t> block = written_host_block(writing.game);
  state::Reader reader(block);
  transfer_host_state(reader, reading.game);
  EXPECT_EQ(reading.game.pace_drift, 0.0);
  // The equality above holds for both zeros; the sign bit is what tells them apart.
  EXPECT_TRUE(std::signbit(reading.game.pace_drift));
  EXPECT_EQ(reading.game.deferred_msu_track, std::optional<uint16_t>(0));
  // Loading an absent value has to clear the 7 set earlier, not leave it in place.
  EXPECT_EQ(reading.game.remembered_boss_music, std::nullopt);
}

TEST_F(SaveOrderTest, ABooleanByteOtherThan0Or1IsRefused) {
  std::vector<uint8_t> block = written_host_block(writing.game);
  // Any value but 0 and 1 would do; 2 is the smallest. It sits early in the block, so the load
  // stops close to its start.
  block[2] = 2;  // planet_map2_active, after the 16-bit player handle
  state::Reader reader(block);
  EXPECT_THAT([&] { transfer_host_state(reader, reading.game); },
              ThrowsMessage<std::runtime_error>(StrEq("invalid save-state boolean")));
}

// One cut of the trailing block: how many bytes the reader is given and which unit it should
// report as the first it did not find.
struct TrailingReadCase {
  size_t bytes;  // of the complete block
  TrailingUnit first_missing;
};

TEST_F(SaveOrderTest, TrailingUnitsAreReadWholeWhileInputRemains) {
  const std::vector<uint8_t> block = written_trailing_block(writing.game);
  // Each length ends exactly between two units, so reading stops there without an error. For
  // example, 14 bytes cover everything up to aa_type, leaving integer_scaling as the first missing
  // unit. Separation and convergence form one unit, bytes 32 to 35, while the reticle depth is
  // separate.
  const TrailingReadCase cases[] = {
      {.bytes = 0, .first_missing = TrailingUnit::kInfiniteLives},
      {.bytes = 2, .first_missing = TrailingUnit::kManipulation},
      {.bytes = 4, .first_missing = TrailingUnit::kMaterial},
      {.bytes = 14, .first_missing = TrailingUnit::kIntegerScaling},
      {.bytes = 19, .first_missing = TrailingUnit::kGlobalEnhancements},
      {.bytes = 32, .first_missing = TrailingUnit::kStereoRig},
      {.bytes = 36, .first_missing = TrailingUnit::kStereoReticleDepth},
      {.bytes = 38, .first_missing = TrailingUnit::kMotionBlur},
      {.bytes = 39, .first_missing = TrailingUnit::kCount},
  };
  for (const TrailingReadCase& c : cases) {
    state::Reader reader(std::span<const uint8_t>(block).first(c.bytes));
    EXPECT_EQ(read_trailing_settings(reader, reading.game), c.first_missing) << c.bytes;
  }
  // These lengths stop inside a unit: 3 splits the manipulation pair, 6 and 10 the environment, 17
  // the extra effects, 20 global_enhancements, 33 the stereo rig and 37 the reticle depth. A
  // partial unit is an error, unlike one that is absent altogether.
  for (const size_t cut : {3, 6, 10, 17, 20, 33, 37}) {
    state::Reader reader(std::span<const uint8_t>(block).first(cut));
    EXPECT_THAT([&] { read_trailing_settings(reader, reading.game); },
                ThrowsMessage<std::runtime_error>(StrEq("truncated save state")))
        << cut << " bytes end inside a unit";
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
