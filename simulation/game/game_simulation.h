// The running game. One simulation exists per run: it owns the object pool, the map script
// machine (and through it the emulated console), the strategy scheduler, the sine tables,
// particles and dust, binds every ROM and RAM location it touches by name, and boots the
// cartridge by running its own start-up routines before it enters the start map's screen.
//
// The host state is plain public data: the driver writes the settings directly, the renderers
// read through the read-outs, and every operation of the simulation works on these fields.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulation/console/bridge.h"
#include "simulation/console/ov_palette_cycles.h"
#include "simulation/game/frame_pacing.h"
#include "simulation/game/game_flow.h"
#include "simulation/game/game_host_records.h"
#include "simulation/game/game_settings.h"
#include "simulation/game/game_tick_result.h"
#include "simulation/game/renderer_readouts.h"
#include "simulation/game/tick_input.h"
#include "simulation/map/map_vm.h"
#include "simulation/map/strategy_scheduler.h"
#include "simulation/math/trig_tables.h"
#include "simulation/objects/dust_system.h"
#include "simulation/objects/object_pool.h"
#include "simulation/objects/particle_system.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::simulation {

class GameSimulation {
 public:
  // The step inside a flow state; a value means the same thing only within the flow states
  // named beside it. Saved with the game state, so the numbers are fixed.
  enum class FrontendPhase : uint32_t {
    kNormal = 0,                   // all: menu running, cartridge frames running, level playing
    kPregameStartChosen = 1,       // 0: fading out, then the selected level or the intro
    kOvMenuFadingIn = 2,           // 2
    kOvMenuStartChosen = 3,        // 2: fading out, then the controller briefing
    kGameOverLeaving = 4,          // 11: fading out, then the continue screen
    kContinueFadingIn = 5,         // 12
    kContinueChosen = 6,           // 12: the character animation runs
    kContinueFadingOut = 7,        // 12: then the current stage continues
    kContinueGivenUp = 8,          // 12: fading out, then the title
    kTitleStartPressed = 9,        // 1: fading out, then the OV menu or the controls screen
    kTitleHiddenCombination = 10,  // 1: fading out, then the OV menu on its page 3
    kTitleTimedOut = 11,           // 1: fading out, then the intro
    kIntroExitRequested = 12,      // 3: the cartridge set "EXITINTRO"
    kIntroLeaving = 13,            // 3: fading out, then the title
    kControlsBlack = 14,           // 4, 5: black, then a fade-in
    kControlsTrainingChosen = 15,  // 5: fading out, then the training flight
    kControlsGameChosen = 16,      // 5: fading out, then the first route
    kTrainingLeaving = 17,         // 6: fading out, then the controls menu
    kResultsFinishing = 18,        // 10
    kSpecialExitWhite = 19,        // 9
    kSpecialExitFadingOut = 20,    // 9
    kPlanetMapFadingIn = 21,       // 7, 8
    kPlanetMapWaiting = 22,        // 7, 8: route choice, or the ship's travel and confirmation
    kPlanetChosen = 23,            // 8: the ship flashes
    kPlanetDrawnAlone = 24,        // 8
    kPlanetScrolling = 25,         // 8
    kPlanetZooming = 26,           // 8
    kBriefingText = 27,            // 8
    kBriefingLeaving = 28,         // 8: black, then the stage starts
  };
  static constexpr uint32_t kLastFrontendPhase = 28;

  // Binds the symbols, boots the cartridge and enters the screen of `start_map_name` ("BOOT" for
  // the pre-game menu; front-end names are compared in upper case, any other name is a level
  // map). `cartridge_ram` is the OV edition's saved cartridge RAM (empty for a fresh start and
  // for the retail ROM). `native_map_init` starts a level map through the cartridge's own map
  // start-up, else through the map machine. Every failure throws and leaves nothing behind. The
  // image and the symbol map must outlive the simulation.
  GameSimulation(const assets::RomImage& rom_image, const assets::SymbolMap& symbol_map,
                 const std::string& start_map_name, std::span<const uint8_t> cartridge_ram,
                 bool native_map_init);
  ~GameSimulation();

  // The scheduler and the map machine point into the object itself: only the save-state swap
  // moves a simulation's contents, and it re-points them, so nothing copies or moves one by
  // accident.
  GameSimulation(const GameSimulation&) = delete;
  GameSimulation& operator=(const GameSimulation&) = delete;

  // Symbol lookups, each the first address of the name that the lookup accepts.
  // A RAM name: below $10000, banks $7E-$7F or bank $70; "SPECWEPCNT" falls back to
  // "SPECWEPCNTONE" and "M_SHIELDUP" to "SHIELDUP". std::runtime_error "missing game RAM
  // symbol: NAME" (the name asked for) when none is found.
  uint32_t ram_symbol(const std::string& name) const;
  // A ROM name: bit 15 set and a bank below $7E; std::runtime_error "missing game ROM symbol: ".
  uint32_t rom_symbol(const std::string& name) const;
  // 0 when absent: work RAM (below $10000 or bank $7E), ROM, and cartridge RAM (bank $70).
  uint32_t optional_ram_symbol(const std::string& name) const;
  uint32_t optional_rom_symbol(const std::string& name) const;
  uint32_t optional_cartridge_ram_symbol(const std::string& name) const;

  // Makes the second campaign's planet-map set (or the first's) the active one.
  void select_planet_campaign(bool second);

  // OV edition: loads the saved cartridge RAM (65,536 bytes; empty keeps the RAM as it is,
  // else std::invalid_argument) and prepares it: a RAM without the signature "ZKOV" in its last
  // four bytes is cleared at its end, signed and filled with the cartridge's defaults
  // ("TRIGGERDEFAULTS"); a signed one is loaded by the cartridge ("LOADDATA").
  void initialize_ov_save_ram(std::span<const uint8_t> image);

  // Owned parts, in construction order.
  const assets::RomImage* rom;
  const assets::SymbolMap* symbols;
  ObjectPool pool;
  MapVm map_vm;  // owns the emulated console
  NativeStrategyScheduler scheduler;
  TrigTables trig;
  ParticleSystem particles;
  DustSystem dust;

  // --- Host state ---------------------------------------------------------------------------

  uint16_t player_handle = 0;  // pool handle of the player object

  // Console addresses bound by name at construction, in binding order (0 when an optional or an
  // OV-only name is not bound), with the records built from symbols between them.

