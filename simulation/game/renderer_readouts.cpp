// What the renderers and the window read once per presented frame: plain records filled from
// ROM RAM and the host fields of the last tick. Nothing here changes the simulation or the
// console, and nothing fails: a peek without a value reads as 0, and the OV-only names are never
// read in the retail edition.
#include <algorithm>
#include <array>
#include <optional>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

// The retail HUD's shield frame and fill limit.
constexpr uint8_t kRetailShieldCapacity = 40;
constexpr uint8_t kRetailActiveShieldCapacity = 36;

constexpr uint16_t kPortraitBytes = 640;
constexpr uint8_t kFriendMeterLimit = 40;
constexpr uint8_t kSpeakingFromCount = 5;  // count B from which a message is being spoken

constexpr uint8_t kGameFlagsPlayerDying = 0x02;
constexpr uint8_t kGameFlagsPlayerDead = 0x40;

constexpr uint8_t kOvTallyRunning = 2;  // "CLB2" of the OV edition while the tally counts

constexpr uint32_t kPlanetPicture = 30;  // the chosen planet is drawn 30 x 30
constexpr uint8_t kPhaseFrameLimit = 31;
constexpr uint32_t kClosingDelay = 3;

constexpr uint32_t kGameOverFadeStart = 52;
constexpr uint32_t kGameOverFadeEnd = 82;
constexpr uint8_t kGameOverFullSubtract = 31;

constexpr uint16_t kFewDustPoints = 120;
constexpr uint16_t kAllDustPoints = 511;

// The limit is applied before narrowing, so a count of 256 gives 31 instead of wrapping to 0.
uint8_t clamp_frames(uint32_t frames) {
  return static_cast<uint8_t>(std::min<uint32_t>(frames, kPhaseFrameLimit));
}

}  // namespace

// Builds the meter record through two reader functions, so that meter_state and peek_meter_state
// share the same rules and differ only in how they fetch memory. The retail branch returns early
// with fixed capacities, before the OV addresses are touched.
template <typename Byte, typename Word>
MeterState GameSimulation::meters_from(Byte&& byte, Word&& word) const {
  MeterState meters;
  meters.shield = byte(m_damage_address);
  meters.boost = byte(m_boostanim_address);
  meters.meters_visible = word(m_meters_address) != 0;
  meters.boss_hp = byte(m_bosshp_address);
  meters.boss_max_hp = byte(m_bossmaxhp_address);
  if (!ov_rom) {
    meters.shield_up = byte(m_shieldup_address) != 0;
    meters.boost_meter = true;
    meters.shield_capacity = kRetailShieldCapacity;
    meters.active_shield_capacity = kRetailActiveShieldCapacity;
    return meters;
  }
  // The OV edition keeps player one's shield-up flag in the high byte of this word.
  const uint16_t activated = word(m_playertwoactivated_address);
  // calculate_meters sets bit 0x100 for the shield and keeps the low byte for player two. 0x0101
  // means shield up and player two active; 0x0100 means shield up alone.
  meters.shield_up = activated >= 0x100;
  meters.ov_hud = true;
  meters.boost_meter = byte(m_doboostmeter_address) != 0;
  meters.player_two_active = (activated & 0xFF) != 0;
  meters.player_two = byte(m_playertwo_address) != 0;
  meters.player_one_down = word(m_playeronedead_address) != 0;
  meters.player_two_shield = byte(m_damagetwo_address);
  meters.player_two_shield_up = byte(m_twoextrabytes_address) != 0;
  meters.shield_capacity = byte(m_playerb_hp_address);
  meters.active_shield_capacity = byte(m_playerb_hpact_address);
  return meters;
}

MeterState GameSimulation::meter_state() const {
  return meters_from([this](uint32_t address) { return map_vm.read_native_byte(address); },
                     [this](uint32_t address) { return map_vm.read_native_word(address); });
}

MeterState GameSimulation::peek_meter_state() const {
  return meters_from([this](uint32_t address) { return peek_byte(address); },
                     [this](uint32_t address) { return peek_word(address); });
}

CircleEffectState GameSimulation::circle_effect_state() const {
  return circle_effect;
}

WindowWipeState GameSimulation::window_wipe_state() const {
  WindowWipeState wipe;
  // Both flags must be set. The edges below are filled in either case, so callers have to check
  // active before using them.
  wipe.active = peek_byte(doingwipe_address) != 0 && peek_byte(doawipe_address) != 0;
  wipe.kind = window_wipe_kind;
  for (uint32_t i = 0; i < kWipeScanlines; ++i) {
    // One 16-bit word per scanline, read as signed: 0xFFFF becomes an edge of -1.
    wipe.left[i] = static_cast<int16_t>(peek_word(m_winbuf_address + 2 * i));
    wipe.right[i] = static_cast<int16_t>(peek_word(m_winbuf2_address + 2 * i));
  }
  return wipe;
}

