/*
 * Builds a small synthetic cartridge for tests: a ROM of stub routines, tables and map scripts,
 * with a symbol map naming them. Four cursors hand out addresses in banked ROM, bank $00, work RAM
 * and cartridge RAM; bytes go into `kit_` and names into `entries_`. `retail()` and `ov()` fill
 * both with an edition's names, after which a test can replace single entries. `build()` joins the
 * two into the finished image. A name must be entered before `address_of` is asked for it, which
 * fixes much of the order of the set-up.
 */
#include "tests/support/game_cartridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <stdexcept>

#include "tests/assets/decrunch_test_encoder.h"

namespace zorvane::testing {
namespace {

// ROM is handed out from the upper half of each bank, $8000 to $FFFF. The end bound is the first
// address that would follow in bank $04, so running out of bank $03 is caught by one comparison.
constexpr uint32_t kRomStart = 0x018000;
constexpr uint32_t kRomEnd = 0x048000;  // banks $01-$03
constexpr uint32_t kLowRomStart = 0x008000;
constexpr uint32_t kLowRomEnd = 0x010000;
constexpr uint32_t kRamEnd = 0x7F0000;  // work RAM in bank $7E, as the optional lookups want it
// The range holds 512 slots of `kRamVariableBytes`.
constexpr uint32_t kCartridgeRamStart = 0x70E000;
constexpr uint32_t kCartridgeRamEnd = 0x710000;
constexpr size_t kRamVariableBytes = 16;
constexpr size_t kDataBytes = 64;

// The object records' places in console RAM (the map machine's defaults spelled out).
constexpr uint32_t kRecords = 0x000338;
constexpr uint32_t kExtendedRecords = 0x7E2000;
constexpr uint32_t kActiveList = 0x0012AD;
constexpr uint32_t kFreeList = 0x0012AF;
constexpr uint32_t kBitmap = 0x702000;      // bank $70, below the cartridge-RAM options
constexpr uint32_t kRamRoutine = 0x000101;  // "INIT_STRATS_RAM_L", where the cartridge copies it

// A long return pops a bank byte besides the two-byte address that a near return pops. A routine
// entered in the wrong one of the lists below would leave its caller's stack off by one byte.
constexpr uint8_t kRtl = 0x6B;
constexpr uint8_t kRts = 0x60;
constexpr uint8_t kMapSpawn = 134;  // a map record that makes one object with the given fields
constexpr uint8_t kMapEnd = 2;

// RAM variables of both editions (the required and optional RAM names of the bindings, then
// those of the construction steps and of the strategy scheduler).
constexpr const char* kRamVariables[] = {
    "INTERNALPLAYPT", "CONT0", "CONTL0", "CONT0L", "CONTL0L", "LASTCONT0", "LASTCONTL0", "TRIG0",
    "JOY1L", "GAMEPALBUFF", "PAL0PALETTE", "SDGPT3", "SDSPT3", "SDPORT3", "SDPCK3", "PAUSESND",
    "SINGLESTEP", "PSHIPFLAGS", "PSHIPFLAGS3", "SPECWEPCNT", "SPECIALDELAY", "BOSSFLAGS",
    "PSTRATFLAGS", "DOINGWIPE", "DOAWIPE", "STAYBLACK", "BGMCNT", "BGM_MUSIC", "FADETORED",
    "BGFLAGS", "DOVOFS", "DOHOFS", "HDMABG2HOFS2", "BGSSCROLLZ", "OLDVIEWPOSZ", "BG3SCROLLFLAG",
    "BG3SCROLL", "FLASHTUNNELON", "FLASHBG", "RAND", "REDTUNNEL", "THUNDERCOL", "WINDOWPTR",
    "WINDOWARRAY", "BG2YSCROLL", "GAMEFLAGS", "M_PARTICLESON", "LEVELFINISHED", "STAGE", "ROUTES",
    "WHICHROUTE", "CURRENTPLANET", "CURRENTLEVEL", "NEWMAP", "KESTOVMSG", "FIRSTDNLD", "SHIPXY",
    "NEWSHIPXY", "FLASHSHIP", "SHIPANGLE", "X1", "Y1", "LIGHTX", "LIGHTY", "LIGHTZ", "M_LXPOS",
    "M_LYPOS", "M_LZPOS", "MSPR_PAL", "CONTEXIT", "C_TYPE", "BG2HOFSREQ", "BG2VOFSREQ",
    "DEFAULTTRAIN", "LIVES", "SPRITESPOS", "SPRITEBLK", "M_VANISHX", "M_VANISHY", "EXITINTRO",
    "ONCEWIPE", "KIROY_OPTION", "KIROY_FRAME", "KIROY_FOOT", "MY_DEMO", "VCHR_LOGBACK",
    "VCHR_PHYSBACK", "VSC_BASE2", "VOBJ_BASE", "MSUFADEFLAG", "CURMSUVOLUME", "PVIEWPOSX",
    "VIEWPOSX", "VIEWSHAKEX", "VIEWFLOATX", "PVIEWPOSZOFF", "VIEWTYPE", "NOXROT", "OUTVX",
    "OUTDIST", "PLAYER_TURNROT", "PLROTZ", "DOZROT", "VIEWROTXW", "MAT11W", "WMAT11", "VIEWTOOBJ",
    "VIEWPT", "VIEWBLK", "SPLAYERFLYMODE", "ARSEBANDX", "ARSEBANDY", "PCBOXOBJ_B", "PCBOXOBJ_LW",
    "PCBOXOBJ_RW", "SHIELDUP", "BOOSTCNT", "M_DAMAGE", "M_BOOSTANIM", "M_SHIELDUP", "M_METERS",
    "M_BOSSHP", "M_BOSSMAXHP", "CIRCLEANIM", "CIRCLEOBJ", "CIRCLERAD", "CIRCLESRCBLUE",
    "CIRCLESRCGREEN", "CIRCLESRCRED", "CIRCLEAFF", "M_BIGX", "M_BIGY", "M_WINWBGLOG", "M_WINBUF",
    "M_WINBUF2", "FRIENDS_MSG", "MSG_COUNT1", "MSG_COUNT2", "WHICHFRIEND", "FRIENDS_METER",
    "M_FACEPTR", "PLAYERSCORE", "SPECIALOBJTOTAL", "SPECIALS_DEAD", "DORVO", "RILLAN", "TUBBET",
    "SPECBUF", "SPECPTR", "CLB2", "DONEACIRCLE", "M_RADIUS", "M_ROTY", "ROTY1", "FRAMEC", "FRAMER",
    "FRAMERATE", "FRAMECOUNT", "FRAMES", "FRAMESB",
    // scene changes
    "MAPPTR", "MAPBANK", "WINDOWMODE",
    // construction
    "OBJSEL", "SPRITEPAL", "M_DEPTHTABLE", "PLAYPT", "DUMMYOBJ", "HDMABG2HOFS1", "XHDMA_BG2HOFS1",
    "XHDMA_BG2HOFS2",
    // strategy scheduler
    "ALDEAD", "GAMEFRAME", "MAPVAR1", "GAMEFLAGS2",
    // logic tick
    "PSHIPFLAGS2", "ORCHORBAND",
    // planet map, stage results, game over, continue screen and ending
    "CURRENTSPRITE", "CREDITS", "CLA1", "CLA2", "CLAM", "CLB1", "CLBM", "PLOTX1", "ONECREDSPR",
    "BG2XSCROLL", "BG2SCROLL", "M_BIGZ", "M_CLRBITMAPS"};

// These are allocated after the shared variables, so a shared variable has the same address in
// both editions.
constexpr const char* kOvRamVariables[] = {
    "CONT1", "CONTL1", "CONT1L", "TRIG1", "JOY2L", "LASTCONT1", "LASTCONTL1", "MULTITAPMODE",
    "NUMPLAYERS", "CON1", "CON2", "CON3", "CON4", "CON5", "LASTCON3", "LASTCON4", "LASTCON5",
    "MOUSEMODE", "MOUSE_CON1", "MOUSE_Y1", "MOUSE_X1", "MOUSE_SW1", "MOUSE_SWT1", "MOUSE_SB1",
    "SCOPEMODE", "SCOPE_NO_LATCH_FLAG", "SCOPE_HELD", "SCOPE_NEW", "SCOPE_PREV", "SCOPE_H",
    "SCOPE_V", "NTTMODE", "JPREAD", "JPTRIG", "JPPREV", "COLORTRIP", "ACTUALROUTE", "MAP2",
    "CURR_SHIP", "KEYRDOWN", "KEYLDOWN", "STOPCOUNTING", "MENUSELECTED", "PAGENUMBER", "KIROY_PTR",
    "KIROY_SHAPE", "BG2VOFSOVERRIDE", "FADEPALTOFXPINK", "FADEPALTOPELDRA", "SHIELDUPTWO",
    "GODMODE", "SCORED", "NOHUD", "DOTSSTARS", "DOTSFLAG", "NOSFX", "NOSETPORT3", "BGMSFX",
    "SETNEWBGM", "CURSEDBGM", "BGMTEST", "TEXTPT", "FPSCOUNTERON", "NOOBJMODE", "NOBGMODE",
    "FPSSPEED", "NTSCPALSWAP", "DARKMODE", "TEMPVAL5", "TEMPVAL6", "PRINTPT", "OPEN_TEXT",
    "FREEZESTRATS", "DEBUGFLASH", "DEBUGALIEN", "DEBUGBACKUP", "MEMI", "DOINGEND", "CROSSHAIRON",
    "MACHINETYPE", "FRIENDS_MSG2", "MSG_COUNT12", "MSG_COUNT22", "WHICHFRIEND2",
    // construction
    "PLAYERB_HP", "PLAYERW_HP", "LIVESTWO", "LIVESTHREE", "LIVESFOUR", "LIVESFIVE", "DOBOOSTMETER",
    // palette cycle counters
    "WATERFADE", "WATERFRAME", "SECTORKFADE", "SECTORKFRAME", "SUNFADE", "SUNFRAME", "TITLFADE",
    "TITLFRAME",
    // the menu task's choice and frame counter (the fixture's own, see add_ov_menu)
    "TEST_MENU_CHOICE", "TEST_MENU_FRAMES"};

// RAM tables bigger than a variable's slot.
struct SizedName {
  // Compared as text by `size_of`, not as a pointer.
  const char* name;
  size_t size;
};
// Variables missing here get `kRamVariableBytes`. They are packed without gaps, so a table that is
// written past 16 bytes needs an entry, or it would run over the variable behind it.
constexpr SizedName kRamTables[] = {
    {"GAMEPALBUFF", 512},    {"SPRITEBLK", 544},      {"SPRITEPAL", 256}, {"PAL0PALETTE", 256},
    {"XHDMA_BG2HOFS1", 672}, {"XHDMA_BG2HOFS2", 672}, {"M_WINBUF", 448},  {"M_WINBUF2", 448},
    {"WINDOWARRAY", 64},     {"SPECBUF", 32},         {"MAT11W", 18},     {"WMAT11", 18}};

// Cartridge-RAM options of the enhanced edition (bank $70).
constexpr const char* kOvCartridgeRam[] = {
    "M_BIGHEADMODE",   "M_BIGGERHEADMODE",     "M_NANMODE",       "M_MOREDOTS",
    "M_DOBOOSTMETER",  "M_PLAYERB_HP",         "M_PLAYERB_HPACT", "M_DAMAGETWO",
    "M_PLAYERONEDEAD", "M_PLAYERTWOACTIVATED", "M_PLAYERTWO",     "M_TWOEXTRABYTES"};

// ROM data that the bindings look up as RAM names: it lies in bank $00, below $10000.
constexpr const char* kLowRomData[] = {"OBJ2PAC", "BGKIROPAC"};
// A routine of the enhanced edition that its bindings look up as a RAM name (the menu's labels
// "SELF" and "RESTART" are such names too; add_ov_menu places them).
constexpr const char* kOvLowRomLabels[] = {"RANDOMIZEBG"};

// Routines ending with a long return.
constexpr const char* kRoutines[] = {
    "CALCBGSCROLL_L", "CALCBG2VOFFSETS_L", "DMABG2VOFFSETS_L", "DO_HPOSITIONS_L", "DMAHPOS_L",
    "DOSOUNDS_L", "SETBLACK_L", "UPDATE_OBJECTS_L", "PALGOTO_L", "FADEPALTO_L", "DO_SPRITES_L",
    "DO_CIRCLE_EXPLOSION_L", "DO_WINDOW_WIPE_L", "FIND_WINDOW_PRI_L", "BOSS8SHRAP_STRAT",
    "FRIENDS_MESSAGES_L", "GENERATE_COLLIST_L", "RESTART_L", "REMOVEDEADAL_L", "DOBGREQ_L",
    "SETBGINFOREQ_L", "INITGAME_L", "INITIALISE_L", "INITPLANETS_L", "SETUP_PLANETS_L",
    "SETUPPLANETPAL_L", "DRAWPLANETLINES_L", "UNDRAWPLANETLINES_L", "RESET_SPRITES_L",
    "ROUTECHANGE1_L", "ROUTECHANGEBHOLE1_L", "ROUTECHANGEBHOLE2_L", "ROUTECHANGEBHOLE3_L",
    "FADEWHITE_L", "GAMEOVERINIT_L", "DO_BGM_INIT", "DO_BGM_INTRO", "DO_BGM_OPS", "DO_BGM_TITLE",
    "DO_BGM_MAP", "SETCHARMAPKIRO_L", "CLEARSPRITES_L", "KIRO_SPRITES_L", "DO_BGM_CONTINUE",
    "TRANSFER_L", "ENDTRANS", "CREDSTUFF", "DO_BGM_STAFF", "DO_BGM_QU4RLE", "MSUPLAY_L",
    "XANGLEXY_L", "YANGLEXY_L", "NUKEEXP_STRAT",
    // construction
    "INIT_SPRITES_L", "GAMECLIPWINDOW_L", "INITPELLIO3D_L", "INITMEM_L", "SETGAMEPAL_L",
    // strategy scheduler
    "DO_STRAT_L", "INIT_STRATS_L", "PATHDHA_ISTRAT", "VIEWOUTOFLB1_STRAT",
    // game over and continue screen
    "BG_GAMEOVER_1", "DO_BGM_GAMEOVER", "SETPAL_L"};

// These are placed between the shared long-return routines and the near ones, so the ROM addresses
// that follow differ between the editions. Look them up by name rather than carrying one over.
constexpr const char* kOvRoutines[] = {"FRIENDS_MESSAGES2_L",
                                       "INITIALISE2_L",
                                       "SELECTNEXTSHIP_L",
                                       "SELECTPREVSHIP_L",
                                       "SETSHIP",
                                       "KIROY_CONTINUE_L",
                                       "BRIEFING_L",
                                       "CESTIMER_L",
                                       "PALFADETOPELDRA_L",
                                       "PALFADETOPELDRB_L",
                                       "PALFADETOBRELM2_L",
                                       "PALFADERANDOM_L",
                                       "PALFADETOTITLE_L",
                                       "PALFADETOBRELMNITE_L",
                                       "PALFADETONEWSPACE1_L",
                                       "PALFADETONEWSPACE2_L",
                                       "PALFADETONEWSPACE3_L",
                                       "PALFADETONEWSPACE4_L",
                                       "PALFADETONEWSPACE5_L",
                                       "PALFADETOBLACK_L",
                                       "PALFADETOVRAQ_L",
                                       "PALFADETOFXGREEN_L",
                                       "PALFADETOFXDES_L",
                                       "PALFADETOFXPINK_L",
                                       "PALFADETOFXBLUE_L",
                                       "PRINTT_L",
                                       "PRINTBD_L",
                                       "DO_BGM_RESET",
                                       "DO_BGM_GENERIC_L",
                                       "STRATDEBUG_L",
                                       "TRIGGERDEFAULTS",
                                       "LOADDATA",
                                       "DOPALSTUFF_L",
                                       "PLANETSEQ2_L",
                                       "DO_BGM_FITUNL",
                                       "INITPLANETS_LL",
                                       "SETUP_PLANETS_LL",
                                       "SETUPPLANETPAL_LL",
                                       "DRAWPLANETLINES_LL",
                                       "UNDRAWPLANETLINES_LL"};

// Routines ending with a near return.
constexpr const char* kNearRoutines[] = {
    "COPYLIGHT",         "DRAWPLANETSPRITES", "DRAWSELECTEDPLANET", "DRAWPLANETINCENTRE",
    "CLEARSCREEN",       "DMA256SCREEN",      "SWITCHBUFFER_FAST",  "DRAWROUTENAME",
    "MOVESHIPALONGPATH", "CONTSPRITES",       "SET_C_TYPE",         "END_GAME_SEQ",
    "MAKETOTALSCORE2",   "CHECKBONUS",        "SETSHIPPOS",         "SETSHIPPOS2"};

constexpr const char* kOvNearRoutines[] = {
    "END_LEVEL_SEQ",       "COPYLIGHT2",        "DRAWPLANETSPRITES2", "DRAWSELECTEDPLANET2",
    "DRAWPLANETINCENTRE2", "CLEARSCREEN2",      "DMA256SCREEN2",      "SWITCHBUFFER2_FAST2",
    "DRAWROUTENAME2",      "MOVESHIPALONGPATH2"};

// ROM tables, zero-filled.
constexpr const char* kRomData[] = {
    "STARTPLANETPOS", "MYCRAPCHARS", "OBJ2CCR",  "FACEDATA",    "MESSAGES",        "PLANETNAMES",
    "PLANETSPRS",     "PLANETPOS",   "NUKE",     "NULLSHAPE",   "BOSS_2_0",        "BOSS_2_1",
    "BOSS_2_2",       "BOSS_2_3",    "BOSS_2_4", "BOSS_2_5",    "VALGRITH",        "VALGRITHCUBE",
    "DEPTHTABLES",    "SHAPES",      "ISTRATS",  "PARTFADETAB", "PARTICLE_CIRCLE", "PATHS"};

// Placed with `kDataBytes` each, as none of them has an entry in `kRomTables`.
constexpr const char* kOvRomData[] = {
    "ZEPH_S",      "NAN_C",       "FIREBODY_C",  "BLUELAVABODY_C",
    "STEALTH_C",   "DASKELTEX_C", "BGMPLAYLIST", "BGMPLAYLISTCURSED",
    "FPSTEXT",     "FACEDATA2",   "MESSAGES2",   "STARTPLANETPOS22",
    "PLANETSPRS2", "PLANETPOS2"};

// ROM tables that need more than `kDataBytes`; the names must also stand in `kRomData`, because
// this list gives sizes and places nothing itself.
constexpr SizedName kRomTables[] = {
    {"MYCRAPCHARS", 960}, {"SHAPES", 512}, {"ISTRATS", 1024}, {"PARTICLE_CIRCLE", 256}};

// Map scripts that end at once.
constexpr const char* kMaps[] = {"CONTMAP",  "TRAININGMAP", "TITLEMAP",
                                 "INTROMAP", "CREDITSMAP",  "LEVEL1_1"};

// A linear search that returns the first match, or `otherwise` for a name without an entry.
// GAMEPALBUFF gives 512, while CONT0 falls back to the 16 bytes passed in.
size_t size_of(const char* name, std::span<const SizedName> sizes, size_t otherwise) {
  for (const SizedName& sized : sizes) {
    if (std::string_view(sized.name) == name) return sized.size;
  }
  return otherwise;
}

// `digits` is a minimum: 0x101 with six digits gives "$000101", and 5 with two gives "$05". The
// width matters to the assembler text built below, where six digits ask for a long address and
// four for one inside the bank.
std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "$%0*X", digits, value);
  return text;
}