  // Player pointer and pad 1
  uint32_t internalplaypt_address = 0;
  uint32_t cont0_address = 0;
  uint32_t contl0_address = 0;
  uint32_t cont0l_address = 0;
  uint32_t contl0l_address = 0;
  uint32_t lastcont0_address = 0;
  uint32_t lastcontl0_address = 0;
  uint32_t trig0_address = 0;
  uint32_t joy1l_address = 0;

  // Pad 2 and extra players (OV edition)
  uint32_t cont1_address = 0;
  uint32_t contl1_address = 0;
  uint32_t cont1l_address = 0;
  uint32_t trig1_address = 0;
  uint32_t joy2l_address = 0;
  uint32_t lastcont1_address = 0;
  uint32_t lastcontl1_address = 0;
  uint32_t multitapmode_address = 0;
  uint32_t numplayers_address = 0;
  uint32_t con1_address = 0;
  uint32_t con2_address = 0;
  uint32_t con3_address = 0;
  uint32_t con4_address = 0;
  uint32_t con5_address = 0;
  uint32_t lastcon3_address = 0;
  uint32_t lastcon4_address = 0;
  uint32_t lastcon5_address = 0;

  // Mouse, light gun and keypad (OV edition)
  uint32_t mousemode_address = 0;
  uint32_t mouse_con1_address = 0;
  uint32_t mouse_y1_address = 0;
  uint32_t mouse_x1_address = 0;
  uint32_t mouse_sw1_address = 0;
  uint32_t mouse_swt1_address = 0;
  uint32_t mouse_sb1_address = 0;
  uint32_t scopemode_address = 0;
  uint32_t scope_no_latch_flag_address = 0;
  uint32_t scope_held_address = 0;
  uint32_t scope_new_address = 0;
  uint32_t scope_prev_address = 0;
  uint32_t scope_h_address = 0;
  uint32_t scope_v_address = 0;
  uint32_t nttmode_address = 0;
  uint32_t jpread_address = 0;
  uint32_t jptrig_address = 0;
  uint32_t jpprev_address = 0;

  // Palette, sound and game flags
  uint32_t gamepalbuff_address = 0;
  uint32_t pal0palette_address = 0;
  uint32_t sdgpt3_address = 0;
  uint32_t sdspt3_address = 0;
  uint32_t sdport3_address = 0;
  uint32_t sdpck3_address = 0;
  uint32_t pausesnd_address = 0;
  uint32_t singlestep_address = 0;
  uint32_t pshipflags_address = 0;
  uint32_t pshipflags3_address = 0;
  uint32_t specwepcnt_address = 0;
  uint32_t specialdelay_address = 0;
  uint32_t bossflags_address = 0;
  uint32_t pstratflags_address = 0;
  uint32_t doingwipe_address = 0;
  uint32_t doawipe_address = 0;
  uint32_t stayblack_address = 0;
  uint32_t bgmcnt_address = 0;
  uint32_t bgm_music_address = 0;
  uint32_t fadetored_address = 0;
  uint32_t bgflags_address = 0;

  // Background scroll
  uint32_t calcbgscroll_l_address = 0;
  uint32_t calcbg2voffsets_l_address = 0;
  uint32_t dmabg2voffsets_l_address = 0;
  uint32_t dovofs_address = 0;
  uint32_t do_hpositions_l_address = 0;
  uint32_t dmahpos_l_address = 0;
  uint32_t dohofs_address = 0;
  uint32_t hdmabg2hofs2_address = 0;
  uint32_t bgsscrollz_address = 0;
  uint32_t oldviewposz_address = 0;
  uint32_t bg3scrollflag_address = 0;
  uint32_t bg3scroll_address = 0;

  // Frame routines
  uint32_t dosounds_l_address = 0;
  uint32_t setblack_l_address = 0;
  uint32_t update_objects_l_address = 0;
  uint32_t palgoto_l_address = 0;
  uint32_t fadepalto_l_address = 0;

  // Flash effects
  uint32_t flashtunnelon_address = 0;
  uint32_t flashbg_address = 0;
  uint32_t rand_address = 0;
  uint32_t redtunnel_address = 0;
  uint32_t thundercol_address = 0;

  // OV palette animations: "WATER", "SECTORK" and "SUN", and the title's.
  std::array<IrqPaletteCycle, 3> irq_palette_cycles{};
  TitlePaletteCycle title_palette_cycle;

  // OV colour trip
  uint32_t colortrip_address = 0;

  // The tunnel and thunder flashes draw from the four bytes at "RAND" and write them back.
  bool palette_flashes_use_rand = false;

  // Sprites, effects and strategies
  uint32_t do_sprites_l_address = 0;
  uint32_t do_circle_explosion_l_address = 0;
  uint32_t do_window_wipe_l_address = 0;
  uint32_t find_window_pri_l_address = 0;
  uint32_t windowptr_address = 0;
  uint32_t windowarray_address = 0;
  uint32_t boss8shrap_strat_address = 0;
  uint32_t bg2yscroll_address = 0;
  uint32_t friends_messages_l_address = 0;
  uint32_t friends_messages2_l_address = 0;
  uint32_t generate_collist_l_address = 0;
  uint32_t init_strats_ram_l_address = 0;
  uint32_t restart_l_address = 0;
  uint32_t removedeadal_l_address = 0;
  uint32_t gameflags_address = 0;
  uint32_t m_particleson_address = 0;
  uint32_t dobgreq_l_address = 0;
  uint32_t setbginforeq_l_address = 0;

  // Level and route
  uint32_t levelfinished_address = 0;
  uint32_t stage_address = 0;
  uint32_t routes_address = 0;
  uint32_t whichroute_address = 0;
  uint32_t actualroute_address = 0;
  uint32_t currentplanet_address = 0;
  uint32_t currentlevel_address = 0;
  uint32_t newmap_address = 0;
  uint32_t kestovmsg_address = 0;
  uint32_t stagepaths_address = 0;
  uint32_t initgame_l_address = 0;
  uint32_t initialise_l_address = 0;
  uint32_t initialise2_l_address = 0;
  uint32_t firstdnld_address = 0;
  uint32_t contmap_address = 0;
  uint32_t trainingmap_address = 0;

  // Active planet-map routines
  uint32_t initplanets_l_address = 0;
  uint32_t setup_planets_l_address = 0;
  uint32_t setupplanetpal_l_address = 0;
  uint32_t copylight_address = 0;
  uint32_t drawplanetsprites_address = 0;
  uint32_t drawselectedplanet_address = 0;
  uint32_t drawplanetincentre_address = 0;
  uint32_t clearscreen_address = 0;
  uint32_t dma256screen_address = 0;
  uint32_t switchbuffer_fast_address = 0;
  uint32_t drawroutename_address = 0;
  uint32_t drawplanetlines_l_address = 0;
  uint32_t undrawplanetlines_l_address = 0;
  uint32_t moveshipalongpath_address = 0;
  uint32_t startplanetpos_address = 0;
  PlanetMapRoutines planet_map1_routines;  // the retail set (campaign 1)
  PlanetMapRoutines planet_map2_routines;  // OV: the second planet map's set