// Picks one of two message channels and derives the box's state from its counters, speaker and
// pointers. The early returns hand back a default record, which means no box.
DialogueState GameSimulation::dialogue_state() const {
  DialogueState dialogue;
  if (!ov_rom && flow_state == GameFlowState::kStageResults) return dialogue;
  // During a level the box disappears as soon as either the dying or the dead flag is set.
  if (flow_state == GameFlowState::kLevel &&
      (peek_byte(gameflags_address) & (kGameFlagsPlayerDying | kGameFlagsPlayerDead)) != 0) {
    return dialogue;
  }

  // The second channel wins whenever one of its counters runs, even if the first is running too.
  const bool second =
      ov_rom && (peek_byte(msg_count12_address) != 0 || peek_byte(msg_count22_address) != 0);
  struct Channel {
    uint32_t count_a, count_b, speaker, message, portraits, messages;
  };
  // The addresses are chosen once as a set, so counters, speaker, portraits and text cannot come
  // from different channels.
  const Channel channel =
      second ? Channel{msg_count12_address,  msg_count22_address, whichfriend2_address,
                       friends_msg2_address, facedata2_address,   messages2_address}
             : Channel{msg_count1_address,  msg_count2_address, whichfriend_address,
                       friends_msg_address, facedata_address,   messages_address};
  dialogue.second_channel = second;

  const uint8_t a = peek_byte(channel.count_a);
  const uint8_t b = peek_byte(channel.count_b);
  dialogue.visible = a != 0 || b != 0;

  const uint16_t face = peek_word(m_faceptr_address);
  const auto base = static_cast<uint16_t>(channel.portraits);
  // The face pointer holds only the low 16 bits, so the table address is cut to match. A pointer
  // 1280 bytes past the base gives portrait 2, and one below the base gives 0 instead of wrapping.
  dialogue.portrait = face >= base ? static_cast<uint8_t>((face - base) / kPortraitBytes) : 0;

  const uint8_t speaker = peek_byte(channel.speaker);
  const uint8_t meter = peek_byte(friends_meter_address);
  if (b >= kSpeakingFromCount) {
    // If the bridge has no answer, a nonzero count A stands for speaking. Below count 5 both
    // speaking and the meter stay false.
    dialogue.speaking = map_vm.bridge().dialogue_speaking(second).value_or(a != 0);
    const uint8_t who = speaker & 0x7F;
    // Only speakers 1 to 3 on the first channel get a meter. Bit 7 of the speaker is masked off
    // for this test but raises the text below, so 0x82 counts as speaker 2.
    dialogue.meter_shown = dialogue.speaking && !second && who >= 1 && who <= 3 && meter != 0;
  }
  // Needs meter_shown, so it has to come after the block above.
  dialogue.text_raised = speaker == 5 || speaker >= 0x80 || dialogue.meter_shown;
  // The stored word lacks the bank, which is taken from the message table: table 0x0A8000 and word
  // 0x9123 give 0x0A9123.
  dialogue.message = (channel.messages & 0xFF0000U) | peek_word(channel.message);
  // Bit 7 is dropped before the limit: 0xB0 becomes 48 and then 40. The test for showing the meter
  // uses the whole byte, so 0x80 shows it at level 0.
  dialogue.meter_level = std::min<uint8_t>(meter & 0x7F, kFriendMeterLimit);
  return dialogue;
}

// The figures are filled on every screen, but tally_running and bonus_credit are worked out only
// while the results screen is active and are false otherwise.
StageResultsState GameSimulation::stage_results_state() const {
  StageResultsState results;
  results.active = flow_state == GameFlowState::kStageResults;
  results.percent = results_percent;
  results.counter = results_counter;
  results.score = results_score;
  results.total = static_cast<uint16_t>(results_total + results_counter);
  results.wingman_status = {peek_byte(dorvo_address), peek_byte(rillan_address),
                            peek_byte(tubbet_address)};
  if (!results.active) return results;

  const std::optional<uint8_t> tally = map_vm.bridge().peek_ram8(clb2_address);
  // A missing value counts as running, the same as 0. The value 2 counts as running in the OV
  // edition only.
  results.tally_running = !tally || *tally == 0 || (ov_rom && *tally == kOvTallyRunning);
  if (!ov_rom) {
    // Cartridges without "CLB1" simply never show the bonus credit.
    const std::optional<uint32_t> bonus = symbols->first("CLB1", assets::SymbolSpace::kRam);
    // An empty optional never equals 1, so an unreadable byte gives no credit.
    results.bonus_credit = bonus && map_vm.bridge().peek_ram8(*bonus) == uint8_t{1};
  }
  return results;
}

