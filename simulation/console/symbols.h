// The console addresses the bridge's intercepted routines and transfers need, looked up once by
// name when the bridge is built. An absent name gives 0 (or the default noted beside it), and
// each user skips its work when its address is 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::assets {
class SymbolMap;
}

namespace zorvane::simulation {

struct BridgeSymbols {
  // ROM routines and tables (first address in ROM space below the coprocessor RAM).
  uint32_t mdecrunch = 0;
  uint32_t mdecclear = 0;
  uint32_t mcallarctan16 = 0;
  uint32_t arctantab = 0;
  uint32_t minitdust = 0;
  uint32_t mcrotwmatzxy16 = 0;
  uint32_t mwmatrotp16 = 0;
  uint32_t sintab16 = 0;
  uint32_t mclrmapscreen = 0;
  uint32_t mclrkestovscreen = 0;
  uint32_t mclrbitmaps2 = 0;
  uint32_t mclrbitmaps3 = 0;
  uint32_t mdrawsprite32 = 0;
  uint32_t musprite = 0;
  uint32_t mdrawsphere = 0;
  uint32_t mcalc_circle = 0;
  uint32_t mcopyface = 0;
  uint32_t mcopyface2 = 0;
  uint32_t mgprintstr = 0;
  uint32_t mdorldivu3115 = 0;
  uint32_t mcalcperc = 0;
  uint32_t mprtperc = 0;
  uint32_t mprt2zeros = 0;
  uint32_t mshowpercgraph = 0;
  uint32_t mallrotzsort = 0;
  uint32_t mbumwipe = 0;
  uint32_t mprtdecstop = 0;
  uint32_t mprintstr = 0;
  uint32_t mprintclippedstr = 0;
  uint32_t mfprintstr = 0;
  uint32_t msprintstr = 0;
  uint32_t mshowteammate = 0;
  uint32_t mshowteammate2 = 0;
  uint32_t mshowobj3 = 0;
  uint32_t mdo_3d_display = 0;
  uint32_t mshowgrid = 0;
  uint32_t textureaddrtab = 0;
  uint32_t mrotplanet = 0;
  uint32_t mnograd = 0;
  uint32_t mtunnelgrad = 0;
  uint32_t mwibbletunnel = 0;
  uint32_t mwater = 0;
  uint32_t mbhole = 0;
  uint32_t mnoise = 0;
  uint32_t mosc = 0;
  uint32_t mlaced = 0;
  uint32_t mzigzag = 0;
  uint32_t mwinbase = 0;
  uint32_t watersinetab = 0;
  uint32_t watersinetabend = 0;
  uint32_t wsctab = 0;
  uint32_t bholetab = 0;
  uint32_t bholetabend = 0;
  uint32_t noisetab = 0;
  uint32_t noisetabend = 0;
  uint32_t lacedtab = 0;
  uint32_t lacedtabend = 0;
  uint32_t zigzagtab = 0;
  uint32_t zigzagtabend = 0;
  uint32_t fontdata = 0;
  uint32_t font0wid = 0;
  uint32_t font0fon = 0;
  uint32_t font0trn = 0;
  uint32_t setship = 0;
  uint32_t setship2 = 0;
  // RAM variables and the remaining labels (first address of the name).
  uint32_t m_enddata = 0;
  uint32_t m_enddatabnk = 0;
  uint32_t m_decaddr = 0;
  uint32_t m_decend = 0;
  uint32_t m_decoffset = 0;
  uint32_t colortrip = 0;
  uint32_t bg1hofsbak = 0;
  uint32_t bg1vofsbak = 0;
  uint32_t bg2hofsbak = 0;
  uint32_t bg2vofsbak = 0;
  uint32_t bg3hofsbak = 0;
  uint32_t bg3vofsbak = 0;
  uint32_t bg1hofsreq = 0;
  uint32_t bg1vofsreq = 0;
  uint32_t bg2hofsreq = 0;
  uint32_t bg2vofsreq = 0;
  uint32_t bg3hofsreq = 0;
  uint32_t bg3vofsreq = 0;
  uint32_t seq_tptr = 0;
  uint32_t seq_vm = 0;
  uint32_t seq_buffer = 0;
  uint32_t etesttrans = 0;
  uint32_t bgflags = 0;
  uint32_t m_cnt = 0;
  uint32_t m_dustpnts = 0;
  uint32_t m_rand = 0;
  uint32_t m_rotx = 0;
  uint32_t m_roty = 0;
  uint32_t m_rotz = 0;
  uint32_t m_wmat11 = 0;
  uint32_t m_clrbitmaps = 0;
  uint32_t msg_count1 = 0;
  uint32_t msg_count12 = 0;
  uint32_t msg_count2 = 0;
  uint32_t msg_count22 = 0;
  uint32_t bitmap1 = 0;
  uint32_t msprite = 0;
  uint32_t mspr_pal = 0;
  uint32_t m_xc = 0;
  uint32_t m_yc = 0;
  uint32_t m_radius = 0;
  uint32_t m_sprsize = 0;
  uint32_t m_sprxscale = 0;
  uint32_t m_bigx = 0;
  uint32_t m_bigy = 0;
  uint32_t m_bigz = 0;
  uint32_t m_shapeptr = 0;
  uint32_t m_vanishx = 0;
  uint32_t m_vanishy = 0;
  uint32_t m_framenum = 0;
  uint32_t m_colframe = 0;
  uint32_t m_colourptr = 0;
  uint32_t m_lxpos = 0;
  uint32_t m_lypos = 0;
  uint32_t m_lzpos = 0;
  uint32_t m_scale = 0;
  uint32_t dmatemp = 0;
  uint32_t planetdma = 0;
  uint32_t transbmp1 = 0;
  uint32_t vmap1 = 0;
  uint32_t vmap2 = 0;
  uint32_t noirqbit3 = 0;
  uint32_t spriteblk = 0;
  uint32_t bg_scrollbuffer = 0;
  uint32_t m_x1 = 0;
  uint32_t m_viewposx = 0;
  uint32_t m_y1 = 0;
  uint32_t m_z1 = 0;
  uint32_t m_xp2 = 0;
  uint32_t m_txtdata = 0;
  uint32_t m_textcolour = 0;
  uint32_t m_totalchars = 0;
  uint32_t m_lastchar = 0;
  uint32_t m_winwbglog = 0;
  uint32_t m_wintabptr = 0;
  uint32_t m_winbuf = 0;
  uint32_t m_winbuf2 = 0;
  uint32_t m_scrollxoff = 0;
  uint32_t m_sineoffset = 0;
  uint32_t testk = 0;
  uint32_t testk2 = 0;
  uint32_t testk3 = 0;
  uint32_t testk4 = 0;
  uint32_t inatunnel = 0;
  uint32_t bg3scroll = 0;
  uint32_t hposjmp = 0;
  uint32_t currentbg = 0;
  uint32_t bglists = 0;
  uint32_t oldviewposz = 0;
  uint32_t bg2vofsoverride = 0;
  uint32_t hdmaen_gc = 0;
  uint32_t chequered_tables = 0;
  uint32_t gamemode = 0;
  uint32_t flashtunnelon = 0;
  uint32_t flashbg = 0;
  uint32_t dospacesc = 0;
  uint32_t noxrot = 0;
  uint32_t fadepal = 0;
  uint32_t tunnelscroll = 0;
  uint32_t lastpalfade = 0;
  uint32_t defaultid = 0;
  uint32_t bg2xscroll = 0;
  uint32_t bholescaleval = 0;
  uint32_t nocrosshairpls = 0;
  // Lookups with more than the plain address.
  uint16_t dec_base = 0x7800;         // "DEC_BASE": coprocessor RAM offset of graphics block 1
  uint16_t dec_base_second = 0x9000;  // "DEC_BASE" + $1800: graphics block 2
  uint16_t vram1addr = 0x190F;        // work RAM offsets of the upload descriptors
  uint16_t vram1len = 0x1911;
  uint16_t vram2addr = 0x1913;
  uint16_t vram2len = 0x1915;
  uint16_t vram3addr = 0x1917;
  uint16_t vram3len = 0x191A;
  uint32_t gamepalbuff = 0x7E81EF;
  uint32_t m_textrightclip = 0;  // "M_TEXTRIGHTCLIP", else "M_SPRX"
  uint16_t px = 0;               // direct-page offsets of the projection variables
  uint16_t pr = 0;
  uint16_t vanishx = 0;
  uint8_t rotate_hof = 0;  // low byte of "ROTATE_HOF"
  uint16_t bg_5_1i = 0;    // offsets from "BGLISTS" within its bank
  uint16_t bg_5_1e = 0;
  uint32_t bg3scrollflag = 0;           // "BG3SCROLLFLAG", read by the display reset
  uint32_t bg3scrollflag_override = 0;  // "BG3SCROLLFLAG" again, read by the video phases
  uint32_t projection_fix_entry = 0;    // "..PROJLX81": where the projection fix applies
  uint32_t projection_fix_resume = 0;   // "..PROJLX0": where it resumes
};

// Resolves every field from `symbols` (null: none, so every field keeps its default). ROM
// routines and tables take the first address with bit 15 set below $700000, everything else the
// first address of the name. The names not found are appended to `missing`, in lookup order, for
// the trace line; of the alternative spellings of a label only the last is reported.
BridgeSymbols resolve_bridge_symbols(const assets::SymbolMap* symbols,
                                     std::vector<std::string>& missing);

// The first address of `name`, of any kind, else 0 with the name appended to `missing`: the
// lookup of the palette-cycle names, which the bridge builds beside these fields.
uint32_t find_bridge_symbol(const assets::SymbolMap* symbols, const std::string& name,
                            std::vector<std::string>& missing);

}  // namespace zorvane::simulation