  // OV campaign switch
  uint32_t map2_address = 0;
  bool ov_rom = false;              // the ROM is the OV edition
  bool planet_map2_active = false;  // OV: the second planet map is the active campaign
  uint8_t planet_count = 17;        // OV 31; route indices at or above it are invalid

  // Planet and controls screens
  uint32_t mycrapchars_address = 0;
  uint32_t shipxy_address = 0;
  uint32_t newshipxy_address = 0;
  uint32_t flashship_address = 0;
  uint32_t shipangle_address = 0;
  uint32_t x1_address = 0;
  uint32_t y1_address = 0;
  uint32_t lightx_address = 0;
  uint32_t lighty_address = 0;
  uint32_t lightz_address = 0;
  uint32_t m_lxpos_address = 0;
  uint32_t m_lypos_address = 0;
  uint32_t m_lzpos_address = 0;
  uint32_t mspr_pal_address = 0;
  uint32_t contsprites_address = 0;
  uint32_t set_c_type_address = 0;
  uint32_t reset_sprites_l_address = 0;
  uint32_t selectnextship_l_address = 0;
  uint32_t selectprevship_l_address = 0;
  uint32_t setship_address = 0;
  uint32_t curr_ship_address = 0;
  uint32_t keyrdown_address = 0;
  uint32_t keyldown_address = 0;
  uint32_t contexit_address = 0;
  uint32_t c_type_address = 0;
  uint32_t bg2hofsreq_address = 0;
  uint32_t bg2vofsreq_address = 0;
  uint32_t defaulttrain_address = 0;
  uint32_t lives_address = 0;
  uint32_t spritespos_address = 0;
  uint32_t spriteblk_address = 0;
  uint32_t obj2ccr_address = 0;
  uint32_t obj2pac_address = 0;
  uint32_t m_vanishx_address = 0;
  uint32_t m_vanishy_address = 0;
  uint32_t routechange1_l_address = 0;
  uint32_t routechangebhole1_l_address = 0;
  uint32_t routechangebhole2_l_address = 0;
  uint32_t routechangebhole3_l_address = 0;
  uint32_t fadewhite_l_address = 0;
  uint32_t gameoverinit_l_address = 0;
  uint32_t bg_gameover_1_address = 0;
  uint32_t titlemap_address = 0;
  uint32_t intromap_address = 0;

  // OV front end
  uint32_t kiroy_continue_l_address = 0;

  // OV: "BG_TITLEI" minus "BGLISTS", the background-list entry of the title.
  uint16_t title_background_offset = 0;

  uint32_t self_address = 0;
  uint32_t randomizebg_address = 0;
  uint32_t restart_address = 0;
  uint32_t briefing_l_address = 0;
  uint32_t stopcounting_address = 0;
  uint32_t menuselected_address = 0;
  uint32_t credits_address = 0;
  uint32_t pagenumber_address = 0;
  uint32_t kiroy_ptr_address = 0;
  uint32_t kiroy_shape_address = 0;
  uint32_t zeph_s_address = 0;
  uint32_t bg2vofsoverride_address = 0;
  uint32_t fadepaltofxpink_address = 0;
  uint32_t fadepaltopeldra_address = 0;

  // OV cartridge-RAM options
  uint32_t m_bigheadmode_address = 0;
  uint32_t m_biggerheadmode_address = 0;
  uint32_t m_nanmode_address = 0;
  uint32_t m_moredots_address = 0;
  uint32_t m_doboostmeter_address = 0;
  uint32_t m_playerb_hp_address = 0;
  uint32_t m_playerb_hpact_address = 0;
  uint32_t m_damagetwo_address = 0;
  uint32_t m_playeronedead_address = 0;
  uint32_t m_playertwoactivated_address = 0;
  uint32_t m_playertwo_address = 0;
  uint32_t m_twoextrabytes_address = 0;

  // OV models, options and debugging
  uint32_t shielduptwo_address = 0;
  uint32_t nan_c_address = 0;
  uint32_t firebody_c_address = 0;
  uint32_t bluelavabody_c_address = 0;
  uint32_t stealth_c_address = 0;
  uint32_t daskeltex_c_address = 0;
  uint32_t godmode_address = 0;
  uint32_t scored_address = 0;
  uint32_t cestimer_l_address = 0;
  uint32_t nohud_address = 0;
  uint32_t dotsstars_address = 0;
  uint32_t dotsflag_address = 0;
  uint32_t nosfx_address = 0;
  uint32_t nosetport3_address = 0;
  uint32_t bgmsfx_address = 0;
  uint32_t setnewbgm_address = 0;
  uint32_t cursedbgm_address = 0;
  uint32_t bgmtest_address = 0;
  uint32_t bgmplaylist_address = 0;
  uint32_t bgmplaylistcursed_address = 0;
  uint32_t textpt_address = 0;
  uint32_t fpscounteron_address = 0;
  uint32_t noobjmode_address = 0;
  uint32_t nobgmode_address = 0;
  uint32_t fpsspeed_address = 0;
  uint32_t ntscpalswap_address = 0;
  uint32_t darkmode_address = 0;
  uint32_t tempval5_address = 0;
  uint32_t tempval6_address = 0;

  // OV palette fades and text
  uint32_t palfadetopeldra_l_address = 0;
  uint32_t palfadetopeldrb_l_address = 0;
  uint32_t palfadetobrelm2_l_address = 0;
  uint32_t palfaderandom_l_address = 0;
  uint32_t palfadetotitle_l_address = 0;
  uint32_t palfadetobrelmnite_l_address = 0;
  uint32_t palfadetonewspace1_l_address = 0;
  uint32_t palfadetonewspace2_l_address = 0;
  uint32_t palfadetonewspace3_l_address = 0;
  uint32_t palfadetonewspace4_l_address = 0;
  uint32_t palfadetonewspace5_l_address = 0;
  uint32_t palfadetoblack_l_address = 0;
  uint32_t palfadetovraq_l_address = 0;
  uint32_t palfadetofxgreen_l_address = 0;
  uint32_t palfadetofxdes_l_address = 0;
  uint32_t palfadetofxpink_l_address = 0;
  uint32_t palfadetofxblue_l_address = 0;
  uint32_t fpstext_address = 0;
  uint32_t printpt_address = 0;
  uint32_t open_text_address = 0;
  uint32_t printt_l_address = 0;
  uint32_t printbd_l_address = 0;
  uint32_t do_bgm_reset_address = 0;
  uint32_t do_bgm_generic_l_address = 0;
  uint32_t stratdebug_l_address = 0;
  uint32_t freezestrats_address = 0;
  uint32_t debugflash_address = 0;
  uint32_t debugalien_address = 0;
  uint32_t debugbackup_address = 0;
  uint32_t triggerdefaults_address = 0;
  uint32_t loaddata_address = 0;
  uint32_t memi_address = 0;
  uint32_t end_level_seq_address = 0;
  uint32_t ov_transfer_l_address = 0;
  uint32_t doingend_address = 0;
  uint32_t crosshairon_address = 0;
  uint32_t cla1_address = 0;
  uint32_t cla2_address = 0;
  uint32_t ov_clb2_address = 0;
  uint32_t machinetype_address = 0;
  uint32_t dopalstuff_l_address = 0;

