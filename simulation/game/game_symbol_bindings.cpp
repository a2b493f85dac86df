// The binding table and the passes that bind it. The rows follow the host state's declaration
// order; construction binds the required rows first, then the optional ones, and the OV rows
// only once the ROM has shown itself to be the OV edition.
#include "simulation/game/game_symbol_bindings.h"

#include <type_traits>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

using assets::SymbolSpace;
using G = GameSimulation;

// The kinds of the binding table, one letter each: R a RAM name and M a ROM name, both required;
// r a work-RAM name, m a ROM name and c a cartridge-RAM name, all optional.
template <typename Field>
constexpr GameSymbolBinding row(const char* name, SymbolSpace space, SymbolNeed need,
                                Field G::*field) {
  // The field's type picks the slot at compile time. The branch not taken is discarded for that
  // instantiation, which is needed because a pointer to a 16-bit member cannot initialise the
  // 32-bit slot, nor the other way round. A member of a third type fits neither slot and fails to
  // compile.
  if constexpr (std::is_same_v<Field, uint16_t>) {
    // The wide slot stays null and the narrow one is set. Exactly one of the two is non-null in a
    // row built here, so the loops below test only the wide slot to learn which width they hold.
    return {name, space, need, nullptr, field};
  } else {
    return {name, space, need, field, nullptr};
  }
}
// A template, unlike the optional builders below, so that the member's type is deduced and a
// required name can go into a 32-bit or a 16-bit field with the same spelling in the table. The
// address is cut to fit only when it is stored, not here.
template <typename Field>
constexpr GameSymbolBinding R(const char* name, Field G::*field) {
  // The general RAM space is enough here. A required row is not looked up by its exact space; the
  // binding pass only asks whether it is ROM or not, and sends everything else to the RAM lookup.
  return row(name, SymbolSpace::kRam, SymbolNeed::kRequired, field);
}
// Shares the width deduction of the RAM builder; the ROM space is what steers the row to
// rom_symbol instead of ram_symbol when the required pass reaches it.
template <typename Field>
constexpr GameSymbolBinding M(const char* name, Field G::*field) {
  return row(name, SymbolSpace::kRom, SymbolNeed::kRequired, field);
}
// Takes 32-bit members only, so passing a 16-bit field is a compile error. That keeps the
// truncating store in the binding pass confined to required rows.
constexpr GameSymbolBinding r(const char* name, uint32_t G::*field) {
  // The exact space matters for optional rows, because it is handed on to the symbol lookup
  // unchanged. A name that the lookup does not find in this space leaves the field at zero rather
  // than stopping the pass, so users of the field have to treat zero as absent.
  return row(name, SymbolSpace::kWorkRam, SymbolNeed::kOptional, field);
}
constexpr GameSymbolBinding m(const char* name, uint32_t G::*field) {
  // Same need as the work-RAM builder but a different space, so a routine or data label is
  // searched for among ROM names. For instance ROUTECHANGE1_L ends up as zero when the lookup has
  // no entry for it.
  return row(name, SymbolSpace::kRom, SymbolNeed::kOptional, field);
}
// In the table this builder appears only inside ov(), so its optional need is replaced each time
// and the cartridge-RAM names are bound in the OV pass, not in the optional one.
constexpr GameSymbolBinding c(const char* name, uint32_t G::*field) {
  return row(name, SymbolSpace::kCartridgeRam, SymbolNeed::kOptional, field);
}
// Bound for the OV edition only, where the name must be found; or may be absent.
constexpr GameSymbolBinding ov(GameSymbolBinding binding) {
  // The row arrives by value, so only this copy changes: name, space and member pointer are kept
  // and the need alone is replaced. Wrapping r("CONT1", ...) therefore still searches work RAM for
  // CONT1, but in the OV pass, and its absence then counts against ov_symbols_complete.
  binding.need = SymbolNeed::kOv;
  return binding;
}
// Works like ov() with one difference in outcome: the row is bound in the same OV pass, but the
// completeness check passes over it. COLORTRIP and DOPALSTUFF_L use it, so either may stay at zero
// without making the edition count as incomplete.
constexpr GameSymbolBinding ov_may_be_absent(GameSymbolBinding binding) {
  // This need must stay distinct from the plain OV one, since the completeness check compares for
  // that single value. Using the plain need here would turn a missing name into a failed check.
  binding.need = SymbolNeed::kOvMayBeAbsent;
  return binding;
}