// 256 steps a turn: signed bytes of 127 and Q15 words of 32767 at the peak.
std::vector<uint8_t> sine_bytes(double phase) {
  // `phase` shifts the curve: with 0, entry 64 is the peak of 127, and with a quarter turn that
  // peak moves to entry 0.
  std::vector<uint8_t> bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / 256.0 + phase;
    // Rounded to the nearest integer and stored in two's complement, so the trough of -127 becomes
    // $81.
    bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(127.0 * std::sin(angle))));
  }
  return bytes;
}

// Each value takes two bytes, low byte first. Entry 64 is 32767 and is stored as $FF $7F at
// offsets 128 and 129; entry 192 is -32767, stored as $01 $80.
std::vector<uint8_t> sine_words() {
  std::vector<uint8_t> bytes(512);
  for (size_t i = 0; i < 256; ++i) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / 256.0;
    const auto value =
        static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767.0 * std::sin(angle))));
    bytes[2 * i] = static_cast<uint8_t>(value);
    bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
  return bytes;
}

}  // namespace

// Writes one 14-byte spawn record for each object and a closing end record, so four objects take
// 57 bytes and a count of 0 leaves a script that ends at once. The objects share the strategy and
// differ in x alone: object 3 gets $0300. The x value is cut to 16 bits, so it repeats from object
// 256 on.
std::vector<uint8_t> player_map_script(size_t count, uint32_t strategy) {
  std::vector<uint8_t> script;
  for (size_t i = 0; i < count; ++i) {
    const auto x = static_cast<uint16_t>(0x100 * i);  // tells the objects apart
    const uint8_t record[] = {kMapSpawn,
                              0,
                              0,  // no wait: the next record runs at once
                              static_cast<uint8_t>(x),
                              static_cast<uint8_t>(x >> 8),
                              0,
                              0,  // y
                              0,
                              0,  // z ahead of the player
                              0,
                              0,  // shape
                              static_cast<uint8_t>(strategy),
                              static_cast<uint8_t>(strategy >> 8),
                              static_cast<uint8_t>(strategy >> 16)};
    script.insert(script.end(), std::begin(record), std::end(record));
  }
  // Without the end record a reader would run on into whatever lies behind the script in ROM.
  script.push_back(kMapEnd);
  return script;
}