  // Music and front-end screens
  uint32_t do_bgm_init_address = 0;
  uint32_t do_bgm_intro_address = 0;
  uint32_t do_bgm_ops_address = 0;
  uint32_t do_bgm_title_address = 0;
  uint32_t do_bgm_map_address = 0;
  uint32_t exitintro_address = 0;
  uint32_t oncewipe_address = 0;
  uint32_t setcharmapkiro_l_address = 0;
  uint32_t clearsprites_l_address = 0;
  uint32_t kiro_sprites_l_address = 0;
  uint32_t do_bgm_continue_address = 0;
  uint32_t kiroy_option_address = 0;
  uint32_t kiroy_frame_address = 0;
  uint32_t kiroy_foot_address = 0;

  // The continue screen's model: rotation speeds, current angles and distance.
  uint8_t continue_spin_x = 0;
  uint8_t continue_spin_y = 0;
  uint8_t continue_spin_z = 0;
  uint8_t continue_angle_x = 0;
  uint8_t continue_angle_y = 0;
  uint8_t continue_angle_z = 0;
  int16_t continue_distance = 350;

  uint32_t bgkiropac_address = 0;
  uint32_t bgkiroccr_address = 0;
  uint32_t bgkiropcr_address = 0;
  uint32_t kobjccr_address = 0;
  uint32_t my_demo_address = 0;
  // low 16 bits of the RAM addresses
  uint16_t vchr_logback_address = 0;
  uint16_t vchr_physback_address = 0;
  uint16_t vsc_base2_address = 0;
  uint16_t vobj_base_address = 0;
  uint32_t creditsmap_address = 0;

  // End of game and music pack
  uint32_t end_game_seq_address = 0;
  uint32_t transfer_l_address = 0;
  uint32_t endtrans_address = 0;
  uint32_t credstuff_address = 0;
  uint32_t maketotalscore2_address = 0;
  uint32_t do_bgm_staff_address = 0;
  uint32_t do_bgm_qu4rle_address = 0;
  uint32_t msuplay_l_address = 0;
  uint32_t msufadeflag_address = 0;
  uint32_t curmsuvolume_address = 0;

  // View and camera
  uint32_t pviewposx_address = 0;
  uint32_t viewposx_address = 0;
  uint32_t viewshakex_address = 0;
  uint32_t viewfloatx_address = 0;
  uint32_t pviewposzoff_address = 0;
  uint32_t viewtype_address = 0;
  uint32_t noxrot_address = 0;
  uint32_t outvx_address = 0;
  uint32_t outdist_address = 0;
  uint32_t player_turnrot_address = 0;
  uint32_t plrotz_address = 0;
  uint32_t dozrot_address = 0;
  uint32_t viewrotxw_address = 0;
  uint32_t mat11w_address = 0;
  uint32_t wmat11_address = 0;
  uint32_t viewtoobj_address = 0;
  uint32_t viewpt_address = 0;
  // low 16 bits of the RAM addresses
  uint16_t viewblk_address = 0;
  uint32_t splayerflymode_address = 0;
  uint32_t arsebandx_address = 0;
  uint32_t arsebandy_address = 0;
  uint32_t xanglexy_l_address = 0;
  uint32_t yanglexy_l_address = 0;

  // Player box, shield and meters
  uint32_t pcboxobj_b_address = 0;
  uint32_t pcboxobj_lw_address = 0;
  uint32_t pcboxobj_rw_address = 0;
  uint32_t shieldup_address = 0;
  uint32_t boostcnt_address = 0;
  uint32_t m_damage_address = 0;
  uint32_t m_boostanim_address = 0;
  uint32_t m_shieldup_address = 0;
  uint32_t m_meters_address = 0;
  uint32_t m_bosshp_address = 0;
  uint32_t m_bossmaxhp_address = 0;

  // Shape number to draw cost, filled by the driver (not owned); read by the pacing.
  const std::unordered_map<uint16_t, uint32_t>* draw_cost_table = nullptr;
  double pace_drift = 0.0;  // the pacing target minus the phases presented, within [-2, 2]

  // Circle effect and window wipe
  uint32_t circleanim_address = 0;
  uint32_t circleobj_address = 0;
  uint32_t circlerad_address = 0;
  uint32_t circlesrcblue_address = 0;
  uint32_t circlesrcgreen_address = 0;
  uint32_t circlesrcred_address = 0;
  uint32_t circleaff_address = 0;
  uint32_t m_bigx_address = 0;
  uint32_t m_bigy_address = 0;
  uint32_t m_winwbglog_address = 0;
  uint32_t m_winbuf_address = 0;
  uint32_t m_winbuf2_address = 0;

  // Communications
  uint32_t friends_msg_address = 0;
  uint32_t msg_count1_address = 0;
  uint32_t msg_count2_address = 0;
  uint32_t whichfriend_address = 0;
  uint32_t friends_meter_address = 0;
  uint32_t friends_msg2_address = 0;
  uint32_t msg_count12_address = 0;
  uint32_t msg_count22_address = 0;
  uint32_t whichfriend2_address = 0;
  uint32_t m_faceptr_address = 0;
  uint32_t facedata_address = 0;
  uint32_t facedata2_address = 0;
  uint32_t messages_address = 0;
  uint32_t messages2_address = 0;

  // Score and wingmen
  uint32_t playerscore_address = 0;
  uint32_t specialobjtotal_address = 0;
  uint32_t specials_dead_address = 0;
  uint32_t dorvo_address = 0;
  uint32_t rillan_address = 0;
  uint32_t tubbet_address = 0;
  uint32_t specbuf_address = 0;
  uint32_t specptr_address = 0;
  uint32_t clb2_address = 0;
  uint32_t doneacircle_address = 0;