BriefingState GameSimulation::briefing_state() const {
  BriefingState briefing;
  // The text fields are copied even when this is false, so they mean something only together with
  // active.
  briefing.active = flow_state == GameFlowState::kPlanetMap && briefing_active;
  briefing.shown_1 = briefing_shown_1;
  briefing.shown_2 = briefing_shown_2;
  briefing.text_1 = briefing_text_1;
  briefing.text_2 = briefing_text_2;
  return briefing;
}

PlanetPresentationState GameSimulation::planet_presentation_state() const {
  PlanetPresentationState planet;
  if (flow_state != GameFlowState::kPlanetMap) return planet;
  const uint32_t k = phase_frame_count;
  const FrontendPhase p = frontend_phase;

  const uint8_t current = peek_byte(currentplanet_address);
  // A planet number outside the table leaves the box at zeros and avoids a read past the entries.
  if (current < planet_count) {
    // Entries are four bytes long, with x in byte 2 and y in byte 3.
    const uint32_t entry = planetpos_address + 4 * uint32_t{current};
    const auto x = static_cast<int16_t>(rom->read8(entry + 2));
    const auto y = static_cast<int16_t>(rom->read8(entry + 3));
    constexpr auto kFar = static_cast<int16_t>(kPlanetPicture);
    // The edges are inclusive and start one pixel in: x = 10 gives left 11 and right 40, which is
    // 30 pixels.
    planet.planet_box = {static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1),
                         static_cast<int16_t>(x + kFar), static_cast<int16_t>(y + kFar)};
  }
  planet.capture_planet = p == FrontendPhase::kPlanetDrawnAlone;
  // Filled in every planet-map phase, so it has meaning only while capture_planet is set.
  planet.capture_frames = clamp_frames(k);
  planet.zoomed = p == FrontendPhase::kPlanetZooming || p == FrontendPhase::kBriefingText ||
                  p == FrontendPhase::kBriefingLeaving;
  planet.fade_level = briefing_fade_level;
  planet.closing = p == FrontendPhase::kBriefingLeaving && k >= kClosingDelay;
  // The test keeps the unsigned subtraction from wrapping in the first three frames. Frame 3 gives
  // 0, frame 10 gives 7, and frame 34 onward gives 31. Unlike closing, this does not check the
  // phase.
  planet.closing_frames = k >= kClosingDelay ? clamp_frames(k - kClosingDelay) : 0;
  return planet;
}

PaletteWords GameSimulation::palette_words() const {
  PaletteWords words{};
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = peek_word(gamepalbuff_address + 2 * i);
  return words;
}

int GameSimulation::model_scale_multiplier() const {
  if (!ov_rom) return 1;
  // Tested first, so the factor is 4 when both modes are on.
  if (peek_byte(m_biggerheadmode_address) != 0) return 4;
  return peek_byte(m_bigheadmode_address) != 0 ? 2 : 1;
}

std::optional<uint16_t> GameSimulation::model_colour_table_override() const {
  if (!ov_rom) return std::nullopt;
  const std::optional<uint8_t> mode = map_vm.bridge().peek_ram8(m_nanmode_address);
  const std::array<uint32_t, 5> tables = {nan_c_address, firebody_c_address, bluelavabody_c_address,
                                          stealth_c_address, daskeltex_c_address};
  // Only modes 1 to 5 select a table, as index mode - 1. The missing value is tested first because
  // the later tests read it.
  if (!mode || *mode == 0 || *mode > tables.size()) return std::nullopt;
  // Only the low 16 bits of the table address are returned, without the bank.
  return static_cast<uint16_t>(tables[*mode - 1U]);
}

uint16_t GameSimulation::dust_point_count() const {
  return ov_rom && peek_word(m_moredots_address) != 0 ? kAllDustPoints : kFewDustPoints;
}

// Holds 31 for frames 0-51, then falls by one a frame: 30 at frame 52, 1 at frame 81 and 0 from
// frame 82. The leaving phase returns 0 at once, whatever the frame count.
uint8_t GameSimulation::game_over_background_subtract() const {
  if (flow_state != GameFlowState::kGameOver || frontend_phase == FrontendPhase::kGameOverLeaving) {
    return 0;
  }
  const uint32_t k = phase_frame_count;
  if (k < kGameOverFadeStart) return kGameOverFullSubtract;
  return k < kGameOverFadeEnd ? static_cast<uint8_t>(kGameOverFadeEnd - k) : 0;
}

}  // namespace zorvane::simulation