// The data opens with a two-byte offset for each route, and the records are appended behind it. A
// route that is never started keeps offset 0.
StagePaths::StagePaths() : bytes_(2 * kRoutes, 0) {}

// Points the route's table slot at the current position, low byte first. Call it before appending
// the route's records, because later appends do not move the slot.
StagePaths& StagePaths::start_route(uint8_t route) {
  const uint16_t offset = here();
  bytes_.at(2 * route) = static_cast<uint8_t>(offset);
  bytes_.at(2 * route + 1) = static_cast<uint8_t>(offset >> 8);
  return *this;
}

// Appends a nine-byte head (type 3, two zero bytes, planet, 24-bit map address, message, level)
// and four bytes for each point. It leaves the point list open, so a caller can follow it with
// something other than the usual end mark.
StagePaths& StagePaths::stage_without_end(const Stage& stage) {
  bytes_.insert(bytes_.end(), {3, 0, 0, stage.planet, static_cast<uint8_t>(stage.map),
                               static_cast<uint8_t>(stage.map >> 8),
                               static_cast<uint8_t>(stage.map >> 16), stage.message, stage.level});
  for (size_t i = 0; i < stage.points; ++i) {
    // The point's number comes first, which tells the points apart; the other three bytes are the
    // same for each.
    bytes_.insert(bytes_.end(), {static_cast<uint8_t>(i), 1, 2, 3});
  }
  return *this;
}