  // Planet data
  uint32_t planetnames_address = 0;
  uint32_t dogccr_address = 0;
  uint32_t dogpcr_address = 0;
  uint32_t planetsprs_address = 0;
  uint32_t planetpos_address = 0;
  uint32_t m_radius_address = 0;
  uint32_t m_roty_address = 0;
  uint32_t roty1_address = 0;

  // Frame counters
  uint32_t framec_address = 0;
  uint32_t framer_address = 0;
  uint32_t framerate_address = 0;
  uint32_t framecount_address = 0;
  uint32_t frames_address = 0;
  uint32_t framesb_address = 0;

  // Shapes and bosses
  // low 16 bits of the shape addresses
  uint16_t nuke_shape = 0;
  uint16_t nullshape_shape = 0;
  uint32_t nukeexp_strat_address = 0;
  // low 16 bits of the shape addresses
  uint16_t boss_2_0_shape = 0;
  uint16_t boss_2_1_shape = 0;
  uint16_t boss_2_2_shape = 0;
  uint16_t boss_2_3_shape = 0;
  uint16_t boss_2_4_shape = 0;
  uint16_t boss_2_5_shape = 0;
  uint16_t valgrith_shape = 0;
  uint16_t valgrithcube_shape = 0;

  // Object lists.
  std::vector<uint16_t> tracked_handles;       // the active handles at the last scene change
  std::vector<uint16_t> pending_nuke_handles;  // queued for destruction by the god-mode nuke

  // Registers of the resumable ROM tasks, kept between ticks. A task starts from S = $01FF and
  // P = $04, not from the P = $24 of the construction calls.
  Wdc65816Registers ov_menu_task_registers{.sp = 0x01FF, .p = 0x04};
  Wdc65816Registers results_task_registers{.sp = 0x01FF, .p = 0x04};
  Wdc65816Registers ending_task_registers{.sp = 0x01FF, .p = 0x04};

  // Flow and pacing.
  uint32_t flow_frame_count = 0;   // ticks in the current flow state or phase
  uint32_t phase_frame_count = 0;  // video phases in the current phase
  uint8_t intro_black_frames = 0;
  uint8_t video_phases_presented = 0;  // since the last logic tick (saturates)
  uint8_t video_phases_last_tick = 3;
  uint8_t present_phase_counter = 0;  // planet-map animation: 0, 1, 2
  uint32_t logic_tick_count = 0;      // ticks dispatched in flow states 6, 9 and 11
  std::array<int32_t, 6> planet_rotation{};
  uint8_t route_blink_counter = 0;
  uint32_t pending_level_map = 0;  // 24-bit map address of the level to launch next
  uint16_t route_stage = 0;
  uint64_t scene_serial = 0;  // advanced by every map start and scene change
  GameFlowState flow_state = GameFlowState::kLevel;
  FrontendPhase frontend_phase = FrontendPhase::kNormal;

  // Settings, with the native menu's fields between them. Construction leaves the defaults
  // below; the driver pushes the user's settings afterwards.
  TimingMode timing_mode = TimingMode::kUnlocked;
  DisplayMode display_mode = DisplayMode::kStandard4By3;
  uint16_t presentation_fps = 60;
  uint8_t pregame_row = 0;
  PregamePage pregame_page = PregamePage::kMain;
  bool runtime_options_toggled = false;  // not saved
  uint8_t saved_video_phases = 0;        // not saved
  Experience experience = Experience::kOriginal;
  bool god_mode = false;
  bool show_fps = false;
  AntiAliasingMode anti_aliasing = AntiAliasingMode::kOff;
  uint8_t aa_type = 0;
  bool integer_scaling = false;
  bool render_option_flag = false;
  bool separated_models = false;
  uint8_t rtx_lighting = 0;
  TwoDFilterMode two_d_filter = TwoDFilterMode::kOff;
  uint8_t model_effect = 0;
  uint8_t model_effect_intensity = 100;
  uint8_t manipulation_effect = 0;
  std::array<uint8_t, 3> extra_effects{};  // world distortion, model and world special effects
  uint32_t global_enhancements = 0;
  uint8_t scene_enhancements = 0;
  uint8_t depth_enhancements = 0;
  uint8_t particle_enhancements = 0;
  uint8_t phosphor_persistence = 0;
  uint8_t adaptive_exposure = 0;
  uint8_t water_caustics = 0;
  uint8_t shadow_softness = 2;
  uint8_t camera_response = 0;
  uint8_t volumetric_fog = 0;
  uint8_t motion_blur = 0;
  uint8_t manipulation_intensity = 100;
  uint8_t material_effect = 0;
  std::array<uint8_t, 6> environment{};
  uint8_t world_effect = 0;
  uint8_t bloom = 0;
  uint8_t bloom_2d = 0;
  uint8_t model_smoothing = 0;
  uint8_t language = 0;
  bool software_shadows = false;
  bool ray_tracing = false;
  uint8_t rt_quality = 2;
  uint8_t reflective_surfaces = 0;
  uint8_t asteroid_models = 0;
  bool hipoly_zephyls = false;
  bool dynamic_lighting = false;
  uint8_t dlss_mode = 0;
  uint8_t dlss45_mode = 0;
  uint8_t fsr1_mode = 0;
  bool upscaler_flag = false;
  bool infinite_bombs = false;
  bool infinite_lives = false;
  bool planet_select_cheat = false;
  bool planet_cheat_active = false;
  bool god_mode_setting = false;  // the value last given to set_god_mode
  bool infinite_boost = false;
  uint8_t default_laser = 0;
  uint8_t selected_level = 0;  // level select: 0 off, else the map "LEVEL" tens "_" units
  uint8_t stereo_output = 0;
  uint16_t stereo_separation = 16;
  uint16_t stereo_convergence = 1024;
  uint16_t stereo_reticle_depth = 0;
  bool apply_default_laser = true;  // default_laser still has to reach the player
  uint8_t chromatic_aberration = 0;
  uint8_t hdr_effect = 0;
  uint8_t world_effect_intensity = 100;
  bool runtime_options_running = false;
  bool menu_toggle_request = false;
  bool restart_requested = false;
  bool vsync = false;
  RendererMode renderer_mode = RendererMode::kGpu;
  uint8_t gpu_renderer = 0;
  bool modern_renderer_allowed = false;
  bool msu1_enabled = false;
  bool msu1_available = true;
  bool rumble = true;
  uint8_t music_volume = 100;
  uint8_t sfx_volume = 100;
  bool on_screen_controls = true;
  bool swap_face_buttons = false;
  bool menu_left_right_held = false;
  uint16_t menu_button_latch = 0;
  CrosshairColour crosshair_colour = CrosshairColour::kGreen;
  RenderScale render_scale = RenderScale::kScale1;

