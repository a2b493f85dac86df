// The native pre-game menu's tick: the buttons that count, the cursor, the page changes and the
// dispatch to the row rules; and the operations that open and close it, the level select and the
// language. Drawing is the driver's.
#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/pregame_menu_keys.h"
#include "simulation/game/pregame_menu_order.h"
#include "simulation/game/pregame_menu_rules.h"

namespace zorvane::simulation {
namespace {

using pregame_menu::RowOutcome;

// B, Select, Start and A count once per press while held.
constexpr uint16_t kLatchedButtons =
    input::kButtonB | input::kButtonSelect | input::kButtonStart | input::kButtonA;
// Back from the driver's screens: B, Start and A must be released first.
constexpr uint16_t kReturnLatch = input::kButtonB | input::kButtonStart | input::kButtonA;
constexpr uint16_t kLeftRight = input::kButtonLeft | input::kButtonRight;
constexpr uint8_t kStartSound = 0x10;
constexpr uint32_t kSoundServices = 3;
// The clocks of one tick, shared out between the sound services: with three of them the offsets
// are 0, 17066 and 34133.
constexpr uint32_t kAudioClocksPerTick = 51'200;
constexpr unsigned kLastLevelTens = 3;
constexpr unsigned kOvLastLevelTens = 7;

// The option pages reached from the main page: its row, the page, and back again.
struct SubPage {
  MenuRow main_row;
  PregamePage page;
};
constexpr SubPage kSubPages[] = {{MenuRow::kTwoDOptions, PregamePage::kTwoDOptions},
                                 {MenuRow::kThreeDOptions, PregamePage::kThreeDOptions},
                                 {MenuRow::kGlobalEnhancements, PregamePage::kGlobalEnhancements}};

// Reads the latch and the hold left by the tick before, then replaces both, so it must run once
// per menu tick. A latched button is dropped while it stays held, even if it is reported as
// pressed again, and its latch bit goes in the first tick without it.
MenuKeys take_menu_keys(GameSimulation& game, const input::TickInput& input) {
  auto buttons = static_cast<uint16_t>(input.pressed & ~(game.menu_button_latch & input.held));
  // Updated after the buttons are worked out; the other way round a first press would mask itself.
  game.menu_button_latch = static_cast<uint16_t>((input.pressed & input.held & kLatchedButtons) |
                                                 (game.menu_button_latch & input.held));
  // Left and Right step once per hold.
  if (game.menu_left_right_held) buttons &= static_cast<uint16_t>(~kLeftRight);
  // One flag serves both directions, so going from Left straight to Right without a tick in
  // between gives no step.
  game.menu_left_right_held = (input.held & kLeftRight) != 0;
  return {buttons};
}

// True when the selected row changed.
bool move_cursor(GameSimulation& game, const MenuKeys& keys) {
  // Up wins when both directions arrive in the same tick.
  const bool up = keys.any(input::kButtonUp);
  if (!up && !keys.any(input::kButtonDown)) return false;
  const std::span<const uint8_t> order = pregame_menu_order(game.pregame_page);
  if (order.empty()) return false;
  // The cursor holds a row id, so its place has to be looked up. An id the page does not list
  // counts as the first place.
  const auto found = std::find(order.begin(), order.end(), game.pregame_row);
  const size_t place =
      found == order.end() ? 0 : static_cast<size_t>(std::distance(order.begin(), found));
  const uint8_t row = order[pregame_menu::cycle(place, static_cast<unsigned>(order.size()), up)];
  const bool moved = row != game.pregame_row;
  game.pregame_row = row;
  return moved;
}

// Null for the main page and for the pages that handle their own way out in change_row.
const SubPage* sub_page(PregamePage page) {
  for (const SubPage& entry : kSubPages) {
    if (entry.page == page) return &entry;
  }
  return nullptr;
}

// Leaving an option page for the main page, or opening one from it.
bool change_page(GameSimulation& game, const MenuKeys& keys) {
  // B leaves from any row, Select or A only from BACK. The cursor returns to the main row that
  // opened the page.
  if (const SubPage* current = sub_page(game.pregame_page)) {
    if (!keys.any(input::kButtonB) &&
        !(on_row(game.pregame_row, MenuRow::kBack) && keys.activate())) {
      return false;
    }
    game.pregame_page = PregamePage::kMain;
    game.pregame_row = row_id(current->main_row);
    return true;
  }
  if (game.pregame_page != PregamePage::kMain || !keys.activate()) return false;
  for (const SubPage& entry : kSubPages) {
    if (on_row(game.pregame_row, entry.main_row)) {
      game.pregame_page = entry.page;
      // front() needs a page with rows; the three pages in the table all have some.
      game.pregame_row = pregame_menu_order(entry.page).front();
      return true;
    }
  }
  return false;
}

}  // namespace

namespace pregame_menu {

// Runs only when the page did not change in this tick, so one press cannot open a page and also
// change a row on it.
RowOutcome change_row(GameSimulation& game, const MenuKeys& keys) {
  switch (game.pregame_page) {
    case PregamePage::kMain:
      // Start counts on the main page whatever the row; the option pages do not look at it here.
      if (keys.any(input::kButtonStart)) return RowOutcome::kStart;
      return change_main_row(game, keys);
    case PregamePage::kTwoDOptions:
    case PregamePage::kThreeDOptions:
    case PregamePage::kGlobalEnhancements: {
      const RowOutcome shared = change_shared_row(game, keys);
      // Only kNone passes the keys on to the main row rules. A shared row that answers kSilent has
      // been dealt with and stops here.
      return shared != RowOutcome::kNone ? shared : change_main_row(game, keys);
    }
    case PregamePage::kOptions:
      return change_options_row(game, keys);
    case PregamePage::kCheats:
      return change_cheats_row(game, keys);
    case PregamePage::kStereoscopic:
      return change_stereo_row(game, keys);
    case PregamePage::kGameUpdates:
      return change_updates_row(game, keys);
  }
  return RowOutcome::kNone;
}

}  // namespace pregame_menu

GameTickResult GameSimulation::tick_pregame_menu(const input::TickInput& input) {
  GameTickResult result;
  // False means the menu handed over, to the resumed game or to the driver's restart; the port
  // writes are then not taken in this tick.
  if (run_pregame_menu(input, result)) {
    result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
  }
  return result;
}

bool GameSimulation::run_pregame_menu(const input::TickInput& input, GameTickResult& result) {
  // Over a running game the game's controls and sound work stand still.
  if (!runtime_options_toggled) write_input(input);
  // Sound stands still under both kinds of running menu, while input and the frame count stop only
  // for the toggled one. The loop tests the flag again before each service.
  if (!runtime_options_running) {
    for (uint32_t i = 0; i < kSoundServices && !runtime_options_running; ++i) {
      map_vm.bridge().set_apu_clock_offset(i * kAudioClocksPerTick / kSoundServices);
      service_audio_irq(result.sound_commands);
    }
  }
  if (!runtime_options_toggled) {
    ++flow_frame_count;
    // Once start is chosen no menu key is read. Each tick waits for the fade to finish, then
    // launches the selected level, or enters the intro if that launches nothing.
    if (frontend_phase == FrontendPhase::kPregameStartChosen) {
      if (screen_dark() && !launch_selected_level()) enter_intro();
      return true;
    }
  }

  const MenuKeys keys = take_menu_keys(*this, input);
  // The cursor moves before the page and row rules run, so Down and A in the same tick act on the
  // newly selected row.
  if (move_cursor(*this, keys)) queue_sound_effect(pregame_menu::kChangeSound);
  if (change_page(*this, keys)) {
    queue_sound_effect(pregame_menu::kChangeSound);
    return true;
  }
  switch (pregame_menu::change_row(*this, keys)) {
    case RowOutcome::kSound:
      queue_sound_effect(pregame_menu::kChangeSound);
      break;
    case RowOutcome::kStart:
      return choose_menu_start();
    case RowOutcome::kNone:
    case RowOutcome::kSilent:
      break;
  }
  return true;
}

// The toggled case is tested first because toggling sets runtime_options_running as well; in the
// other order RESUME would ask for a restart.
bool GameSimulation::choose_menu_start() {
  if (runtime_options_toggled) {
    toggle_runtime_options();  // RESUME
    return false;
  }
  if (runtime_options_running) {
    restart_requested = true;  // the driver's menu: it starts a new run
    return false;
  }
  queue_sound_effect(kStartSound);
  // The fade runs over the following ticks; the launch waits for the dark screen in
  // run_pregame_menu.
  map_vm.start_display_fade(-1);
  phase_frame_count = 0;
  frontend_phase = FrontendPhase::kPregameStartChosen;
  return true;
}

// Opens or closes the menu over a running game. It refuses to open, returning false, in the
// pre-game menu itself or while the driver's menu is up.
bool GameSimulation::toggle_runtime_options() {
  if (runtime_options_toggled) {
    runtime_options_toggled = false;
    runtime_options_running = false;
    // Puts back the value saved on opening, so changes made to it meanwhile are lost.
    video_phases_presented = saved_video_phases;
    return true;
  }
  if (runtime_options_running || flow_state == GameFlowState::kPregameMenu) return false;
  runtime_options_toggled = true;
  runtime_options_running = true;
  saved_video_phases = video_phases_presented;
  pregame_page = PregamePage::kMain;
  pregame_row = row_id(MenuRow::kOptions);
  // What an earlier menu left latched or held must not mask the first press here.
  menu_button_latch = 0;
  menu_left_right_held = false;
  return true;
}

void GameSimulation::return_to_pregame_options(uint8_t row) {
  if (!runtime_options_running && flow_state != GameFlowState::kPregameMenu) return;
  pregame_page = PregamePage::kOptions;
  pregame_row = row;
  // Latched in advance, so the press that closed the driver's screen does not act on this row too.
  // Bits of buttons not held drop out in the next menu tick.
  menu_button_latch = kReturnLatch;
}

// Off (0) is always first, so the list is never empty. The others are the levels the symbol map
// knows, as ten times the first number plus the second: LEVEL2_3 is 23.
std::vector<uint8_t> GameSimulation::selectable_levels() const {
  std::vector<uint8_t> levels = {0};
  const unsigned last_tens = ov_rom ? kOvLastLevelTens : kLastLevelTens;
  for (unsigned tens = 1; tens <= last_tens; ++tens) {
    for (unsigned units = 1; units <= 9; ++units) {
      const std::string name = "LEVEL" + std::to_string(tens) + "_" + std::to_string(units);
      if (!symbols->find(name).empty()) levels.push_back(static_cast<uint8_t>(10 * tens + units));
    }
  }
  return levels;
}

void GameSimulation::set_selected_level(uint8_t id) {
  const std::vector<uint8_t> levels = selectable_levels();
  // An id that is not in the list, such as a level the loaded game lacks, turns the selection off.
  selected_level = std::find(levels.begin(), levels.end(), id) != levels.end() ? id : 0;
}

std::string GameSimulation::selected_level_name() const {
  if (selected_level == 0) return "OFF";
  // Undoes the packing of selectable_levels: 23 gives LEVEL2_3.
  return "LEVEL" + std::to_string(selected_level / 10) + "_" + std::to_string(selected_level % 10);
}

void GameSimulation::set_language(uint8_t value) {
  // Values of 6 and above fall back to language 0.
  language = value < 6 ? value : 0;
  apply_title_logo();
  if (flow_state == GameFlowState::kControlsTestFlight ||
      flow_state == GameFlowState::kControlsMenu) {
    reload_control_screen_palette();
  }
}

}  // namespace zorvane::simulation