// Closes the point list with $FFFF. A stage with two points therefore takes 9 + 8 + 2 = 19 bytes.
StagePaths& StagePaths::stage(const Stage& stage) {
  stage_without_end(stage);
  word(0xFFFF);
  return *this;
}

// A type 1 record: the type byte, then the target offset as a word. The offset is stored as given,
// without a check that a record starts there.
StagePaths& StagePaths::jump(uint16_t offset) {
  bytes_.push_back(1);
  word(offset);
  return *this;
}

// A type 2 record, laid out like a jump but carrying a slot number.
StagePaths& StagePaths::choice(uint16_t slot) {
  bytes_.push_back(2);
  word(slot);
  return *this;
}

// Type 0 closes a route and has no operands.
StagePaths& StagePaths::end() {
  return record_type(0);
}

// Appends a bare type byte with no check of its value, so a test can also write a type that the
// other methods do not produce.
StagePaths& StagePaths::record_type(uint8_t type) {
  bytes_.push_back(type);
  return *this;
}

// Low byte first, the byte order of the 65816.
void StagePaths::word(uint16_t value) {
  bytes_.push_back(static_cast<uint8_t>(value));
  bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

// Each region has its own cursor, and the cursors move forward only: replacing an entry takes
// fresh space and does not give the old space back.
GameCartridge::GameCartridge()
    : next_rom_(kRomStart),
      next_low_rom_(kLowRomStart),
      next_ram_(kFirstRamVariable),
      next_cartridge_ram_(kCartridgeRamStart) {}

// Returned by value and still open to changes; `build()` makes the image.
GameCartridge GameCartridge::retail() {
  GameCartridge cartridge;
  cartridge.add_editions_names(false);
  return cartridge;
}

GameCartridge GameCartridge::ov() {
  GameCartridge cartridge;
  cartridge.add_editions_names(true);
  return cartridge;
}

// Fills an edition in dependency order. Plain stubs come first, then the entries that need an
// address already handed out, such as the stage paths (LEVEL1_1) and the strategy set-up
// (DUMMYOBJ). Names placed twice end up at the later block, since placing replaces a name's
// address.
void GameCartridge::add_editions_names(bool ov) {
  // Constants: the object records' count, size and (enhanced edition) layout markers.
  symbol("NUMBER_AL", static_cast<uint32_t>(kObjectCapacity));
  // The enhanced edition's record is one byte longer, so code that steps through the records has
  // to use this symbol instead of a fixed size.
  symbol("AL_SIZE", ov ? 57 : 56);
  if (ov) symbol("AL_WEAPONNUM", 0x2C).symbol("ALX_FRAME", 0x30);
  symbol("ALBLKS", kRecords).symbol("XALBLKS", kExtendedRecords);
  symbol("ALLST", kActiveList).symbol("ALFREELST", kFreeList);

  // Runs `add` over the shared names in both editions, then over the edition's own names when `ov`
  // is set. The shared names go first so that their order does not depend on the edition.
  const auto each = [ov](std::span<const char* const> both, std::span<const char* const> only,
                         const auto& add) {
    for (const char* name : both) add(name);
    if (ov) {
      for (const char* name : only) add(name);
    }
  };
  each(kRamVariables, kOvRamVariables, [this](const char* name) {
    symbol(name, allocate_ram(size_of(name, kRamTables, kRamVariableBytes)));
  });
  if (ov) {
    for (const char* name : kOvCartridgeRam) symbol(name, allocate_cartridge_ram());
  }
  // A stub is a lone return instruction: calling it does nothing and comes straight back. Each
  // still gets an address of its own, because ROM blocks are rounded up to four bytes.
  const uint8_t long_return[] = {kRtl};
  const uint8_t near_return[] = {kRts};
  each(kLowRomData, {},
       [this](const char* name) { place_rom(name, std::vector<uint8_t>(kDataBytes), true); });
  each({}, kOvLowRomLabels, [&](const char* name) { place_rom(name, long_return, true); });
  each(kRoutines, kOvRoutines, [&](const char* name) { place_rom(name, long_return, false); });
  each(kNearRoutines, kOvNearRoutines,
       [&](const char* name) { place_rom(name, near_return, false); });
  each(kRomData, kOvRomData, [this](const char* name) {
    place_rom(name, std::vector<uint8_t>(size_of(name, kRomTables, kDataBytes)), false);
  });
  // A script of one end record, shared as content but placed once for each map name.
  const uint8_t empty_map[] = {kMapEnd};
  each(kMaps, {}, [&](const char* name) { place_rom(name, empty_map, false); });

  // The controls screen's sprite characters are a compressed block that the decompressor reads
  // backwards from the symbol; so are the briefing's and the continue screen's graphics.
  crunched("OBJ2CCR", std::vector<uint8_t>(64, 0x11));
  // Sixteen zero bytes each, enough for the decompressor to have a valid block to unpack.
  for (const char* name : {"DOGCCR", "DOGPCR", "BGKIROCCR", "BGKIROPCR", "KOBJCCR"}) {
    crunched(name, std::vector<uint8_t>(16, 0));
  }

  // Every route leads through nine stages of the first level map, on planets 0 to 8.
  StagePaths paths;
  // The route number doubles as the level, while the stage number doubles as the planet. Both map
  // and route lookups thus have a distinct value to show which route and stage were read.
  for (uint8_t route = 0; route < StagePaths::kRoutes; ++route) {
    paths.start_route(route);
    for (uint8_t stage = 0; stage < 9; ++stage) {
      paths.stage({.planet = stage, .map = address_of("LEVEL1_1"), .level = route});
    }
    paths.end();
  }
  // Copied into ROM here, so later changes to `paths` would have no effect.
  data("STAGEPATHS", paths.bytes());
  // The enhanced edition's coprocessor picture, kept aside around a background request.
  if (ov) symbol("BITMAP1", kBitmap);

  // The cosine table is the sine table a quarter turn ahead: entry 0 of COSTAB equals entry 64 of
  // SINTAB.
  data("SINTAB", sine_bytes(0.0));
  data("COSTAB", sine_bytes(std::numbers::pi / 2.0));
  data("SINTAB16", sine_words());

  // The start-up copies the routine that runs from RAM into place: low RAM, where the console
  // runs code (above $8000 a bank without ROM is unmapped).
  symbol("INIT_STRATS_RAM_L", kRamRoutine);
  // The stub writes $6B, a long return, to $000101, so a later call of INIT_STRATS_RAM_L comes
  // straight back. Skipping this copy would send the console into whatever that RAM byte holds.
  replace("COPY_TO_0101_L", "LDA #$6B\nSTA " + hex(address_of("INIT_STRATS_RAM_L"), 6) + "\nRTL");

  // The strategy set-up takes the first free record, links it behind the player (X) and
  // keeps it in "DUMMYOBJ". Records start with their next and previous record pointers.
  const std::string successor = "TAX\nTYA\nSTA $0002,X\n";
  // The length serves as the branch distance below: TAX and TYA take one byte each and the store
  // three, so BEQ gets $05. No operand here depends on the register width, so the mode does not
  // change the length.
  const size_t successor_bytes = assemble(0, successor, CpuMode::kNative16).bytes.size();
  // Inserts record Y between the player X and the player's old successor. The free list's head
  // moves to Y's next before that field is overwritten; then Y takes over the player's next, and
  // the two are linked to each other. BEQ skips the successor's back link when the player was last
  // in the list, since pointer 0 is no record. The routine expects X on the player and at least
  // one free record.
  replace("INITGAME_STRATS_L",
          "REP #$30\nLDY " + hex(kFreeList, 4) + "\nLDA $0000,Y\nSTA " + hex(kFreeList, 4) +
              "\nLDA $0000,X\nSTA $0000,Y\nTXA\nSTA $0002,Y\nTYA\nSTA $0000,X\nLDA $0000,Y\n"
              "BEQ " +
              hex(static_cast<uint32_t>(successor_bytes), 2) + "\n" + successor + "TYA\nSTA " +
              hex(address_of("DUMMYOBJ"), 6) + "\nSEP #$30\nRTL",
          CpuMode::kWideIndex);

  // The map's objects share one strategy that does nothing.
  object_strategy_ = place_rom("", long_return, false);
  // The script embeds the strategy's address, so this has to follow the assignment above.
  player_map_objects(4);

  // The numbered blocks are 32 zero bytes each in bank $00. The title's exist under two spellings,
  // TITL1 and TITL01, and each spelling has its own block.
  if (ov) {
    for (const char* prefix : {"WATER", "SECTORK", "SUN"}) {
      for (int n = 1; n <= 8; ++n) {
        place_rom(prefix + std::to_string(n), std::vector<uint8_t>(32), true);
      }
    }
    for (int n = 1; n <= 9; ++n) {
      place_rom("TITL" + std::to_string(n), std::vector<uint8_t>(32), true);
      place_rom("TITL0" + std::to_string(n), std::vector<uint8_t>(32), true);
    }
    // The title's background entry lies inside the background list, in the same bank.
    const uint32_t lists = place_rom("BGLISTS", std::vector<uint8_t>(128), false);
    // Offset $40 is halfway into the 128 bytes, so the entry has data on both sides.
    symbol("BG_TITLEI", lists + 0x40);
    // Comes after the routines, because it jumps to BRIEFING_L and replaces the KIROY_CONTINUE_L
    // stub.
    add_ov_menu();
  }
}

// Builds a menu task that a test steers through TEST_MENU_CHOICE. While the choice is 0, SELF
// loops and counts in TEST_MENU_FRAMES; 1 jumps to RESTART; other values return to the caller.
// RESTART reads the choice again: 3 returns, and anything else goes on to BRIEFING_L.
void GameCartridge::add_ov_menu() {
  // Six digits give long addresses, so the code reaches work RAM whatever the data bank register
  // holds.
  const std::string choice = hex(address_of("TEST_MENU_CHOICE"), 6);
  const std::string frames = hex(address_of("TEST_MENU_FRAMES"), 6);
  // Code of 8-bit A (the task starts with P = $24) in bank $00, where the labels must lie; the
  // assembler takes raw branch displacements and picks a jump's length from its target.
  const auto place_low = [this](const std::string& name, const std::string& text) {
    // The first pass at address 0 finds the size, which is needed to reserve the space. The second
    // pass assembles for the real address and overwrites the same bytes. Both addresses lie in
    // bank $00, so jumps keep their length and the passes agree in size.
    const uint32_t address = place_rom(name, assemble(0, text, CpuMode::kWideIndex).bytes, true);
    kit_.bytes(address, assemble(address, text, CpuMode::kWideIndex).bytes);
    return address;
  };
  // BNE $01 steps over the one-byte RTL to the jump.
  const uint32_t restart = place_low("RESTART", "LDA " + choice + "\nCMP #$03\nBNE $01\nRTL\nJMP " +
                                                    hex(address_of("BRIEFING_L"), 6));
  // The counter is one byte wide, as A is 8 bits, so it wraps from 255 to 0.
  const std::string count = "LDA " + frames + "\nINA\nSTA " + frames + "\n";
  const size_t count_bytes = assemble(0, count, CpuMode::kWideIndex).bytes.size();
  // The count takes 4 + 1 + 4 = 9 bytes, which makes the loop 17 bytes long, BRA included.
  const size_t loop_bytes = 4 + 2 + count_bytes + 2;  // LDA long, BNE, the count, BRA
  // Branch distances count from the byte behind the branch. BNE gets 9 + 2 = $0B and lands on CMP
  // #$01; BRA gets $100 - 17 = $EF, which is -17 and leads back to the first LDA. Changing the
  // loop's text means adjusting `loop_bytes` too. BNE $03 skips the three-byte jump, which stays
  // that short because its target is given as four digits.
  const uint32_t self = place_low(
      "SELF", "LDA " + choice + "\nBNE " + hex(static_cast<uint32_t>(count_bytes + 2), 2) + "\n" +
                  count + "BRA " + hex(static_cast<uint32_t>(0x100 - loop_bytes), 2) +
                  "\nCMP #$01\nBNE $03\nJMP " + hex(restart & 0xFFFFU, 4) + "\nRTL");
  // A long jump into bank $00, which the assembler would shorten to a jump inside this bank.
  const uint8_t jump_to_loop[] = {0x5C, static_cast<uint8_t>(self), static_cast<uint8_t>(self >> 8),
                                  0x00};
  // A jump pushes nothing, so the RTL at the end of SELF returns to whoever called
  // KIROY_CONTINUE_L.
  data("KIROY_CONTINUE_L", jump_to_loop);
}

// The pointer goes into the `entries_` vector, so adding or removing an entry can invalidate it;
// use it before changing the list.
GameCartridge::Entry* GameCartridge::find(const std::string& name) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& entry) { return entry.name == name; });
  return it == entries_.end() ? nullptr : &*it;
}

