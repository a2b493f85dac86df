#include "simulation/console/symbols.h"

#include <array>

#include "assets/symbol_map.h"

namespace zorvane::simulation {
namespace {

struct PlainSymbol {
  const char* name;
  uint32_t BridgeSymbols::*field;
};

constexpr PlainSymbol kRomSymbols[] = {
    {"MDECRUNCH", &BridgeSymbols::mdecrunch},
    {"MDECCLEAR", &BridgeSymbols::mdecclear},
    {"MCALLARCTAN16", &BridgeSymbols::mcallarctan16},
    {"ARCTANTAB", &BridgeSymbols::arctantab},
    {"MINITDUST", &BridgeSymbols::minitdust},
    {"MCROTWMATZXY16", &BridgeSymbols::mcrotwmatzxy16},
    {"MWMATROTP16", &BridgeSymbols::mwmatrotp16},
    {"SINTAB16", &BridgeSymbols::sintab16},
    {"MCLRMAPSCREEN", &BridgeSymbols::mclrmapscreen},
    {"MCLRKESTOVSCREEN", &BridgeSymbols::mclrkestovscreen},
    {"MCLRBITMAPS2", &BridgeSymbols::mclrbitmaps2},
    {"MCLRBITMAPS3", &BridgeSymbols::mclrbitmaps3},
    {"MDRAWSPRITE32", &BridgeSymbols::mdrawsprite32},
    {"MUSPRITE", &BridgeSymbols::musprite},
    {"MDRAWSPHERE", &BridgeSymbols::mdrawsphere},
    {"MCALC_CIRCLE", &BridgeSymbols::mcalc_circle},
    {"MCOPYFACE", &BridgeSymbols::mcopyface},
    {"MCOPYFACE2", &BridgeSymbols::mcopyface2},
    {"MGPRINTSTR", &BridgeSymbols::mgprintstr},
    {"MDORLDIVU3115", &BridgeSymbols::mdorldivu3115},
    {"MCALCPERC", &BridgeSymbols::mcalcperc},
    {"MPRTPERC", &BridgeSymbols::mprtperc},
    {"MPRT2ZEROS", &BridgeSymbols::mprt2zeros},
    {"MSHOWPERCGRAPH", &BridgeSymbols::mshowpercgraph},
    {"MALLROTZSORT", &BridgeSymbols::mallrotzsort},
    {"MBUMWIPE", &BridgeSymbols::mbumwipe},
    {"MPRTDECSTOP", &BridgeSymbols::mprtdecstop},
    {"MPRINTSTR", &BridgeSymbols::mprintstr},
    {"MPRINTCLIPPEDSTR", &BridgeSymbols::mprintclippedstr},
    {"MFPRINTSTR", &BridgeSymbols::mfprintstr},
    {"MSPRINTSTR", &BridgeSymbols::msprintstr},
    {"MSHOWTEAMMATE", &BridgeSymbols::mshowteammate},
    {"MSHOWTEAMMATE2", &BridgeSymbols::mshowteammate2},
    {"MSHOWOBJ3", &BridgeSymbols::mshowobj3},
    {"MDO_3D_DISPLAY", &BridgeSymbols::mdo_3d_display},
    {"MSHOWGRID", &BridgeSymbols::mshowgrid},
    {"TEXTUREADDRTAB", &BridgeSymbols::textureaddrtab},
    {"MROTPLANET", &BridgeSymbols::mrotplanet},
    {"MNOGRAD", &BridgeSymbols::mnograd},
    {"MTUNNELGRAD", &BridgeSymbols::mtunnelgrad},
    {"MWIBBLETUNNEL", &BridgeSymbols::mwibbletunnel},
    {"MWATER", &BridgeSymbols::mwater},
    {"MBHOLE", &BridgeSymbols::mbhole},
    {"MNOISE", &BridgeSymbols::mnoise},
    {"MOSC", &BridgeSymbols::mosc},
    {"MLACED", &BridgeSymbols::mlaced},
    {"MZIGZAG", &BridgeSymbols::mzigzag},
    {"MWINBASE", &BridgeSymbols::mwinbase},
    {"WATERSINETAB", &BridgeSymbols::watersinetab},
    {"WATERSINETABEND", &BridgeSymbols::watersinetabend},
    {"WSCTAB", &BridgeSymbols::wsctab},
    {"BHOLETAB", &BridgeSymbols::bholetab},
    {"BHOLETABEND", &BridgeSymbols::bholetabend},
    {"NOISETAB", &BridgeSymbols::noisetab},
    {"NOISETABEND", &BridgeSymbols::noisetabend},
    {"LACEDTAB", &BridgeSymbols::lacedtab},
    {"LACEDTABEND", &BridgeSymbols::lacedtabend},
    {"ZIGZAGTAB", &BridgeSymbols::zigzagtab},
    {"ZIGZAGTABEND", &BridgeSymbols::zigzagtabend},
    {"FONTDATA", &BridgeSymbols::fontdata},
    {"FONT0WID", &BridgeSymbols::font0wid},
    {"FONT0FON", &BridgeSymbols::font0fon},
    {"FONT0TRN", &BridgeSymbols::font0trn},
    {"SETSHIP", &BridgeSymbols::setship},
    {"SETSHIP2", &BridgeSymbols::setship2},
};

constexpr PlainSymbol kAnySymbols[] = {
    {"M_ENDDATA", &BridgeSymbols::m_enddata},
    {"M_ENDDATABNK", &BridgeSymbols::m_enddatabnk},
    {"M_DECADDR", &BridgeSymbols::m_decaddr},
    {"M_DECEND", &BridgeSymbols::m_decend},
    {"M_DECOFFSET", &BridgeSymbols::m_decoffset},
    {"COLORTRIP", &BridgeSymbols::colortrip},
    {"BG1HOFSBAK", &BridgeSymbols::bg1hofsbak},
    {"BG1VOFSBAK", &BridgeSymbols::bg1vofsbak},
    {"BG2HOFSBAK", &BridgeSymbols::bg2hofsbak},
    {"BG2VOFSBAK", &BridgeSymbols::bg2vofsbak},
    {"BG3HOFSBAK", &BridgeSymbols::bg3hofsbak},
    {"BG3VOFSBAK", &BridgeSymbols::bg3vofsbak},
    {"BG1HOFSREQ", &BridgeSymbols::bg1hofsreq},
    {"BG1VOFSREQ", &BridgeSymbols::bg1vofsreq},
    {"BG2HOFSREQ", &BridgeSymbols::bg2hofsreq},
    {"BG2VOFSREQ", &BridgeSymbols::bg2vofsreq},
    {"BG3HOFSREQ", &BridgeSymbols::bg3hofsreq},
    {"BG3VOFSREQ", &BridgeSymbols::bg3vofsreq},
    {"SEQ_TPTR", &BridgeSymbols::seq_tptr},
    {"SEQ_VM", &BridgeSymbols::seq_vm},
    {"SEQ_BUFFER", &BridgeSymbols::seq_buffer},
    {"ETESTTRANS", &BridgeSymbols::etesttrans},
    {"BGFLAGS", &BridgeSymbols::bgflags},
    {"M_CNT", &BridgeSymbols::m_cnt},
    {"M_DUSTPNTS", &BridgeSymbols::m_dustpnts},
    {"M_RAND", &BridgeSymbols::m_rand},
    {"M_ROTX", &BridgeSymbols::m_rotx},
    {"M_ROTY", &BridgeSymbols::m_roty},
    {"M_ROTZ", &BridgeSymbols::m_rotz},
    {"M_WMAT11", &BridgeSymbols::m_wmat11},
    {"M_CLRBITMAPS", &BridgeSymbols::m_clrbitmaps},
    {"MSG_COUNT1", &BridgeSymbols::msg_count1},
    {"MSG_COUNT12", &BridgeSymbols::msg_count12},
    {"MSG_COUNT2", &BridgeSymbols::msg_count2},
    {"MSG_COUNT22", &BridgeSymbols::msg_count22},
    {"BITMAP1", &BridgeSymbols::bitmap1},
    {"MSPRITE", &BridgeSymbols::msprite},
    {"MSPR_PAL", &BridgeSymbols::mspr_pal},
    {"M_XC", &BridgeSymbols::m_xc},
    {"M_YC", &BridgeSymbols::m_yc},
    {"M_RADIUS", &BridgeSymbols::m_radius},
    {"M_SPRSIZE", &BridgeSymbols::m_sprsize},
    {"M_SPRXSCALE", &BridgeSymbols::m_sprxscale},
    {"M_BIGX", &BridgeSymbols::m_bigx},
    {"M_BIGY", &BridgeSymbols::m_bigy},
    {"M_BIGZ", &BridgeSymbols::m_bigz},
    {"M_SHAPEPTR", &BridgeSymbols::m_shapeptr},
    {"M_VANISHX", &BridgeSymbols::m_vanishx},
    {"M_VANISHY", &BridgeSymbols::m_vanishy},
    {"M_FRAMENUM", &BridgeSymbols::m_framenum},
    {"M_COLFRAME", &BridgeSymbols::m_colframe},
    {"M_COLOURPTR", &BridgeSymbols::m_colourptr},
    {"M_LXPOS", &BridgeSymbols::m_lxpos},
    {"M_LYPOS", &BridgeSymbols::m_lypos},
    {"M_LZPOS", &BridgeSymbols::m_lzpos},
    {"M_SCALE", &BridgeSymbols::m_scale},
    {"DMATEMP", &BridgeSymbols::dmatemp},
    {"PLANETDMA", &BridgeSymbols::planetdma},
    {"TRANSBMP1", &BridgeSymbols::transbmp1},
    {"VMAP1", &BridgeSymbols::vmap1},
    {"VMAP2", &BridgeSymbols::vmap2},
    {"NOIRQBIT3", &BridgeSymbols::noirqbit3},
    {"SPRITEBLK", &BridgeSymbols::spriteblk},
    {"BG_SCROLLBUFFER", &BridgeSymbols::bg_scrollbuffer},
    {"M_X1", &BridgeSymbols::m_x1},
    {"M_VIEWPOSX", &BridgeSymbols::m_viewposx},
    {"M_Y1", &BridgeSymbols::m_y1},
    {"M_Z1", &BridgeSymbols::m_z1},
    {"M_XP2", &BridgeSymbols::m_xp2},
    {"M_TXTDATA", &BridgeSymbols::m_txtdata},
    {"M_TEXTCOLOUR", &BridgeSymbols::m_textcolour},
    {"M_TOTALCHARS", &BridgeSymbols::m_totalchars},
    {"M_LASTCHAR", &BridgeSymbols::m_lastchar},
    {"M_WINWBGLOG", &BridgeSymbols::m_winwbglog},
    {"M_WINTABPTR", &BridgeSymbols::m_wintabptr},
    {"M_WINBUF", &BridgeSymbols::m_winbuf},
    {"M_WINBUF2", &BridgeSymbols::m_winbuf2},
    {"M_SCROLLXOFF", &BridgeSymbols::m_scrollxoff},
    {"M_SINEOFFSET", &BridgeSymbols::m_sineoffset},
    {"TESTK", &BridgeSymbols::testk},
    {"TESTK2", &BridgeSymbols::testk2},
    {"TESTK3", &BridgeSymbols::testk3},
    {"TESTK4", &BridgeSymbols::testk4},
    {"INATUNNEL", &BridgeSymbols::inatunnel},
    {"BG3SCROLL", &BridgeSymbols::bg3scroll},
    {"HPOSJMP", &BridgeSymbols::hposjmp},
    {"CURRENTBG", &BridgeSymbols::currentbg},
    {"BGLISTS", &BridgeSymbols::bglists},
    {"OLDVIEWPOSZ", &BridgeSymbols::oldviewposz},
    {"BG2VOFSOVERRIDE", &BridgeSymbols::bg2vofsoverride},
    {"HDMAEN_GC", &BridgeSymbols::hdmaen_gc},
    {"CHEQUERED_TABLES", &BridgeSymbols::chequered_tables},
    {"GAMEMODE", &BridgeSymbols::gamemode},
    {"FLASHTUNNELON", &BridgeSymbols::flashtunnelon},
    {"FLASHBG", &BridgeSymbols::flashbg},
    {"DOSPACESC", &BridgeSymbols::dospacesc},
    {"NOXROT", &BridgeSymbols::noxrot},
    {"FADEPAL", &BridgeSymbols::fadepal},
    {"TUNNELSCROLL", &BridgeSymbols::tunnelscroll},
    {"LASTPALFADE", &BridgeSymbols::lastpalfade},
    {"DEFAULTID", &BridgeSymbols::defaultid},
    {"BG2XSCROLL", &BridgeSymbols::bg2xscroll},
    {"BHOLESCALEVAL", &BridgeSymbols::bholescaleval},
    {"NOCROSSHAIRPLS", &BridgeSymbols::nocrosshairpls},
};

// The two images' symbol texts spell the projection labels with different prefixes.
uint32_t first_rom_of(SymbolResolver& resolver, const std::array<const char*, 3>& names) {
  for (const char* name : names) {
    if (const uint32_t address = resolver.rom(name, false); address != 0) return address;
  }
  resolver.rom(names.back());  // reported under the last spelling
  return 0;
}

}  // namespace

uint32_t SymbolResolver::rom(const std::string& name, bool record) {
  if (symbols_ != nullptr) {
    for (const uint32_t address : symbols_->find(name)) {
      if ((address & 0x8000) != 0 && address < 0x700000) return address;
    }
  }
  if (record) missing_.push_back(name);
  return 0;
}

uint32_t SymbolResolver::any(const std::string& name) {
  if (symbols_ != nullptr) {
    const std::vector<uint32_t>& addresses = symbols_->find(name);
    if (!addresses.empty()) return addresses.front();
  }
  missing_.push_back(name);
  return 0;
}

BridgeSymbols resolve_bridge_symbols(SymbolResolver& resolver) {
  BridgeSymbols s;
  for (const PlainSymbol& symbol : kRomSymbols) s.*symbol.field = resolver.rom(symbol.name);
  for (const PlainSymbol& symbol : kAnySymbols) s.*symbol.field = resolver.any(symbol.name);

  if (const uint32_t dec_base = resolver.any("DEC_BASE"); dec_base != 0) {
    s.dec_base = static_cast<uint16_t>(dec_base);
    s.dec_base_second = static_cast<uint16_t>(dec_base + 0x1800);
  }
  const auto word_or = [&resolver](const char* name, uint16_t fallback) {
    const uint32_t address = resolver.any(name);
    return address != 0 ? static_cast<uint16_t>(address) : fallback;
  };
  s.vram1addr = word_or("VRAM1ADDR", s.vram1addr);
  s.vram1len = word_or("VRAM1LEN", s.vram1len);
  s.vram2addr = word_or("VRAM2ADDR", s.vram2addr);
  s.vram2len = word_or("VRAM2LEN", s.vram2len);
  s.vram3addr = word_or("VRAM3ADDR", s.vram3addr);
  s.vram3len = word_or("VRAM3LEN", s.vram3len);
  if (const uint32_t buffer = resolver.any("GAMEPALBUFF"); buffer != 0) s.gamepalbuff = buffer;

  s.m_textrightclip = resolver.any("M_TEXTRIGHTCLIP");
  if (s.m_textrightclip == 0) s.m_textrightclip = resolver.any("M_SPRX");
  s.px = static_cast<uint16_t>(resolver.any("PX"));
  s.pr = static_cast<uint16_t>(resolver.any("PR"));
  s.vanishx = static_cast<uint16_t>(resolver.any("VANISHX"));
  s.rotate_hof = static_cast<uint8_t>(resolver.any("ROTATE_HOF"));

  // The background list entries are kept as offsets into the list's own bank.
  const auto list_offset = [&resolver, &s](const char* name) -> uint16_t {
    const uint32_t address = resolver.any(name);
    if (address == 0 || s.bglists == 0 || (address & 0xFF0000) != (s.bglists & 0xFF0000)) {
      return 0;
    }
    return static_cast<uint16_t>(address - s.bglists);
  };
  s.bg_5_1i = list_offset("BG_5_1I");
  s.bg_5_1e = list_offset("BG_5_1E");

  s.bg3scrollflag = resolver.any("BG3SCROLLFLAG");
  s.bg3scrollflag_override = resolver.any("BG3SCROLLFLAG");
  s.projection_fix_entry =
      first_rom_of(resolver, {"_BQAEPROJLX81", "_AOLLPROJLX81", "_AORBPROJLX81"});
  s.projection_fix_resume =
      first_rom_of(resolver, {"_BQAEPROJLX0", "_AOLLPROJLX0", "_AORBPROJLX0"});
  return s;
}

}  // namespace zorvane::simulation