// Required, optional and OV rows can be mixed freely because each pass filters by need, and a new
// name needs only a row here to be both bound and checked. A name may occur twice if the rows
// target different fields: CLB2 fills clb2_address in the required pass and ov_clb2_address in the
// OV pass, and TRANSFER_L fills transfer_l_address in the optional pass and ov_transfer_l_address
// in the OV pass. Keep such pairs apart, as merging them would leave one field unset.
constexpr GameSymbolBinding kBindings[] = {
    // player pointer and pad 1
    R("INTERNALPLAYPT", &G::internalplaypt_address),
    R("CONT0", &G::cont0_address),
    R("CONTL0", &G::contl0_address),
    R("CONT0L", &G::cont0l_address),
    R("CONTL0L", &G::contl0l_address),
    R("LASTCONT0", &G::lastcont0_address),
    R("LASTCONTL0", &G::lastcontl0_address),
    R("TRIG0", &G::trig0_address),
    R("JOY1L", &G::joy1l_address),
    // pad 2 and extra players
    ov(r("CONT1", &G::cont1_address)),
    ov(r("CONTL1", &G::contl1_address)),
    ov(r("CONT1L", &G::cont1l_address)),
    ov(r("TRIG1", &G::trig1_address)),
    ov(r("JOY2L", &G::joy2l_address)),
    ov(r("LASTCONT1", &G::lastcont1_address)),
    ov(r("LASTCONTL1", &G::lastcontl1_address)),
    ov(r("MULTITAPMODE", &G::multitapmode_address)),
    ov(r("NUMPLAYERS", &G::numplayers_address)),
    ov(r("CON1", &G::con1_address)),
    ov(r("CON2", &G::con2_address)),
    ov(r("CON3", &G::con3_address)),
    ov(r("CON4", &G::con4_address)),
    ov(r("CON5", &G::con5_address)),
    ov(r("LASTCON3", &G::lastcon3_address)),
    ov(r("LASTCON4", &G::lastcon4_address)),
    ov(r("LASTCON5", &G::lastcon5_address)),
    // mouse, light gun and keypad
    ov(r("MOUSEMODE", &G::mousemode_address)),
    ov(r("MOUSE_CON1", &G::mouse_con1_address)),
    ov(r("MOUSE_Y1", &G::mouse_y1_address)),
    ov(r("MOUSE_X1", &G::mouse_x1_address)),
    ov(r("MOUSE_SW1", &G::mouse_sw1_address)),
    ov(r("MOUSE_SWT1", &G::mouse_swt1_address)),
    ov(r("MOUSE_SB1", &G::mouse_sb1_address)),
    ov(r("SCOPEMODE", &G::scopemode_address)),
    ov(r("SCOPE_NO_LATCH_FLAG", &G::scope_no_latch_flag_address)),
    ov(r("SCOPE_HELD", &G::scope_held_address)),
    ov(r("SCOPE_NEW", &G::scope_new_address)),
    ov(r("SCOPE_PREV", &G::scope_prev_address)),
    ov(r("SCOPE_H", &G::scope_h_address)),
    ov(r("SCOPE_V", &G::scope_v_address)),
    ov(r("NTTMODE", &G::nttmode_address)),
    ov(r("JPREAD", &G::jpread_address)),
    ov(r("JPTRIG", &G::jptrig_address)),
    ov(r("JPPREV", &G::jpprev_address)),
    // palette, sound and game flags
    R("GAMEPALBUFF", &G::gamepalbuff_address),
    R("PAL0PALETTE", &G::pal0palette_address),
    R("SDGPT3", &G::sdgpt3_address),
    R("SDSPT3", &G::sdspt3_address),
    R("SDPORT3", &G::sdport3_address),
    R("SDPCK3", &G::sdpck3_address),
    R("PAUSESND", &G::pausesnd_address),
    R("SINGLESTEP", &G::singlestep_address),
    R("PSHIPFLAGS", &G::pshipflags_address),
    R("PSHIPFLAGS3", &G::pshipflags3_address),
    R("SPECWEPCNT", &G::specwepcnt_address),
    R("SPECIALDELAY", &G::specialdelay_address),
    R("BOSSFLAGS", &G::bossflags_address),
    R("PSTRATFLAGS", &G::pstratflags_address),
    R("DOINGWIPE", &G::doingwipe_address),
    R("DOAWIPE", &G::doawipe_address),
    R("STAYBLACK", &G::stayblack_address),
    R("BGMCNT", &G::bgmcnt_address),
    R("BGM_MUSIC", &G::bgm_music_address),
    R("FADETORED", &G::fadetored_address),
    R("BGFLAGS", &G::bgflags_address),
    // background scroll
    M("CALCBGSCROLL_L", &G::calcbgscroll_l_address),
    M("CALCBG2VOFFSETS_L", &G::calcbg2voffsets_l_address),
    M("DMABG2VOFFSETS_L", &G::dmabg2voffsets_l_address),
    R("DOVOFS", &G::dovofs_address),
    M("DO_HPOSITIONS_L", &G::do_hpositions_l_address),
    M("DMAHPOS_L", &G::dmahpos_l_address),
    R("DOHOFS", &G::dohofs_address),
    R("HDMABG2HOFS2", &G::hdmabg2hofs2_address),
    R("BGSSCROLLZ", &G::bgsscrollz_address),
    R("OLDVIEWPOSZ", &G::oldviewposz_address),
    R("BG3SCROLLFLAG", &G::bg3scrollflag_address),
    R("BG3SCROLL", &G::bg3scroll_address),
    // frame routines
    M("DOSOUNDS_L", &G::dosounds_l_address),
    M("SETBLACK_L", &G::setblack_l_address),
    M("UPDATE_OBJECTS_L", &G::update_objects_l_address),
    M("PALGOTO_L", &G::palgoto_l_address),
    M("FADEPALTO_L", &G::fadepalto_l_address),
    // flash effects
    r("FLASHTUNNELON", &G::flashtunnelon_address),
    r("FLASHBG", &G::flashbg_address),
    r("RAND", &G::rand_address),
    r("REDTUNNEL", &G::redtunnel_address),
    r("THUNDERCOL", &G::thundercol_address),
    // OV colour trip
    ov_may_be_absent(r("COLORTRIP", &G::colortrip_address)),
    // sprites, effects and strategies
    M("DO_SPRITES_L", &G::do_sprites_l_address),
    M("DO_CIRCLE_EXPLOSION_L", &G::do_circle_explosion_l_address),
    M("DO_WINDOW_WIPE_L", &G::do_window_wipe_l_address),
    m("FIND_WINDOW_PRI_L", &G::find_window_pri_l_address),
    r("WINDOWPTR", &G::windowptr_address),
    r("WINDOWARRAY", &G::windowarray_address),
    m("BOSS8SHRAP_STRAT", &G::boss8shrap_strat_address),
    r("BG2YSCROLL", &G::bg2yscroll_address),
    M("FRIENDS_MESSAGES_L", &G::friends_messages_l_address),
    ov(m("FRIENDS_MESSAGES2_L", &G::friends_messages2_l_address)),
    M("GENERATE_COLLIST_L", &G::generate_collist_l_address),
    R("INIT_STRATS_RAM_L", &G::init_strats_ram_l_address),
    M("RESTART_L", &G::restart_l_address),
    M("REMOVEDEADAL_L", &G::removedeadal_l_address),
    R("GAMEFLAGS", &G::gameflags_address),
    R("M_PARTICLESON", &G::m_particleson_address),
    M("DOBGREQ_L", &G::dobgreq_l_address),
    M("SETBGINFOREQ_L", &G::setbginforeq_l_address),
    // level and route
    R("LEVELFINISHED", &G::levelfinished_address),
    R("STAGE", &G::stage_address),
    R("ROUTES", &G::routes_address),
    R("WHICHROUTE", &G::whichroute_address),
    ov(r("ACTUALROUTE", &G::actualroute_address)),
    R("CURRENTPLANET", &G::currentplanet_address),
    R("CURRENTLEVEL", &G::currentlevel_address),
    R("NEWMAP", &G::newmap_address),
    R("KESTOVMSG", &G::kestovmsg_address),
    M("STAGEPATHS", &G::stagepaths_address),
    M("INITGAME_L", &G::initgame_l_address),
    M("INITIALISE_L", &G::initialise_l_address),
    ov(m("INITIALISE2_L", &G::initialise2_l_address)),
    R("FIRSTDNLD", &G::firstdnld_address),
    M("CONTMAP", &G::contmap_address),
    M("TRAININGMAP", &G::trainingmap_address),
    // active planet-map routines
    M("INITPLANETS_L", &G::initplanets_l_address),
    M("SETUP_PLANETS_L", &G::setup_planets_l_address),
    M("SETUPPLANETPAL_L", &G::setupplanetpal_l_address),
    M("COPYLIGHT", &G::copylight_address),
    M("DRAWPLANETSPRITES", &G::drawplanetsprites_address),
    M("DRAWSELECTEDPLANET", &G::drawselectedplanet_address),
    M("DRAWPLANETINCENTRE", &G::drawplanetincentre_address),
    M("CLEARSCREEN", &G::clearscreen_address),
    M("DMA256SCREEN", &G::dma256screen_address),
    M("SWITCHBUFFER_FAST", &G::switchbuffer_fast_address),
    M("DRAWROUTENAME", &G::drawroutename_address),
    M("DRAWPLANETLINES_L", &G::drawplanetlines_l_address),
    M("UNDRAWPLANETLINES_L", &G::undrawplanetlines_l_address),
    M("MOVESHIPALONGPATH", &G::moveshipalongpath_address),
    M("STARTPLANETPOS", &G::startplanetpos_address),
    // OV campaign switch
    ov(r("MAP2", &G::map2_address)),
    // planet and controls screens
    M("MYCRAPCHARS", &G::mycrapchars_address),
    R("SHIPXY", &G::shipxy_address),
    R("NEWSHIPXY", &G::newshipxy_address),
    R("FLASHSHIP", &G::flashship_address),
    R("SHIPANGLE", &G::shipangle_address),
    R("X1", &G::x1_address),
    R("Y1", &G::y1_address),
    R("LIGHTX", &G::lightx_address),
    R("LIGHTY", &G::lighty_address),
    R("LIGHTZ", &G::lightz_address),
    R("M_LXPOS", &G::m_lxpos_address),
    R("M_LYPOS", &G::m_lypos_address),
    R("M_LZPOS", &G::m_lzpos_address),
    R("MSPR_PAL", &G::mspr_pal_address),
    M("CONTSPRITES", &G::contsprites_address),
    M("SET_C_TYPE", &G::set_c_type_address),
    M("RESET_SPRITES_L", &G::reset_sprites_l_address),
    ov(m("SELECTNEXTSHIP_L", &G::selectnextship_l_address)),
    ov(m("SELECTPREVSHIP_L", &G::selectprevship_l_address)),
    ov(m("SETSHIP", &G::setship_address)),
    ov(r("CURR_SHIP", &G::curr_ship_address)),
    ov(r("KEYRDOWN", &G::keyrdown_address)),
    ov(r("KEYLDOWN", &G::keyldown_address)),
    R("CONTEXIT", &G::contexit_address),
    R("C_TYPE", &G::c_type_address),
    R("BG2HOFSREQ", &G::bg2hofsreq_address),
    R("BG2VOFSREQ", &G::bg2vofsreq_address),
    R("DEFAULTTRAIN", &G::defaulttrain_address),
    R("LIVES", &G::lives_address),
    R("SPRITESPOS", &G::spritespos_address),
    R("SPRITEBLK", &G::spriteblk_address),
    M("OBJ2CCR", &G::obj2ccr_address),
    R("OBJ2PAC", &G::obj2pac_address),
    R("M_VANISHX", &G::m_vanishx_address),
    R("M_VANISHY", &G::m_vanishy_address),
    // Optional: the stage exit takes another road when the cartridge has no route-change
    // routine, which a required lookup would rule out.
    m("ROUTECHANGE1_L", &G::routechange1_l_address),
    m("ROUTECHANGEBHOLE1_L", &G::routechangebhole1_l_address),
    m("ROUTECHANGEBHOLE2_L", &G::routechangebhole2_l_address),
    m("ROUTECHANGEBHOLE3_L", &G::routechangebhole3_l_address),
    M("FADEWHITE_L", &G::fadewhite_l_address),
    M("GAMEOVERINIT_L", &G::gameoverinit_l_address),
    M("BG_GAMEOVER_1", &G::bg_gameover_1_address),
    M("TITLEMAP", &G::titlemap_address),
    M("INTROMAP", &G::intromap_address),
    // OV front end
    ov(m("KIROY_CONTINUE_L", &G::kiroy_continue_l_address)),
    ov(r("SELF", &G::self_address)),
    ov(r("RANDOMIZEBG", &G::randomizebg_address)),
    ov(r("RESTART", &G::restart_address)),
    ov(m("BRIEFING_L", &G::briefing_l_address)),
    ov(r("STOPCOUNTING", &G::stopcounting_address)),
    ov(r("MENUSELECTED", &G::menuselected_address)),
    ov(r("CREDITS", &G::credits_address)),
    ov(r("PAGENUMBER", &G::pagenumber_address)),
    ov(r("KIROY_PTR", &G::kiroy_ptr_address)),
    ov(r("KIROY_SHAPE", &G::kiroy_shape_address)),
    ov(m("ZEPH_S", &G::zeph_s_address)),
    ov(r("BG2VOFSOVERRIDE", &G::bg2vofsoverride_address)),
    ov(r("FADEPALTOFXPINK", &G::fadepaltofxpink_address)),
    ov(r("FADEPALTOPELDRA", &G::fadepaltopeldra_address)),
    // OV cartridge-RAM options
    ov(c("M_BIGHEADMODE", &G::m_bigheadmode_address)),
    ov(c("M_BIGGERHEADMODE", &G::m_biggerheadmode_address)),
    ov(c("M_NANMODE", &G::m_nanmode_address)),
    ov(c("M_MOREDOTS", &G::m_moredots_address)),
    ov(c("M_DOBOOSTMETER", &G::m_doboostmeter_address)),
    ov(c("M_PLAYERB_HP", &G::m_playerb_hp_address)),
    ov(c("M_PLAYERB_HPACT", &G::m_playerb_hpact_address)),
    ov(c("M_DAMAGETWO", &G::m_damagetwo_address)),
    ov(c("M_PLAYERONEDEAD", &G::m_playeronedead_address)),
    ov(c("M_PLAYERTWOACTIVATED", &G::m_playertwoactivated_address)),
    ov(c("M_PLAYERTWO", &G::m_playertwo_address)),
    ov(c("M_TWOEXTRABYTES", &G::m_twoextrabytes_address)),
    // OV models, options and debugging
    ov(r("SHIELDUPTWO", &G::shielduptwo_address)),
    ov(m("NAN_C", &G::nan_c_address)),
    ov(m("FIREBODY_C", &G::firebody_c_address)),
    ov(m("BLUELAVABODY_C", &G::bluelavabody_c_address)),
    ov(m("STEALTH_C", &G::stealth_c_address)),
    ov(m("DASKELTEX_C", &G::daskeltex_c_address)),
    ov(r("GODMODE", &G::godmode_address)),
    ov(r("SCORED", &G::scored_address)),
    ov(m("CESTIMER_L", &G::cestimer_l_address)),
    ov(r("NOHUD", &G::nohud_address)),
    ov(r("DOTSSTARS", &G::dotsstars_address)),
    ov(r("DOTSFLAG", &G::dotsflag_address)),
    ov(r("NOSFX", &G::nosfx_address)),
    ov(r("NOSETPORT3", &G::nosetport3_address)),
    ov(r("BGMSFX", &G::bgmsfx_address)),
    ov(r("SETNEWBGM", &G::setnewbgm_address)),
    ov(r("CURSEDBGM", &G::cursedbgm_address)),
    ov(r("BGMTEST", &G::bgmtest_address)),
    ov(m("BGMPLAYLIST", &G::bgmplaylist_address)),
    ov(m("BGMPLAYLISTCURSED", &G::bgmplaylistcursed_address)),
    ov(r("TEXTPT", &G::textpt_address)),
    ov(r("FPSCOUNTERON", &G::fpscounteron_address)),
    ov(r("NOOBJMODE", &G::noobjmode_address)),
    ov(r("NOBGMODE", &G::nobgmode_address)),
    ov(r("FPSSPEED", &G::fpsspeed_address)),
    ov(r("NTSCPALSWAP", &G::ntscpalswap_address)),
    ov(r("DARKMODE", &G::darkmode_address)),
    ov(r("TEMPVAL5", &G::tempval5_address)),
    ov(r("TEMPVAL6", &G::tempval6_address)),
    // OV palette fades and text
    ov(m("PALFADETOPELDRA_L", &G::palfadetopeldra_l_address)),
    ov(m("PALFADETOPELDRB_L", &G::palfadetopeldrb_l_address)),
    ov(m("PALFADETOBRELM2_L", &G::palfadetobrelm2_l_address)),
    ov(m("PALFADERANDOM_L", &G::palfaderandom_l_address)),
    ov(m("PALFADETOTITLE_L", &G::palfadetotitle_l_address)),
    ov(m("PALFADETOBRELMNITE_L", &G::palfadetobrelmnite_l_address)),
    ov(m("PALFADETONEWSPACE1_L", &G::palfadetonewspace1_l_address)),
    ov(m("PALFADETONEWSPACE2_L", &G::palfadetonewspace2_l_address)),
    ov(m("PALFADETONEWSPACE3_L", &G::palfadetonewspace3_l_address)),
    ov(m("PALFADETONEWSPACE4_L", &G::palfadetonewspace4_l_address)),
    ov(m("PALFADETONEWSPACE5_L", &G::palfadetonewspace5_l_address)),
    ov(m("PALFADETOBLACK_L", &G::palfadetoblack_l_address)),
    ov(m("PALFADETOVRAQ_L", &G::palfadetovraq_l_address)),
    ov(m("PALFADETOFXGREEN_L", &G::palfadetofxgreen_l_address)),
    ov(m("PALFADETOFXDES_L", &G::palfadetofxdes_l_address)),
    ov(m("PALFADETOFXPINK_L", &G::palfadetofxpink_l_address)),
    ov(m("PALFADETOFXBLUE_L", &G::palfadetofxblue_l_address)),
    ov(m("FPSTEXT", &G::fpstext_address)),
    ov(r("PRINTPT", &G::printpt_address)),
    ov(r("OPEN_TEXT", &G::open_text_address)),
    ov(m("PRINTT_L", &G::printt_l_address)),
    ov(m("PRINTBD_L", &G::printbd_l_address)),
    ov(m("DO_BGM_RESET", &G::do_bgm_reset_address)),
    ov(m("DO_BGM_GENERIC_L", &G::do_bgm_generic_l_address)),
    ov(m("STRATDEBUG_L", &G::stratdebug_l_address)),
    ov(r("FREEZESTRATS", &G::freezestrats_address)),
    ov(r("DEBUGFLASH", &G::debugflash_address)),
    ov(r("DEBUGALIEN", &G::debugalien_address)),
    ov(r("DEBUGBACKUP", &G::debugbackup_address)),
    ov(m("TRIGGERDEFAULTS", &G::triggerdefaults_address)),
    ov(m("LOADDATA", &G::loaddata_address)),
    ov(r("MEMI", &G::memi_address)),
    ov(m("END_LEVEL_SEQ", &G::end_level_seq_address)),
    ov(m("TRANSFER_L", &G::ov_transfer_l_address)),
    ov(r("DOINGEND", &G::doingend_address)),
    ov(r("CROSSHAIRON", &G::crosshairon_address)),
    ov(r("CLA1", &G::cla1_address)),
    ov(r("CLA2", &G::cla2_address)),
    ov(r("CLB2", &G::ov_clb2_address)),
    ov(r("MACHINETYPE", &G::machinetype_address)),
    ov_may_be_absent(m("DOPALSTUFF_L", &G::dopalstuff_l_address)),
    // music and front-end screens
    M("DO_BGM_INIT", &G::do_bgm_init_address),
    M("DO_BGM_INTRO", &G::do_bgm_intro_address),
    M("DO_BGM_OPS", &G::do_bgm_ops_address),
    M("DO_BGM_TITLE", &G::do_bgm_title_address),
    M("DO_BGM_MAP", &G::do_bgm_map_address),
    R("EXITINTRO", &G::exitintro_address),
    R("ONCEWIPE", &G::oncewipe_address),
    M("SETCHARMAPKIRO_L", &G::setcharmapkiro_l_address),
    M("CLEARSPRITES_L", &G::clearsprites_l_address),
    M("KIRO_SPRITES_L", &G::kiro_sprites_l_address),
    M("DO_BGM_CONTINUE", &G::do_bgm_continue_address),
    R("KIROY_OPTION", &G::kiroy_option_address),
    R("KIROY_FRAME", &G::kiroy_frame_address),
    R("KIROY_FOOT", &G::kiroy_foot_address),
    R("BGKIROPAC", &G::bgkiropac_address),
    M("BGKIROCCR", &G::bgkiroccr_address),
    M("BGKIROPCR", &G::bgkiropcr_address),
    M("KOBJCCR", &G::kobjccr_address),
    R("MY_DEMO", &G::my_demo_address),
    R("VCHR_LOGBACK", &G::vchr_logback_address),
    R("VCHR_PHYSBACK", &G::vchr_physback_address),
    R("VSC_BASE2", &G::vsc_base2_address),
    R("VOBJ_BASE", &G::vobj_base_address),
    M("CREDITSMAP", &G::creditsmap_address),
    // end of game and music pack
    m("END_GAME_SEQ", &G::end_game_seq_address),
    m("TRANSFER_L", &G::transfer_l_address),
    m("ENDTRANS", &G::endtrans_address),
    m("CREDSTUFF", &G::credstuff_address),
    m("MAKETOTALSCORE2", &G::maketotalscore2_address),
    m("DO_BGM_STAFF", &G::do_bgm_staff_address),
    m("DO_BGM_QU4RLE", &G::do_bgm_qu4rle_address),
    m("MSUPLAY_L", &G::msuplay_l_address),
    r("MSUFADEFLAG", &G::msufadeflag_address),
    r("CURMSUVOLUME", &G::curmsuvolume_address),
    // view and camera
    R("PVIEWPOSX", &G::pviewposx_address),
    R("VIEWPOSX", &G::viewposx_address),
    R("VIEWSHAKEX", &G::viewshakex_address),
    R("VIEWFLOATX", &G::viewfloatx_address),
    R("PVIEWPOSZOFF", &G::pviewposzoff_address),
    R("VIEWTYPE", &G::viewtype_address),
    R("NOXROT", &G::noxrot_address),
    R("OUTVX", &G::outvx_address),
    R("OUTDIST", &G::outdist_address),
    R("PLAYER_TURNROT", &G::player_turnrot_address),
    R("PLROTZ", &G::plrotz_address),
    R("DOZROT", &G::dozrot_address),
    R("VIEWROTXW", &G::viewrotxw_address),
    R("MAT11W", &G::mat11w_address),
    R("WMAT11", &G::wmat11_address),
    R("VIEWTOOBJ", &G::viewtoobj_address),
    R("VIEWPT", &G::viewpt_address),
    R("VIEWBLK", &G::viewblk_address),
    R("SPLAYERFLYMODE", &G::splayerflymode_address),
    R("ARSEBANDX", &G::arsebandx_address),
    R("ARSEBANDY", &G::arsebandy_address),
    M("XANGLEXY_L", &G::xanglexy_l_address),
    M("YANGLEXY_L", &G::yanglexy_l_address),
    // player box, shield and meters
    R("PCBOXOBJ_B", &G::pcboxobj_b_address),
    R("PCBOXOBJ_LW", &G::pcboxobj_lw_address),
    R("PCBOXOBJ_RW", &G::pcboxobj_rw_address),
    R("SHIELDUP", &G::shieldup_address),
    R("BOOSTCNT", &G::boostcnt_address),
    R("M_DAMAGE", &G::m_damage_address),
    R("M_BOOSTANIM", &G::m_boostanim_address),
    R("M_SHIELDUP", &G::m_shieldup_address),
    R("M_METERS", &G::m_meters_address),
    R("M_BOSSHP", &G::m_bosshp_address),
    R("M_BOSSMAXHP", &G::m_bossmaxhp_address),
    // circle effect and window wipe
    R("CIRCLEANIM", &G::circleanim_address),
    R("CIRCLEOBJ", &G::circleobj_address),
    R("CIRCLERAD", &G::circlerad_address),
    R("CIRCLESRCBLUE", &G::circlesrcblue_address),
    R("CIRCLESRCGREEN", &G::circlesrcgreen_address),
    R("CIRCLESRCRED", &G::circlesrcred_address),
    R("CIRCLEAFF", &G::circleaff_address),
    R("M_BIGX", &G::m_bigx_address),
    R("M_BIGY", &G::m_bigy_address),
    R("M_WINWBGLOG", &G::m_winwbglog_address),
    R("M_WINBUF", &G::m_winbuf_address),
    R("M_WINBUF2", &G::m_winbuf2_address),
    // communications
    R("FRIENDS_MSG", &G::friends_msg_address),
    R("MSG_COUNT1", &G::msg_count1_address),
    R("MSG_COUNT2", &G::msg_count2_address),
    R("WHICHFRIEND", &G::whichfriend_address),
    R("FRIENDS_METER", &G::friends_meter_address),
    ov(r("FRIENDS_MSG2", &G::friends_msg2_address)),
    ov(r("MSG_COUNT12", &G::msg_count12_address)),
    ov(r("MSG_COUNT22", &G::msg_count22_address)),
    ov(r("WHICHFRIEND2", &G::whichfriend2_address)),
    R("M_FACEPTR", &G::m_faceptr_address),
    M("FACEDATA", &G::facedata_address),
    ov(m("FACEDATA2", &G::facedata2_address)),
    M("MESSAGES", &G::messages_address),
    ov(m("MESSAGES2", &G::messages2_address)),
    // score and wingmen
    R("PLAYERSCORE", &G::playerscore_address),
    R("SPECIALOBJTOTAL", &G::specialobjtotal_address),
    R("SPECIALS_DEAD", &G::specials_dead_address),
    R("DORVO", &G::dorvo_address),
    R("RILLAN", &G::rillan_address),
    R("TUBBET", &G::tubbet_address),
    R("SPECBUF", &G::specbuf_address),
    R("SPECPTR", &G::specptr_address),
    R("CLB2", &G::clb2_address),
    R("DONEACIRCLE", &G::doneacircle_address),
    // planet data
    M("PLANETNAMES", &G::planetnames_address),
    M("DOGCCR", &G::dogccr_address),
    M("DOGPCR", &G::dogpcr_address),
    M("PLANETSPRS", &G::planetsprs_address),
    M("PLANETPOS", &G::planetpos_address),
    R("M_RADIUS", &G::m_radius_address),
    R("M_ROTY", &G::m_roty_address),
    R("ROTY1", &G::roty1_address),
    // frame counters
    R("FRAMEC", &G::framec_address),
    R("FRAMER", &G::framer_address),
    R("FRAMERATE", &G::framerate_address),
    R("FRAMECOUNT", &G::framecount_address),
    R("FRAMES", &G::frames_address),
    R("FRAMESB", &G::framesb_address),
    // shapes and bosses
    M("NUKE", &G::nuke_shape),
    M("NULLSHAPE", &G::nullshape_shape),
    M("NUKEEXP_STRAT", &G::nukeexp_strat_address),
    M("BOSS_2_0", &G::boss_2_0_shape),
    M("BOSS_2_1", &G::boss_2_1_shape),
    M("BOSS_2_2", &G::boss_2_2_shape),
    M("BOSS_2_3", &G::boss_2_3_shape),
    M("BOSS_2_4", &G::boss_2_4_shape),
    M("BOSS_2_5", &G::boss_2_5_shape),
    M("VALGRITH", &G::valgrith_shape),
    M("VALGRITHCUBE", &G::valgrithcube_shape),
};

}  // namespace