const GameCartridge::Entry* GameCartridge::find(const std::string& name) const {
  // Shares the search above; the cast changes nothing, and the result is handed out as const
  // again.
  return const_cast<GameCartridge*>(this)->find(name);
}

// Replaces the whole address list of a name, adding the name if it is new. An empty list removes
// the name, which lets a test build a cartridge that lacks a symbol; removing an unknown name does
// nothing.
GameCartridge& GameCartridge::addresses(const std::string& name, std::vector<uint32_t> list) {
  Entry* entry = find(name);
  if (list.empty()) {
    // The pointer's distance from the start of the storage gives the index to erase.
    if (entry != nullptr) entries_.erase(entries_.begin() + (entry - entries_.data()));
  } else if (entry != nullptr) {
    entry->addresses = std::move(list);
  } else {
    entries_.push_back({name, std::move(list)});
  }
  return *this;
}

// Adds an address to a name instead of replacing it, so a name can have several. `address_of`
// keeps returning the first one; use `addresses` to move a symbol.
GameCartridge& GameCartridge::symbol(const std::string& name, uint32_t address) {
  if (Entry* entry = find(name)) {
    entry->addresses.push_back(address);
  } else {
    entries_.push_back({name, {address}});
  }
  return *this;
}

bool GameCartridge::has(const std::string& name) const {
  return find(name) != nullptr;
}