  // Front-end presentation: the planet map, the stage results and the briefing.
  bool ship_arrived = false;
  bool confirm_before_selection = false;
  uint8_t destination_planet = 0;
  uint8_t results_percent = 0;
  uint8_t results_counter = 0;
  uint16_t results_score = 0;
  uint16_t results_total = 0;
  uint32_t briefing_text_1 = 0;  // ROM addresses of the two text blocks
  uint32_t briefing_text_2 = 0;
  uint8_t briefing_shown_1 = 0;
  uint8_t briefing_length_1 = 0;
  uint8_t briefing_shown_2 = 0;
  uint8_t briefing_length_2 = 0;
  uint8_t briefing_delay = 0;
  uint8_t briefing_type_step = 0;
  uint16_t briefing_done_ticks = 0;
  uint16_t briefing_exit_countdown = 0;
  uint8_t planet_zoom_countdown = 0;
  uint8_t briefing_fade_level = 0;
  bool briefing_variant = false;
  bool briefing_active = false;
  bool route_active = false;  // "WHICHROUTE" holds the planet map's route numbering
  bool route_lines_drawn = false;

  // Read-out state for the renderers.
  CircleEffectState circle_effect;
  ColourWindow colour_window;
  uint8_t window_wipe_kind = 0;  // "M_WINWBGLOG" while "DOAWIPE" is set

  // Input beside the first pad.
  std::array<input::TickInput, 4> secondary_inputs{};  // players two to five
  int16_t mouse_dx = 0;
  int16_t mouse_dy = 0;
  uint8_t pointer_buttons = 0;
  uint8_t scope_x = 138;  // light-gun position
  uint8_t scope_y = 98;
  uint16_t keypad_buttons = 0;

  // Sound service.
  uint8_t music_handshake_timer = 0;
  uint8_t music_resend_timer = 0;
  uint8_t music_resend_reload = 0;
  bool music_resend_pending = false;
  bool music_stopped_for_death = false;
  std::optional<uint16_t> deferred_msu_track;
  uint16_t deferred_msu_delay = 0;
  bool deferred_msu_repeat = false;
  std::optional<uint8_t> remembered_boss_music;
  bool boss_music_message = false;
  std::vector<uint32_t> player_map_strategies;  // ROM addresses; only ever searched
  uint64_t apu_upload_generation = 0;

  // Stage exit and ending.
  bool results_task_running = false;
  bool results_task_done = false;
  bool final_stage_cleared = false;
  bool direct_stage_launch = false;
  uint8_t level_exit_code = 0;
  uint8_t special_exit_frames = 0;
  bool end_sequence_running = false;
  bool ending_task_active = false;
  bool ending_reached = false;
  bool paused = false;

  // --- Logic tick, input and sound requests, pacing, setters ---------------------------------

  // One logic tick: completes the video phases it spans, then hands the whole tick to the
  // current screen's handler or runs one frame of the cartridge game. ROM call failures
  // (Wdc65816ExecutionError) and strategy-list overruns propagate; only "CIRCLEOBJ" is put back
  // on the way out.
  GameTickResult tick(const input::TickInput& input);

  // The cartridge's pad variables from the first pad; in the OV edition also the other players,
  // the mouse, the light gun and the keypad.
  void write_input(const input::TickInput& input);
  // Players two to five: all four cleared, then the first min(count, 4) copied.
  void set_secondary_inputs(std::span<const input::TickInput> inputs);
  // Once per video phase: the music handshake on sound port 0 and the effect ring on port 3;
  // every command sent on port 3 is appended to `sound_commands`.
  void service_audio_irq(std::vector<uint8_t>& sound_commands);
  // Into the port-3 ring ("SDPORT3"); a full ring (15 waiting) drops the command.
  void queue_sound_effect(uint8_t command);
  void request_music(uint8_t music);
  void request_msu_music(uint16_t track, bool loop);
  void defer_msu_music(uint16_t track, bool loop, uint16_t delay);
  void set_player_control(bool enabled);
  void stop_music_on_player_death();
  bool ov_mouse_control_enabled() const;
  bool ov_scope_control_enabled() const;

  // Pacing: the phases the next tick spans, whether it is due, where between two ticks the
  // picture lies, and the per-phase work of the front end and the display.
  PaceDecision pace_decision() const;
  uint8_t required_video_phases() const;
  bool logic_tick_ready() const;
  double logic_interpolation_alpha(double fraction) const;
  CompletedVideoPhases complete_video_phases_for_tick();
  std::optional<double> draw_list_pressure() const;
  void present_frame();

  // Validating setters: an effect byte outside its slot's set becomes 0; an environment set with
  // any value beyond its bound becomes all zeros.
  void set_extra_effects(uint8_t world_distortion, uint8_t model_special, uint8_t world_special);
  void set_environment(const std::array<uint8_t, 6>& values);
  // Object handles and the record pointers the cartridge keeps in console RAM.
  uint16_t native_pointer(uint16_t handle) const;
  uint16_t handle_from_native_pointer(uint16_t pointer) const;

  // Native pre-game menu, level select, language and god mode: what the driver calls.
  // One tick of the menu: the pre-game menu's flow state, or the options over a running game.
  GameTickResult tick_pregame_menu(const input::TickInput& input);
  // Opens the options over a running game or closes them; false when it did neither.
  bool toggle_runtime_options();
  // Back from one of the driver's own screens: the options page with `row` selected, and B,
  // Start and A latched until released.
  void return_to_pregame_options(uint8_t row);
  // 0, then every "LEVELt_u" map the symbol map names, as 10 t + u (t up to 3, OV edition 7).
  std::vector<uint8_t> selectable_levels() const;
  void set_selected_level(uint8_t id);      // 0 unless the id is selectable
  std::string selected_level_name() const;  // "OFF", or "LEVEL1_3" for 13
  void set_language(uint8_t value);         // 0-5 (else 0); refreshes the language's graphics
  void set_god_mode(bool on);
  // Scripted test situations (scripted_situations.cpp): the map machine starts at a script
  // address for the player object and advances the distance by 1; a ROM routine with A as given
  // and the construction's other registers, returning the instructions it ran.
  void start_map_at(uint32_t script);
  uint64_t call_rom_routine(uint32_t routine, uint64_t limit, uint16_t a);