// Gives code outside this file a read-only view of the table, which is otherwise hidden by the
// unnamed namespace. The view holds rows of all four needs, so a caller interested in one edition
// or in required names only has to filter by need itself.
std::span<const GameSymbolBinding> game_symbol_bindings() {
  // The array has static storage, so the span stays valid for the whole run and nobody has to own
  // or free it. Its length comes from the array type and follows the table as rows are added.
  return kBindings;
}

// Walks the whole table once and writes only the fields whose need belongs to the given pass,
// leaving the others as they were. Each need belongs to exactly one pass, so no row is written by
// two of them. Running a pass again repeats its lookups and overwrites the same fields. The
// optional and OV passes read through symbols, which must be set before they run.
void GameSimulation::bind_symbol_rows(SymbolPass pass) {
  // Translates a pass into the needs it covers. The mapping is one to one except for the OV pass,
  // which takes two needs, so a new need must be added to a case here or its rows will never be
  // bound.
  const auto in_pass = [pass](SymbolNeed need) {
    switch (pass) {
      case SymbolPass::kRequired:
        return need == SymbolNeed::kRequired;
      case SymbolPass::kOptional:
        return need == SymbolNeed::kOptional;
      case SymbolPass::kOvEdition:
        // Both OV needs are bound together and by the same lookup. What separates them is applied
        // later, in ov_symbols_complete, not while binding.
        return need == SymbolNeed::kOv || need == SymbolNeed::kOvMayBeAbsent;
    }
    // Reached only if the pass holds a value outside the named cases. No row then matches, and the
    // call leaves the fields untouched.
    return false;
  };
  for (const GameSymbolBinding& binding : kBindings) {
    // Skipping comes before any lookup, so a name that belongs to another pass is not even
    // searched for. This is what lets the required pass run on a ROM that has none of the OV
    // names.
    if (!in_pass(binding.need)) continue;
    uint32_t address;
    // Required rows go through the class's own lookups and their result is stored as it comes,
    // with no zero substituted here. The other three needs share the branch below, where absence
    // is an ordinary outcome.
    if (binding.need == SymbolNeed::kRequired) {
      // Only ROM is told apart here, and any other space is resolved as RAM. That is sufficient
      // because required rows come from R and M alone, which use just the two spaces kRam and
      // kRom.
      address =
          binding.space == SymbolSpace::kRom ? rom_symbol(binding.name) : ram_symbol(binding.name);
    } else {
      // An empty result becomes zero, which is the mark for a missing name in these fields. Take
      // FLASHBG: if work RAM has no such name, flashbg_address is set to 0, and this also clears
      // any value an earlier run had left there. The OV completeness check depends on this zero,
      // so a different fallback would have to be changed in both places.
      address = symbols->first(binding.name, binding.space).value_or(0);
    }
    // The wide slot decides, since a row fills one slot and leaves the other null. A row with both
    // slots null would go on to dereference a null member pointer, so rows should be built through
    // the helpers above.
    if (binding.field != nullptr) {
      this->*binding.field = address;
    } else {
      // Keeps only the low 16 bits, so a field of this width holds an offset and not the full
      // address: 0x7E1234 would be stored as 0x1234. The upper part is lost at this point, and
      // code using such a field has to know it from elsewhere. The cast makes the narrowing
      // explicit.
      this->*binding.narrow_field = static_cast<uint16_t>(address);
    }
  }
}

// Tells whether every name that the OV edition must have was found. It looks at the stored fields
// and does no lookups of its own, so the answer is meaningful only after bind_symbol_rows has run
// with the OV pass; before that it merely reflects what the fields held already.
bool GameSimulation::ov_symbols_complete() const {
  for (const GameSymbolBinding& binding : kBindings) {
    // Leaves out three kinds of row: required and optional ones, which other passes bind, and the
    // OV rows that may be absent. With all plain OV names present and COLORTRIP at zero, the
    // result is still true.
    if (binding.need != SymbolNeed::kOv) continue;
    // Mirrors the slot choice made when binding, so that the value tested is the one that was
    // written. A 16-bit field is widened without changing its value, which lets one comparison
    // with zero serve both widths.
    const uint32_t address =
        binding.field != nullptr ? this->*binding.field : this->*binding.narrow_field;
    // One missing name settles the matter, so the scan stops there. If KEYRDOWN alone was not
    // found, its field is zero and the result is false; the caller learns that something is
    // missing but not which name.
    if (address == 0) return false;
  }
  return true;
}

}  // namespace zorvane::simulation