uint32_t GameCartridge::address_of(const std::string& name) const {
  const Entry* entry = find(name);
  if (entry == nullptr) throw std::out_of_range("game cartridge has no symbol " + name);
  // `front()` has an element to return, because `addresses` removes a name rather than storing an
  // empty list and `symbol` starts one with an address.
  return entry->addresses.front();
}

uint32_t GameCartridge::allocate_rom(size_t size) {
  // A block must not cross a bank border, as the next bank's ROM starts at $8000 again. With the
  // cursor at $01FFF0 and a size of $20, the sum $10010 is too big, so the block moves to $010000
  // + $18000 = $028000 and the bytes left behind stay unused.
  if ((next_rom_ & 0xFFFFU) + size > 0x10000U) next_rom_ = (next_rom_ & 0xFF0000U) + 0x18000U;
  if (next_rom_ + size > kRomEnd) throw std::length_error("game cartridge: ROM space is full");
  const uint32_t address = next_rom_;
  // Rounds up to a multiple of four, so 5 bytes take 8. A size of 0 takes no space, and the next
  // block then gets the same address.
  next_rom_ += static_cast<uint32_t>((size + 3) & ~size_t{3});
  return address;
}

uint32_t GameCartridge::allocate_low_rom(size_t size) {
  // Bank $00 is the one bank available here, so there is no move to another as in `allocate_rom`.
  if (next_low_rom_ + size > kLowRomEnd) {
    throw std::length_error("game cartridge: bank $00 is full");
  }
  const uint32_t address = next_low_rom_;
  next_low_rom_ += static_cast<uint32_t>((size + 3) & ~size_t{3});
  return address;
}