  // --- View and culling, read-outs, frame palette, screen effects, front-end rules -----------

  // The camera of the game frame: "VIEWPOSX", "VIEWROTXW" and both matrices in ROM RAM, and the
  // projected aim point ahead of the player's ship.
  void calculate_view();
  // Marks each object's visibility, orders tracked_handles from far to near and removes the
  // objects left behind the camera; returns the instructions of the removal routines.
  uint64_t update_view_flags_and_cull();

  // Read-outs for the renderers, once per presented frame; they change nothing.
  MeterState meter_state() const;       // through bus reads
  MeterState peek_meter_state() const;  // through side-effect-free peeks
  CircleEffectState circle_effect_state() const;
  WindowWipeState window_wipe_state() const;
  DialogueState dialogue_state() const;
  StageResultsState stage_results_state() const;
  BriefingState briefing_state() const;
  PlanetPresentationState planet_presentation_state() const;
  PaletteWords palette_words() const;  // the 16 words at "GAMEPALBUFF"
  int model_scale_multiplier() const;  // 1, 2 or 4
  std::optional<uint16_t> model_colour_table_override() const;
  uint16_t dust_point_count() const;              // 120 or 511
  uint8_t game_over_background_subtract() const;  // 0-31

  // What the tick prepares for the read-outs.
  void calculate_meters();
  // Follows "INTERNALPLAYPT" to the player object when it names an active one.
  void refresh_player_reference();
  // OV edition, training and levels: the frame counter, then the coprocessor bitmap.
  void draw_ov_transfer_overlay(GameTickResult& result);

  // Screen effects of one game frame.
  void update_circle_effect();      // after "DO_CIRCLE_EXPLOSION_L": centre and circle_effect
  uint64_t update_colour_window();  // colour_window; returns the instructions it ran
  // After "PALGOTO_L" and "FADEPALTO_L", OV edition only; returns the instructions it ran.
  uint64_t run_ov_palette_fade_schedule();
  void apply_frame_palette();  // colour memory: base palette, flashes, OV palette cycles

  // Front-end rules of the title, intro, controls, training and game-over screens, after the
  // frame; they read the unfiltered input and add the instructions of their ROM calls to the
  // result.
  void apply_frontend_rules(const input::TickInput& input, GameTickResult& result);

  // --- Save state ------------------------------------------------------------------------------

  // The simulation's save section ("GAM" version 1, bound to this ROM image): the host fields,
  // the object pool, map machine, particle and dust sections, then the trailing settings. A save
  // changes nothing.
  std::vector<uint8_t> save_state() const;
  // A new simulation rebuilt from a section over this one's ROM image and symbol map, checked
  // whole before it is returned; the options a save never carries come from this simulation,
  // which is left unchanged. Every refusal throws with the reason.
  std::unique_ptr<GameSimulation> restored_state(std::span<const uint8_t> bytes) const;
  // Exchanges the whole contents of two simulations (the driver's load swaps the restored one
  // in); nothing happens for the object itself.
  void swap_state(GameSimulation& other);

 private:
  enum class SymbolPass { kRequired, kOptional, kOvEdition };

  // Construction steps (game_simulation.cpp, game_symbol_bindings.cpp, planet_campaign.cpp).
  void bind_symbol_rows(SymbolPass pass);
  bool ov_symbols_complete() const;
  void collect_player_map_strategies();
  void find_credits_resume_point();
  void bind_ov_edition();
  PlanetMapRoutines active_planet_map_routines() const;
  PlanetMapRoutines second_planet_map_routines() const;
  void load_active_planet_map_routines(const PlanetMapRoutines& routines);
  bool planet_map2_complete() const;
  void boot_cartridge(std::span<const uint8_t> cartridge_ram);
  void upload_sprite_palette();
  void create_player();
  void enter_start_map(const std::string& start_map_name, bool native_map_init);
  // A ROM routine with the construction's registers (A, X, Y, D = 0, S = $01FF, DB = $00,
  // P = $24) and X as given.
  void call_routine(uint32_t routine, uint64_t limit, bool service_transfers = false,
                    uint16_t x = 0);

  // Screen entries and map starts (game_flow_entries.cpp, level_launch.cpp, route_table.cpp,
  // game_over_continue.cpp, ending_sequence.cpp).
  void enter_pregame_menu();
  void enter_title();
  void enter_intro();
  void enter_controls(GameFlowState flow, uint8_t choice);
  void enter_game_over();
  void enter_continue_screen();
  void enter_credits();
  void start_initial_route();
  void configure_route_for_map(const std::string& name);
  void initialize_native_map(uint32_t map);
  void start_map(const std::string& name);
  void set_flow(GameFlowState flow, FrontendPhase phase);

  // --- Logic tick, input and sound requests, pacing ------------------------------------------

  // Console RAM through the bus, by bound address.
  uint8_t ram_byte(uint32_t address) const { return map_vm.read_native_byte(address); }
  uint16_t ram_word(uint32_t address) const { return map_vm.read_native_word(address); }
  void set_ram_byte(uint32_t address, uint8_t value) { map_vm.write_native_byte(address, value); }
  void set_ram_word(uint32_t address, uint16_t value) { map_vm.write_native_word(address, value); }
  // A ROM routine from the tick's registers (A, X, Y, D = 0 unless given, S = $01FF, DB = $00,
  // P = $24); returns the instructions it ran.
  uint64_t run_routine(uint32_t routine, uint64_t limit, bool transfers, uint16_t a = 0,
                       uint16_t x = 0);
  // The screen is dark (fade over, display black) or lit (fade over, full brightness).
  bool screen_dark() const;
  bool screen_lit() const;
  // Any radio message counter running, read through side-effect-free peeks.
  bool radio_message_showing() const;
  uint8_t peek_byte(uint32_t address) const;

  // Tick steps (logic_tick.cpp, game_frame.cpp).
  void remember_boss_music();
  std::optional<GameTickResult> restart_from_ending(const input::TickInput& input);
  std::optional<GameTickResult> run_stage_results_screen(const input::TickInput& input);
  GameTickResult run_game_frame(const input::TickInput& input, uint8_t phases);
  bool title_background_showing() const;
  bool hidden_title_combination(const input::TickInput& input) const;
  input::TickInput filtered_input(const input::TickInput& input) const;
  void service_video_phase_interrupts(uint8_t phases, std::vector<uint8_t>& sound_commands,
                                      bool count_frames);
  uint64_t run_ov_frame_requests();
  uint64_t run_circle_effect();
  uint64_t run_background_scroll();
  void apply_cheats_before_strategies(const input::TickInput& input, uint16_t& bombs,
                                      std::vector<uint16_t>& nukes);
  void run_object_strategies(GameTickResult& result);
  void copy_controller_history();
  void advance_dust();
  uint64_t run_radio_messages();
  void queue_message_end_sound();
  void count_cartridge_frames();