uint32_t GameCartridge::allocate_ram(size_t size) {
  if (next_ram_ + size > kRamEnd) throw std::length_error("game cartridge: RAM space is full");
  const uint32_t address = next_ram_;
  // No rounding, unlike in ROM: a variable begins right where the one before it ends.
  next_ram_ += static_cast<uint32_t>(size);
  return address;
}

uint32_t GameCartridge::allocate_cartridge_ram() {
  // Cartridge-RAM options have one fixed slot size, so the table of bigger sizes does not apply to
  // them.
  if (next_cartridge_ram_ + kRamVariableBytes > kCartridgeRamEnd) {
    throw std::length_error("game cartridge: cartridge RAM space is full");
  }
  const uint32_t address = next_cartridge_ram_;
  next_cartridge_ram_ += kRamVariableBytes;
  return address;
}

// Reserves space, writes the bytes and points the name at them. A name that existed is moved: its
// old bytes stay in the ROM, but the symbol no longer leads there. An empty name places the block
// without a symbol, and the caller has to keep the returned address.
uint32_t GameCartridge::place_rom(const std::string& name, std::span<const uint8_t> bytes,
                                  bool low) {
  const uint32_t address = low ? allocate_low_rom(bytes.size()) : allocate_rom(bytes.size());
  kit_.bytes(address, bytes);
  if (!name.empty()) addresses(name, {address});
  return address;
}

GameCartridge& GameCartridge::replace(const std::string& name, std::string_view text,
                                      CpuMode mode) {
  // Assembled where it will stay: the size decides whether it still fits in the bank.
  AssembledBlock block = assemble(next_rom_, text, mode);
  // The allocation may move the block to the next bank, which changes the address the code was
  // assembled for. It is then assembled again, so that code depending on its own place comes out
  // right.
  const uint32_t address = allocate_rom(block.bytes.size());
  if (address != block.address) block = assemble(address, text, mode);
  kit_.bytes(address, block.bytes);
  return addresses(name, {address});
}

GameCartridge& GameCartridge::data(const std::string& name, std::span<const uint8_t> bytes) {
  place_rom(name, bytes, false);
  return *this;
}

// The symbol marks the end of the packed stream, not its start: a stream of n bytes placed at A
// gets the symbol A + n.
GameCartridge& GameCartridge::crunched(const std::string& name, std::span<const uint8_t> output) {
  std::vector<uint8_t> stream = crunch(output).lay_out(static_cast<uint16_t>(output.size()));
  const size_t end = stream.size();
  // Without this byte, a stream ending at $01FFFF would put the symbol at $020000, in another bank
  // than its data.
  stream.push_back(0);  // keeps the end address inside the bank
  const uint32_t address = place_rom("", stream, false);
  return addresses(name, {address + static_cast<uint32_t>(end)});
}

GameCartridge& GameCartridge::low_data(const std::string& name, std::span<const uint8_t> bytes) {
  place_rom(name, bytes, true);
  return *this;
}

// Places a fresh script and moves MAPP to it, so the last call decides how many objects the player
// map makes.
GameCartridge& GameCartridge::player_map_objects(size_t count) {
  return data("MAPP", player_map_script(count, object_strategy_));
}

// Works on a copy of the kit, because the symbols are added to it here. The cartridge itself stays
// unchanged, so it can be altered further and built again without names appearing twice.
GameCartridgeImage GameCartridge::build() const {
  CartridgeKit kit = kit_;
  for (const Entry& entry : entries_) {
    for (const uint32_t address : entry.addresses) kit.symbol(entry.name, address);
  }
  // The map is parsed from the same text that is returned, so the two agree.
  const std::string text = kit.symbol_text();
  return {kit.rom(), text, assets::SymbolMap::parse(text)};
}

}  // namespace zorvane::testing