  // Video-phase work (video_phase.cpp).
  void start_deferred_msu_track();
  void advance_phase_timers();
  void advance_planet_map_phase();
  void advance_planet_briefing();
  void type_briefing_text();
  void queue_typing_sound(uint32_t text, uint8_t count);

  // The enhanced edition's own pre-game menu, a task of the cartridge (ov_pregame_menu.cpp): its
  // entry, from the title and after the ending, and its tick.
  GameTickResult tick_ov_pregame_menu(const input::TickInput& input);
  void enter_ov_pregame_menu(bool page3);

  // Native pre-game menu, level launch, scene transitions, front-end screens and god mode.
  friend struct GameSimulationTestAccess;
  void reset_scene_transition_state();
  void launch_pending_stage();
  bool launch_selected_level();
  void apply_title_logo();
  void enter_training();
  void apply_control_type();
  void update_control_screen_sprites();
  void load_control_screen_sprites();
  void reload_control_screen_palette();
  void apply_god_mode_state();
  // `bombs_before`: the bomb handles that existed before the frame's strategies ran.
  void service_god_nuke(const input::TickInput& input, const std::vector<uint16_t>& bombs_before);
  void detonate_god_nuke();
  // The menu tick's steps 1 to 7; false on the two returns that carry no sound-port writes.
  bool run_pregame_menu(const input::TickInput& input, GameTickResult& result);
  // START GAME, RESUME or the Start button; false when the tick must end without sound-port
  // writes.
  bool choose_menu_start();

  // --- View and culling, read-outs, frame palette, screen effects, front-end rules -----------
  // (console_access.cpp, renderer_readouts.cpp, frontend_rules.cpp)
  template <typename Byte, typename Word>
  MeterState meters_from(Byte&& byte, Word&& word) const;
  uint16_t peek_word(uint32_t address) const;
  void copy_words_to_cgram(uint32_t source, uint16_t first_colour, size_t count);
  uint64_t title_rules(const input::TickInput& input);
  void intro_rules(const input::TickInput& input);
  uint64_t controls_test_flight_rules(const input::TickInput& input);
  void controls_menu_rules(const input::TickInput& input);
  uint64_t training_rules(const input::TickInput& input);
  void game_over_rules(const input::TickInput& input);

  // --- Planet map and route table, planet presentation, level exit and results, game over,
  // continue screen, credits and ending --------------------------------------------------------

  // Route table (route_table.cpp). The planet map numbers routes 0 and 1 the other way round
  // from the level maps ("LEVEL1_n" is route 0); `route_active` tells which numbering
  // "WHICHROUTE" holds. The walk throws std::runtime_error for a route of 12 or more, a route
  // that ends too early, a bad choice slot, an unterminated path, an unknown record type and
  // 512 records passed without reaching the stage.
  uint32_t resolve_route_stage(uint16_t stage);
  uint32_t selected_route_stage(uint16_t stage);  // whatever numbering "WHICHROUTE" holds
  void swap_route_numbering();                    // "WHICHROUTE" XOR 1 when it is 0 or 1
  void switch_planet_campaign(bool second);       // OV edition: reloads the route choice

  // Planet map entry, tick, cheat and route lines (planet_map.cpp, planet_cheat.cpp,
  // planet_route_lines.cpp).
  void enter_planet_map(bool first, uint32_t pending_map, bool confirm);
  GameTickResult tick_planet_map(const input::TickInput& input);
  void choose_planet_route(const input::TickInput& input);
  void wait_for_planet_stage(const input::TickInput& input);
  bool tick_planet_cheat(const input::TickInput& input);
  void redraw_cheat_route();
  void set_planet_route_lines(bool show, bool whole);
  void redraw_planet_route(bool whole);
  uint8_t redraw_post_level_route();
  void write_pending_map_to_newmap();
  void upload_sprite_block();
  // A near routine of the planet map's, with the construction's registers; returns them.
  Wdc65816Registers run_near_routine(uint32_t routine, uint64_t limit, bool transfers);

  // Planet presentation and briefing (planet_presentation.cpp, planet_briefing.cpp).
  void animate_planet_frame(bool advance);
  void draw_selected_planet(bool centre, bool advance);
  void advance_planet_rotation();
  void update_planet_ship_sprite();
  void begin_planet_selection_sequence();
  void prepare_planet_briefing_graphics();
  void begin_planet_briefing();

  // Level exit and stage results (level_exit.cpp, stage_results.cpp, transfer_request.cpp).
  void service_level_exit();
  void begin_score_task();
  void begin_special_exit(bool fast);
  void update_special_exit();
  void begin_stage_results();
  void complete_results_task();
  void finish_stage_results();
  void append_stage_entry(uint8_t entry);  // one byte at "SPECBUF" + "SPECPTR"
  void advance_retail_stage_tally();
  GameTickResult tick_stage_results(const input::TickInput& input);
  void service_transfer_request();
  void run_background_request();

  // Game over and continue screen (game_over_continue.cpp).
  void set_all_lives();
  void load_continue_screen_graphics();
  GameTickResult tick_continue_screen(const input::TickInput& input);
  void continue_current_stage();
  void draw_continue_ship();
  void update_continue_sprites();

  // Credits, ending and score tasks, music fade, radio messages (ending_sequence.cpp,
  // ending_presentation.cpp).
  void begin_end_game_sequence();
  std::array<uint32_t, 3> ending_task_stops() const;
  GameTickResult tick_end_game_sequence(const input::TickInput& input);
  std::vector<uint16_t> ending_painter_order() const;
  void update_ending_circle_and_palette();
  void advance_msu_fade();
  void clear_communications();

  // --- OV pre-game menu and save state -------------------------------------------------------
  void run_ov_menu_frame(const input::TickInput& menu_input, GameTickResult& result);
  void hand_ov_menu_to_briefing(GameTickResult& result);
  Wdc65816TaskResult resume_ov_menu_task(std::initializer_list<uint32_t> stops);
  void clear_ov_speed_options();
  void take_ov_menu_god_mode();
  // Member-wise moves for swap_state alone: they leave the map machine and the scheduler
  // pointing into the other object until point_parts_at_own_members.
  GameSimulation(GameSimulation&&);
  GameSimulation& operator=(GameSimulation&&);
  void point_parts_at_own_members();
};

}  // namespace zorvane::simulation
