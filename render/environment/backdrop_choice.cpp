/*
 * Turns one frame's scrolls, palette, background and menu choice into the values the environment
 * pass draws from: a picture, its projection code and scales, palette regions, body shapes, tints
 * and ramp colours. choose() resets the effects and sends a shared Frame through a fixed run of
 * stages. Later stages read and often override what earlier ones wrote, so their order matters.
 * Decoded resources and palette classes are kept between frames. The symbol table resolves
 * background names up front, so the rules can compare a name with the game's current background.
 */
#include "render/environment/backdrop_choice.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "assets/background_list.h"
#include "assets/import/embedded_resources.h"
#include "diagnostics/trace.h"
#include "render/backdrops/background_names.h"

namespace zorvane::render {

namespace {

// Names that the rules below test with Frame::is() besides the landscape and space lists. A name
// used there but resolved from no list has address 0 and silently never matches.
constexpr std::string_view kNamedBackgrounds[] = {
    "BG_1_2",  "BG_5_3",  "BG_6_3",     "BG_3_7C", "BG_2_4", "BG_5_1I",
    "BG_5_1E", "BG_2_3B", "BG_3_4B",    "BG_3_4D", "BG_3_2", "BG_INTRO",
    "BG_1_4",  "BG_1_14", "BG_SPECIAL", "BG_6_3H", "BG_2_2", "BG_5_4",
};

// Compared with pointers the game keeps, so these stay whole console addresses.
constexpr std::string_view kNamedAddresses[] = {"LEVEL6_6", "NEWMAP", "VRAM3ADDR"};

// Goes with resource 223 in the moon atlases, as kBandRegion goes with 225. The numbers belong to
// those images, so a replaced image needs its own region.
constexpr SourceRegion kCraterRegion{31, 29, 1216, 1209};
constexpr SourceRegion kBandRegion{53, 55, 1199, 1191};

// Packs red into the low byte, green above it and blue into bits 16 to 23, dropping fractions; the
// top byte stays zero. Channels 255, 128 and 0 give 0x0080FF.
uint32_t ramp_word(uint16_t colour) {
  const std::array<float, 3> c = expand_bgr555(colour);
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
         static_cast<uint32_t>(c[2]) << 16;
}

// The brightest palette entry in [first, last] by the sum of its 5-bit channels; the first on
// ties.
uint16_t brightest(const simulation::TaviPpuState& ppu, uint32_t first, uint32_t last) {
  // Equal weight for each channel, so a sum runs from 0 to 93; bit 15 of the colour is ignored.
  const auto sum = [](uint16_t c) { return (c & 31) + ((c >> 5) & 31) + ((c >> 10) & 31); };
  uint32_t best = first;
  for (uint32_t j = first + 1; j <= last; ++j)
    if (sum(ppu.cgram[j]) > sum(ppu.cgram[best])) best = j;
  return ppu.cgram[best];
}

// Floors first, then wraps modulo 65536 through the integer types, because a direct cast of an
// out-of-range double is undefined. 40000 becomes -25536 and -0.5 becomes -1.
int16_t signed16(double value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(std::floor(value))));
}

// Keeps the low nine bits of the floored value and reads them as signed, giving -256 to 255. A
// scroll of 300 has bit 8 set and becomes -212.
double sign_extend9(double value) {
  const auto bits = static_cast<int32_t>(static_cast<int64_t>(std::floor(value)) & 0x1FF);
  return (bits & 0x100) != 0 ? bits - 512 : bits;
}

std::string joined(std::initializer_list<double> values) {
  std::ostringstream out;
  const char* separator = "";
  for (double value : values) {
    out << separator << value;
    separator = ",";
  }
  return out.str();
}

template <typename Array>
std::string joined_array(const Array& values) {
  std::ostringstream out;
  for (size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "" : ",") << values[i];
  return out.str();
}

// The projection codes whose picture finish() fits to the frame size. Codes 2, 3, 4, 5 and 9 are
// left out. The exact float comparison works because codes are assigned as small whole numbers.
bool ground_code(float code) {
  return code == 0 || code == 1 || (code >= 6 && code <= 8) || code == 10;
}

}  // namespace

BackdropSymbols::BackdropSymbols(const assets::SymbolMap& symbols) {
  // The map machine keeps its current background as an offset into the background list, so
  // the backgrounds are resolved the same way.
  const auto resolve_background = [&](std::string_view name) {
    addresses_.emplace(std::string(name),
                       assets::background_list_offset(symbols, std::string(name)));
  };
  for (std::string_view name : landscape_background_names) resolve_background(name);
  for (std::string_view name : shadowless_space_background_names) resolve_background(name);
  for (std::string_view name : kNamedBackgrounds) resolve_background(name);
  for (std::string_view name : kNamedAddresses) {
    // A missing symbol is stored as 0, the same answer address() gives for an unknown name. With
    // several matches the first one counts.
    const std::vector<uint32_t>& found = symbols.find(std::string(name));
    addresses_.emplace(std::string(name), found.empty() ? 0 : found.front());
  }
}

// Zero means unresolved, so callers must rule it out before comparing it with a value from the
// game.
uint32_t BackdropSymbols::address(std::string_view name) const {
  const auto it = addresses_.find(name);
  return it == addresses_.end() ? 0 : it->second;
}

// Working state of a single choose() call. It holds references to the caller's input and output,
// so it must not outlive that call. Stages leave their findings here for later ones: the landscape
// stage its classes and ramp, the sky rules the orbit flags, the bodies stage its disc.
struct BackdropChoice::Frame {
  const BackdropFrame& in;
  const BackdropSymbols& sym;
  EnvironmentEffects& e;
  const simulation::TaviPpuState& ppu;
  bool menu = false;
  // Stays 255 during play, so a rule can test for a menu choice without also testing `menu`.
  uint32_t choice = 255;
  bool sky = false;
  bool ground = false;  // the enhanced ground is active
  double h = 0;         // horizontal scroll
  double v = 0;         // vertical scroll modulo 512
  double v_prime = 0;   // v, or the offset-per-tile entry 15 that applies to BG2
  double big_v = 0;     // vertical scroll as a signed 16-bit value
  bool landscape_ran = false;
  std::string_view name{};
  int32_t landscape_horizon_line = 0;
  PaletteClasses classes{};
  SourceGroundRamp ramp{};
  bool orbit = false;
  bool exterior = false;  // "BG_5_1E"
  const BackdropDisc* disc = nullptr;
  BodyRegistration disc_registration{};
  // This or `deep` makes palette_rules skip the reference tint and the "BG_5_3" ramp, although a
  // picture is set.
  bool face = false;
  bool deep = false;

  // The zero test keeps an unresolved name from matching a background value of 0.
  bool is(std::string_view background) const {
    const uint32_t a = sym.address(background);
    return a != 0 && a == in.background;
  }
  float code() const { return e.descriptor[3]; }
  // True once an earlier stage has set a picture in this frame, so the answer depends on where in
  // the stage order it is asked.
  bool picture() const { return e.backdrop != nullptr; }
  BodyRegistration registered(float x, float y) const {
    return register_body(in.previous_scroll, in.current_scroll, in.alpha, x, y);
  }
  // Prepares for a picture that replaces the landscape: ground material and motion go to 0. The
  // style is stored as the option plus one, because 0 stands for no sky.
  void sky_fields() {
    e.kind = 0;
    e.variant = 0;
    e.style = in.options.sky_style + 1;
    e.motion = in.options.sky_motion;
    e.phase = in.time;
  }
};

// An empty `resources` falls back to the embedded assets; otherwise the caller's function supplies
// the bytes for each id.
BackdropChoice::BackdropChoice(EnhancedBackdropLibrary& library,
                               EnhancedBackdropLibrary::ResourceBytes resources)
    : library_(library),
      resources_(resources ? std::move(resources)
                           : EnhancedBackdropLibrary::ResourceBytes(&assets::embedded_asset)) {}

// Decodes an image on its first request and returns the stored one afterwards. The game-over
// picture is handed to the effects as a pointer into this store, so entries must stay in place
// while effects refer to them.
const BackdropImage& BackdropChoice::resource(int id) {
  const auto found = resource_images_.find(id);
  if (found != resource_images_.end()) return found->second;
  BackdropImage image = BackdropImage::decode(resources_(id));
  // Resource 234 is the one shown directly as a backdrop; the other ids used here are sources for
  // atlases.
  if (id == 234) image.prepare_zenith(8);
  image.seal_for_upload();
  return resource_images_.emplace(id, std::move(image)).first->second;
}

void BackdropChoice::choose(const BackdropFrame& in, const BackdropSymbols& symbols,
                            EnvironmentEffects& effects) {
  // Static because Frame keeps a reference to it. With no PPU state the stages run on a default
  // one instead of testing for null each time.
  static const simulation::TaviPpuState kBlank{};
  Frame f{in, symbols, effects, in.ppu != nullptr ? *in.ppu : kBlank};
  f.menu = in.ov_menu;
  f.choice = in.ov_menu ? in.menu_choice : 255;
  f.sky = in.options.enhanced_sky;
  // In menus the stages work on whole pixels, and finish() adds the fractions back after all
  // wrapping is done.
  f.h = f.menu ? std::floor(in.horizontal) : in.horizontal;
  const double vertical = f.menu ? std::floor(in.vertical) : in.vertical;
  // Floor rather than a plain remainder keeps the result in 0 to 512 for negative scrolls too: -3
  // gives 509.
  f.v = vertical - 512 * std::floor(vertical / 512);
  // In play the fraction is added back after the wrap, so 65535.5 becomes -0.5 and motion stays
  // smooth across the wrap.
  f.big_v = signed16(in.vertical) + (f.menu ? 0.0 : in.vertical - std::floor(in.vertical));
  f.v_prime = f.v;
  // In mode 2 an offset entry with bit 0x4000 applies to BG2, and its low nine bits replace the
  // layer's vertical scroll.
  if (f.ppu.bg_mode == 2 && f.ppu.bg2_vertical_offsets_enabled &&
      (in.column_offsets[15] & 0x4000) != 0)
    f.v_prime = in.column_offsets[15] & 0x1FF;
  bool space = false;
  for (std::string_view n : shadowless_space_background_names)
    space = space || (f.is(n) && shadowless_space_background(n, in.ov));
  // Menus and the shadowless space backgrounds get no enhanced ground, whatever the option says.
  f.ground = in.options.enhanced_ground && !f.menu && !space;

  // Reset: everything before the descriptor is zero.
  effects.regions.fill(0);
  effects.kind = effects.variant = effects.style = effects.motion = 0;
  effects.horizon_offset = 0;
  effects.ground_scroll = {};
  effects.phase = effects.horizon_slope = effects.ground_class = effects.scroll = effects.gain = 0;
  effects.descriptor = {1.0F / 512, 1.0F / 160, 1.0F, 0};
  effects.shapes = {};
  // Each tint is three channel offsets and a gain, so this value leaves colours unchanged.
  effects.tints = {{{0, 0, 0, 1}, {0, 0, 0, 1}}};
  effects.ramp = {};
  effects.backdrop = nullptr;
  // A member rather than part of Frame, so last frame's landscape would otherwise still trigger
  // the picture-specific rules.
  landscape_picture_.reset();

  // The landscape goes first because the rest refine or replace it. Discs must be known before
  // palette_rules picks the entries to compare. The moons follow the palette rules, which can
  // reset the tints that one moon rule scales. finish() comes last because its sub-pixel shift
  // depends on the final projection code.
  landscape_stage(f);
  landscape_ran_ = f.landscape_ran;
  sky_rules(f);
  ground_and_slope(f);
  bodies(f);
  palette_rules(f);
  moons_and_surfaces(f);
  finish(f);
}

// Finds the landscape by menu choice or background name, classifies its palette, then sets ground,
// horizon, picture and the region of each palette entry. Leaving early keeps the reset values, and
// landscape_ran stays false.
void BackdropChoice::landscape_stage(Frame& f) {
  EnvironmentEffects& e = f.e;
  const simulation::TaviPpuState& ppu = f.ppu;
  // Play needs mode 2 with BG2's own rows in place; menus may also show a landscape in mode 1.
  const bool layer_ready =
      (!bg2_rows_replaced(ppu) && ppu.bg_mode == 2) || (ppu.bg_mode == 1 && f.menu);
  if (!(f.sky || f.ground) || !layer_ready) {
    // Forgets the classes whenever no landscape is on screen, so the next one is classified from
    // its own palette.
    landscape_classes_.clear();
    return;
  }
  int32_t landscape_origin = 0;
  std::optional<int32_t> horizon;
  if (f.menu) {
    if (!menu_landscape_runs(f.choice)) {
      landscape_classes_.clear();
      return;
    }
    // Dereferenced without a test: menu_landscape_runs() must hold only for choices that have an
    // origin.
    landscape_origin = *menu_landscape_origin(f.choice);
    horizon = menu_landscape_horizon(f.choice);
  } else {
    bool found = false;
    for (std::string_view n : landscape_background_names) {
      if (n == "BG_TRAINING" && f.in.ov) continue;
      if (f.is(n)) {
        f.name = n;
        found = true;
        break;
      }
    }
    if (!found) {
      landscape_classes_.clear();
      return;
    }
    landscape_origin = resolved_landscape_origin(f.name, f.in.ov);
    horizon = gameplay_landscape_horizon(f.name, f.in.ov);
  }
  f.landscape_ran = true;
  f.landscape_horizon_line = horizon.value_or(landscape_origin + 128);

  // The choice sits above the low 16 bits and the background within them, so menu and play never
  // share an entry while backgrounds stay below 65536. In play, background 0x1234 gives key
  // 0x1001234.
  const uint64_t key = uint64_t{f.choice + 1} * 65536 + f.in.background;
  auto cached = landscape_classes_.find(key);
  // Classes come from the first frame's palette and are then reused, so an entry keeps its class
  // while its colour fades or cycles.
  if (cached == landscape_classes_.end()) {
    PaletteClasses classes =
        environment_palette_regions(ppu, static_cast<uint32_t>(landscape_origin));
    // Fixed classes for three stages, with inclusive ranges. They are applied before the entry is
    // stored, so they last as long as it does.
    if (f.in.ov && !f.menu) {
      const auto mark = [&](uint32_t first, uint32_t last, uint8_t value) {
        for (uint32_t j = first; j <= last; ++j) classes[j] = value;
      };
      if (f.name == "BG_6_4") {
        mark(65, 73, 2);
        mark(74, 79, 0);
        mark(81, 95, 1);
      } else if (f.name == "BG_6_5") {
        mark(58, 58, 2);
        mark(53, 57, 0);
      } else if (f.name == "BG_6_6") {
        mark(49, 63, 2);
        mark(65, 79, 1);
      }
    }
    cached = landscape_classes_.emplace(key, classes).first;
  }
  f.classes = cached->second;
  // Unlike the classes, the ramp follows the current palette each frame. It is given the lesser of
  // two lines: origin 256 without a listed horizon gives min(368, 384) = 368.
  f.ramp = source_ground_ramp(
      ppu, static_cast<uint32_t>(std::min(landscape_origin + 112, f.landscape_horizon_line)),
      &f.classes);

  const BackdropOptions& o = f.in.options;
  // The material is stored as the option plus one, leaving 0 for no ground.
  e.kind = f.ground ? o.ground_material + 1 : 0;
  e.variant = o.ground_motion;
  e.style = f.sky ? o.sky_style + 1 : 0;
  e.motion = o.sky_motion;
  e.phase = f.in.time;
  // Only the first material has stage-specific forms; any other chosen material is kept.
  if (!f.menu && e.kind == 1) {
    if (f.name == "BG_5_5" || f.name == "BG_3_5") e.kind = 9;
    const uint32_t level = f.sym.address("LEVEL6_6");
    if (f.name == "BG_6_6" && f.in.ov && level != 0 && f.in.new_map == level) e.kind = 10;
  }
  if (f.name == "BG_6_7C") e.kind = 0;

  // These stages subtract the raw BG2 scroll register; the others use the wrapped or per-column
  // value in v_prime.
  const bool raw = f.name == "BG_3_6" || f.name == "BG_2_5" || f.name == "BG_6_7B" ||
                   f.name == "BG_6_7C" || (!f.in.ov && f.name == "BG_1_5");
  e.horizon_offset = static_cast<float>(f.landscape_horizon_line -
                                        (raw ? static_cast<double>(ppu.bg2_vofs) : f.v_prime));

  if (f.sky) {
    const std::optional<uint32_t> index =
        f.menu ? menu_landscape_backdrop(f.choice) : gameplay_landscape_backdrop(f.name, f.in.ov);
    if (index) {
      e.backdrop = &library_.get_backdrop(*index);
      // Wraps the whole part as signed and then adds the fraction, so 65535.25 becomes -0.75.
      e.scroll = signed16(f.h) + static_cast<float>(f.h - std::floor(f.h));
      // Scales and horizon position belong to the individual picture. An index not listed keeps
      // the descriptor set at the reset.
      switch (*index) {
        case 16:
          e.descriptor = {1.0F / 512, 1.0F / 224, 0.55F, 0};
          break;
        case 22:
          e.descriptor = {1.0F / 512, 1.0F / 200, 0.89F, 0};
          break;
        case 27:
          e.descriptor = {1.0F / 512, 1.0F / 200, 0.55F, 0};
          break;
        case 37:
          e.descriptor = {1.0F / 512, 1.0F / 224, 0.695F, 0};
          break;
        case 28:
          e.descriptor = {1.0F / 512, f.name == "BG_6_7C" ? 1.0F / 192 : 1.0F / 160, 0.54F, 1};
          // Picture 28 gets no ground material; moons_and_surfaces() puts an orbital surface under
          // it instead.
          e.kind = 0;
          break;
        case 31:
          e.descriptor = {1.0F / 512, 1.0F / 160, 0.82F, 0};
          break;
        case 32:
          e.descriptor = {1.0F / 256, 1.0F / 136, 15.0F / 17, 0};
          break;
        default:
          break;
      }
      // Remembers which landscape picture was picked, even if a later stage swaps e.backdrop for
      // another picture or an atlas.
      landscape_picture_ = index;
    }
  }

  if (!f.menu && f.name == "BG_6_4" && landscape_picture_) {
    // The stage's two moons over the landscape.
    const double u = ppu.bg2_hofs;
    const double w = ppu.bg2_vofs - 512 * std::floor(ppu.bg2_vofs / 512.0);
    e.descriptor = {1.0F / 512, 1.0F / 224, 0.55F, 6};
    // Shapes hold a centre, measured across from screen column 128, and two radii. remainder()
    // picks the copy nearest the screen centre in the 512-pixel wrap: with u = 400, 193 - 400 -
    // 128 = -335 becomes 177.
    e.shapes[0] = {static_cast<float>(std::remainder(193 - u - 128, 512.0)),
                   static_cast<float>(240 - w), 8, 8};
    e.shapes[1] = {static_cast<float>(std::remainder(226 - u - 128, 512.0)),
                   static_cast<float>(271 - w), 18, 18};
    e.backdrop = &moon_atlases_[0].image(*e.backdrop, resource(223), kCraterRegion);
    // Both slots take the brightest of these entries as it is now, so the colour follows palette
    // changes.
    e.ramp[1] = e.ramp[2] = ramp_word(brightest(ppu, 74, 79));
  }

  for (uint32_t j = 0; j < 256; ++j) {
    const uint16_t colour = ppu.cgram[j];
    // Black entries stay in region 0 whatever their class.
    if ((colour & 0x7FFF) == 0) continue;
    // Class 1 becomes one of the ground materials and class 2 becomes region 6. Region 7 is the
    // foreground class, which later rules assign by hand.
    switch (f.classes[j]) {
      case 1:
        if (f.in.ov && (f.name == "BG_5_1" || f.name == "BG_6_1" || f.name == "BG_7_1"))
          e.regions[j] = 4;
        else if (f.name == "BG_7_2")
          e.regions[j] = 3;
        else
          e.regions[j] = static_cast<int32_t>(landscape_ground_material(f.name, f.in.ov, colour));
        break;
      case 2:
        e.regions[j] = 6;
        break;
      default:
        e.regions[j] = 0;
        break;
    }
  }
  // A menu picture drops all palette regions; later stages add back the few entries that need one.
  // Choice 34 gets its foreground entries with or without a picture.
  if (f.menu && f.picture()) e.regions.fill(0);
  if (f.menu && f.choice == 34) {
    e.regions.fill(0);
    for (uint32_t j = 7; j <= 31; ++j) e.regions[j] = 7;
  }
}

void BackdropChoice::sky_rules(Frame& f) {
  EnvironmentEffects& e = f.e;
  // Leaving here keeps orbit and exterior false, so later rules may take either flag as proof that
  // the sky is on.
  if (!f.sky) return;
  // Space panoramas.
  std::optional<uint32_t> picture;
  bool wraps = false;
  // The middle of the 224 lines, used by pictures whose horizon doesn't follow the scroll. The
  // others subtract the scroll from a fixed source line.
  float horizon = 112;
  float extra_scroll = 0;
  if (f.menu) {
    switch (f.choice) {
      case 2:
        picture = 7;
        break;
      case 6:
        picture = 19;
        wraps = true;
        horizon = static_cast<float>(400 - f.v_prime);
        break;
      case 17:
        picture = 20;
        wraps = true;
        horizon = static_cast<float>(352 - f.v_prime);
        break;
      case 29:
        picture = 21;
        wraps = true;
        horizon = static_cast<float>(312 - f.v_prime);
        break;
      case 30:
        picture = 16;
        horizon = static_cast<float>(124 - f.v);
        break;
      default:
        break;
    }
  } else if (f.in.ov && f.is("BG_3_7C")) {
    picture = 29;
    wraps = true;
    extra_scroll = 256;
  } else if (f.in.ov && f.is("BG_2_4")) {
    picture = 21;
    wraps = true;
    horizon = static_cast<float>(312 - f.v_prime);
  } else if (f.in.ov && f.is("BG_6_3")) {
    picture = 19;
    wraps = true;
    horizon = static_cast<float>(384 - f.v_prime);
  } else if (f.is("BG_1_2")) {
    picture = 20;
    wraps = true;
    horizon = static_cast<float>(352 - f.v_prime);
  } else if (f.in.ov && f.is("BG_5_3")) {
    picture = 7;
  }
  if (picture) {
    f.sky_fields();
    e.backdrop = &library_.get_backdrop(*picture);
    // Wrapping panoramas use projection code 2 and the rest code 1, which also decides whether
    // finish() fits the picture to the frame.
    e.descriptor = {1.0F / 512, 1.0F / 224, 0.5F, wraps ? 2.0F : 1.0F};
    // An extra scroll of 256 at 1/512 per pixel moves the picture by half its width.
    e.scroll = static_cast<float>(f.h) + extra_scroll;
    e.horizon_offset = horizon;
  }

  // Orbital panoramas.
  f.orbit = (!f.menu && f.is("BG_5_1I")) || f.choice == 25;
  f.exterior = !f.menu && f.is("BG_5_1E");
  // Runs after the panoramas above and overwrites their fields where both apply.
  if (f.orbit || f.exterior || f.choice == 35 || f.choice == 21) {
    f.sky_fields();
    e.backdrop = &library_.get_backdrop(f.choice == 35 ? 5 : 4);
    e.descriptor = {1.0F / 512, 1.0F / 224, 0.633F, 1};
    e.scroll = static_cast<float>(f.h);
    e.horizon_offset = static_cast<float>((f.orbit ? 420 : f.exterior ? 400 : 384) - f.v);
    if (f.orbit) {
      // The moon seen from orbit.
      e.shapes[0] = {static_cast<float>(std::remainder(360 - f.h - 128, 512.0)),
                     static_cast<float>(352 - f.v), 24, 24};
    }
  }
}

// Adds the water of one stage, sets the horizon's tilt, then gives the ground ramp a single
// material and derives the horizon colours from it.
void BackdropChoice::ground_and_slope(Frame& f) {
  EnvironmentEffects& e = f.e;
  const simulation::TaviPpuState& ppu = f.ppu;
  // The water of "BG_2_3B", drawn without a picture.
  if (f.ground && f.is("BG_2_3B") && ppu.bg_mode == 1 && !bg2_rows_replaced(ppu)) {
    e.kind = f.in.options.ground_material + 1;
    e.variant = f.in.options.ground_motion;
    e.style = 0;
    e.motion = 0;
    e.horizon_offset = 112;
    for (uint32_t j = 1; j < 128; ++j) {
      const uint16_t c = ppu.cgram[j];
      const int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
      const int low = std::min({r, g, b}), high = std::max({r, g, b});
      // Water is blue above green, with red at least 4 below blue and not pale grey. Channels 10,
      // 14, 20 pass; 20, 22, 25 fail because the lowest is at least 18 and the spread is only 5.
      if (g < b && r + 3 < b && !(low >= 18 && high - low < 9)) e.regions[j] = 5;
    }
  }

  if (f.menu) {
    e.horizon_slope = 0;
    if (f.sky && (f.choice == 23 || f.choice == 24)) {
      f.sky_fields();
      e.backdrop = &radial_.image(ppu.cgram);
      e.descriptor = {1.0F / 512, 1.0F / 256, 0, 2};
      e.horizon_offset = static_cast<float>(-f.v);
      e.scroll = static_cast<float>(f.h + 128);
    }
  } else {
    // The slope is -a/b, or 0 when b is 0: 16 over 128 gives -0.125.
    const int16_t a = f.in.camera[3];
    const int16_t b = f.in.camera[4];
    // 0 - x rather than -x: a level camera gives +0, not -0.
    e.horizon_slope = b == 0 ? 0.0F : 0.0F - static_cast<float>(a) / static_cast<float>(b);
    if (f.landscape_ran) {
      // Passes the low eight bits of the floored scroll; -3 gives 253. If the raster yields a
      // horizon, its row and slope replace both the scroll-based line and the camera's tilt.
      const auto fine = static_cast<uint32_t>(static_cast<int64_t>(std::floor(f.h)) & 255);
      if (const std::optional<RasterHorizon> raster =
              environment_raster_horizon(ppu, static_cast<float>(f.landscape_horizon_line), fine)) {
        e.horizon_offset = raster->row;
        e.horizon_slope = raster->slope;
      }
    }
  }

  if ((e.kind >= 1 && e.kind <= 5) || e.kind == 9) {
    const SourceGroundRamp& ramp = f.ramp;
    if (ramp.first != 0 && ramp.last != 0 && ramp.rows >= 2) {
      // Lets the ramp's entries vote for one material so that the ground doesn't change kind
      // between shades. Ties go to the lower number. With three entries of material 1 and five of
      // 2, the ramp becomes 2.
      std::array<uint32_t, 6> counts{};
      for (uint32_t j = 1; j < 256; ++j) {
        if (ramp.entries[j] != 0 && e.regions[j] >= 1 && e.regions[j] <= 5) ++counts[e.regions[j]];
      }
      uint32_t chosen = 1;
      for (uint32_t m = 2; m <= 5; ++m)
        if (counts[m] > counts[chosen]) chosen = m;
      // Without any vote nothing changes. Otherwise ramp entries in region 0 join the winner too,
      // while 5, 6 and 7 keep their region.
      if (counts[chosen] > 0) {
        for (uint32_t j = 1; j < 256; ++j)
          if (ramp.entries[j] != 0 && e.regions[j] < 5) e.regions[j] = static_cast<int32_t>(chosen);
      }
    }
    // Copied after the vote, because the gradient must see the final materials.
    std::array<uint32_t, 256> materials;
    for (size_t j = 0; j < 256; ++j) materials[j] = static_cast<uint32_t>(e.regions[j]);
    const GroundGradient gradient = authored_ground_gradient(ppu.cgram, materials, ramp, false);
    e.horizon_colour_top = gradient.first;
    e.horizon_class = gradient.material;
    e.horizon_colour_bottom = gradient.second;
    e.horizon_blend = gradient.weight;
  }
}

// Sets planet discs, then the face planet, then the game-over sky. Each later one overwrites the
// picture and projection before it.
void BackdropChoice::bodies(Frame& f) {
  EnvironmentEffects& e = f.e;
  const simulation::TaviPpuState& ppu = f.ppu;
  if (!f.sky) return;
  // Planet discs.
  const BackdropDisc* disc = nullptr;
  if (f.menu) {
    disc = backdrop_disc(f.choice);
  } else if ((f.is("BG_3_4B") || f.is("BG_3_4D")) && ppu.bg_mode == 2) {
    // Stages borrow the disc of a menu choice, so a change to that choice's disc shows in play
    // too.
    disc = backdrop_disc(28);
  } else if (f.is("BG_3_2")) {
    disc = backdrop_disc(27);
  } else if (f.is("BG_INTRO")) {
    disc = backdrop_disc(31);
  } else if (f.in.ov && (f.is("BG_1_4") || f.is("BG_1_14"))) {
    disc = backdrop_disc(20);
  } else if (!f.in.ov && f.is("BG_1_4")) {
    // Later recognised by its address, which keeps the cloud limb of moons_and_surfaces() off this
    // disc.
    disc = &kRetailCloudDisc;
  }
  if (disc != nullptr) {
    f.disc = disc;
    e.backdrop = &library_.get_backdrop(disc->image);
    // Discs use a fixed style without drift, whatever the sky options say.
    e.style = 1;
    e.motion = 0;
    const float offset = disc_centre_offset(*disc);
    if (f.menu) {
      e.kind = 0;
      e.variant = 0;
      const double cx = disc->centre[0] - sign_extend9(f.h) - 128;
      const double cy = disc->centre[1] - f.v;
      e.horizon_offset = static_cast<float>(cy);
      e.descriptor = disc_descriptor(*disc, 3);
      // Uses the wrapped position only if it falls within the 256 visible columns. Centre 400 with
      // scroll 300 gives 400 + 212 - 128 = 484, which wraps to -28 and is used.
      const double m = std::remainder(cx, 512.0);
      const double x = m >= -128 && m < 128 ? m : cx;
      // Shifts the picture so that its own disc centre lands on x.
      e.scroll = static_cast<float>(offset - x);
      e.shapes[0] = disc_ellipse(*disc, {static_cast<float>(x), static_cast<float>(cy)});
    } else {
      // In play the ellipse stays in backdrop coordinates and shapes[1] carries the shift to the
      // screen; in menus the ellipse is already in screen coordinates.
      e.descriptor = disc_descriptor(*disc, 4);
      e.scroll = offset;
      e.shapes[0] = disc_ellipse(*disc, disc->centre);
      const BodyRegistration at = f.registered(disc->centre[0], disc->centre[1]);
      f.disc_registration = at;
      // The disc is drawn unsheared around the screen point where the console shows its body.
      e.shapes[1] = {0, 0, disc->centre[0] - at.x, disc->centre[1] - at.y};
    }
  }

  // The face planet.
  if ((f.menu && f.choice == 18) || (!f.menu && (f.is("BG_SPECIAL") || f.is("BG_6_3H")))) {
    f.face = true;
    e.kind = e.variant = e.motion = 0;
    e.style = f.in.options.sky_style + 1;
    e.backdrop = &face_atlas_.image(resource(233), ppu);
    e.descriptor = {1.0F / 512, 1.0F / 512, 0, 5};
    e.regions.fill(0);
    if (f.menu) {
      e.shapes[1] = {0, 0, static_cast<float>(f.h + 128), static_cast<float>(f.big_v)};
    } else {
      e.shapes[1] = f.registered(256, 256).layer;
    }
  }

  // Deep space behind the game-over screen.
  if (f.in.game_over) {
    f.deep = true;
    f.sky_fields();
    const BackdropImage& space = resource(234);
    e.backdrop = &space;
    // Equal steps through the picture both ways keep its proportions: for 1024 by 448 the
    // horizontal scale is 448 / (224 * 1024) = 1/512, two texels per pixel like the vertical one.
    e.descriptor = {static_cast<float>(space.height) / (224.0F * static_cast<float>(space.width)),
                    1.0F / 224, 0, 2};
    e.horizon_offset = static_cast<float>(-f.big_v);
    e.horizon_slope = 0;
    e.scroll = static_cast<float>(f.h + 128);
    e.gain = 1;
    // Makes each entry from 1 up foreground, except 74, which goes to region 0.
    for (uint32_t j = 1; j < 256; ++j) e.regions[j] = j == 74 ? 0 : 7;
  }
}

// Compares the stage's reference palette with the current one to tint the picture, so it follows
// fades. Some pictures then get a ramp of live colours instead, and a few entries are forced into
// the foreground.
void BackdropChoice::palette_rules(Frame& f) {
  EnvironmentEffects& e = f.e;
  const simulation::TaviPpuState& ppu = f.ppu;
  const std::optional<uint32_t> landscape = landscape_picture_;
  const bool picture = f.picture() && !f.face && !f.deep;
  if (f.in.ov && !f.menu && picture && f.sym.address("VRAM3ADDR") != 0 && f.in.reference_palette) {
    // A copy, because picture 11 replaces three entries for the comparison only.
    std::array<uint16_t, 112> reference = *f.in.reference_palette;
    if (landscape == 11u) {
      reference[8] = 0x7DC5;
      reference[9] = 0x7D62;
      reference[10] = 0x7D20;
    }
    PaletteClasses classes = f.classes;
    // The orbital views don't get their classes from the landscape stage, so they are classified
    // here, once for each background.
    if (f.orbit || f.exterior) {
      auto cached = response_classes_.find(f.in.background);
      if (cached == response_classes_.end())
        cached =
            response_classes_
                .emplace(f.in.background, environment_palette_regions(ppu, f.orbit ? 292 : 272))
                .first;
      classes = cached->second;
    }
    const auto mark = [&](uint32_t first, uint32_t last) {
      for (uint32_t j = first; j <= last; ++j) classes[j] = 2;
    };
    if (f.is("BG_1_2") || f.is("BG_6_3")) classes.fill(0);
    if (f.is("BG_3_7C")) {
      mark(49, 63);
      mark(65, 79);
    }
    if (f.is("BG_5_3")) {
      classes.fill(0);
      mark(88, 94);
      mark(104, 110);
    }
    if (landscape == 22u) {
      classes.fill(0);
      mark(71, 78);
    }
    if (f.disc != nullptr) {
      classes.fill(0);
      // Entries 1 to 15 of the disc's palette row; row 5 gives 81 to 95. Entry 0 of the row is
      // left out.
      mark(16 * f.disc->palette_row + 1, 16 * f.disc->palette_row + 15);
    }
    const PaletteResponse r = backdrop_palette_response(reference, ppu.cgram, classes);
    e.tints[0] = {r.sky_offset[0], r.sky_offset[1], r.sky_offset[2], r.sky_gain};
    e.tints[1] = {r.ground_offset[0], r.ground_offset[1], r.ground_offset[2], r.ground_gain};
    // For a disc only class 2 entries were marked, so the ground tint copies the sky tint.
    if (f.disc != nullptr) e.tints[1] = e.tints[0];
  }
  // Copies current palette colours into the ramp and resets the tints, because the colours already
  // carry any fade. This discards the tints worked out above.
  const auto ramp_from = [&](uint32_t control, uint32_t first_entry, uint32_t first_palette,
                             uint32_t count) {
    e.ramp[0] = control;
    for (uint32_t k = 0; k < count; ++k)
      e.ramp[first_entry + k] = ramp_word(ppu.cgram[first_palette + k]);
    e.tints = {{{0, 0, 0, 1}, {0, 0, 0, 1}}};
  };
  if (!f.menu && f.in.ov && picture && f.is("BG_5_3")) {
    // The two calls fill slots 1 to 7 from entries 88 to 94 and slots 8 to 14 from 104 to 110.
    ramp_from(2, 1, 88, 7);
    ramp_from(2, 8, 104, 7);
  } else if (!f.in.ov && landscape == 12u) {
    ramp_from(0xF58C01, 1, 1, 15);
  } else if (!f.in.ov && landscape == 9u) {
    ramp_from(0xDC0001, 1, 81, 15);
    // Entry 91 sits in ramp slot 11. When its red is at least 9 below both green and blue, the
    // slot takes the mean of its neighbours, channel by channel (0x10 and 0x21 give 0x18), and the
    // entry itself becomes foreground.
    const uint16_t c = ppu.cgram[91];
    const int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
    if (r + 8 < g && r + 8 < b) {
      uint32_t mean = 0;
      for (uint32_t shift = 0; shift < 24; shift += 8)
        mean |= ((((e.ramp[10] >> shift) & 0xFF) + ((e.ramp[12] >> shift) & 0xFF)) / 2) << shift;
      e.ramp[11] = mean;
      e.regions[91] = 7;
    }
  }

  if (f.menu && f.choice == 26 && f.picture()) {
    e.ramp = {};
    e.tints[0] = {0, 0, 0, 0.85F};
  }
  // These overrides must follow the landscape stage, which clears all regions for menu pictures.
  if (landscape == 6u)
    for (uint32_t j : {82, 83, 84, 86, 87, 88}) e.regions[j] = 7;
  if (landscape == 22u)
    for (uint32_t j = 57; j <= 60; ++j) e.regions[j] = 7;
  if (f.menu && f.choice == 33 && f.picture()) e.regions[65] = e.regions[73] = 7;
}

// Each rule here combines the current picture with a moon, cloud or surface image in an atlas and
// changes the projection code to match. Rules can stack: the orbit view first gets the banded moon
// and then the surface.
void BackdropChoice::moons_and_surfaces(Frame& f) {
  EnvironmentEffects& e = f.e;
  const simulation::TaviPpuState& ppu = f.ppu;
  const auto expanded_range = [&](uint32_t first_entry, uint32_t first_palette, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k)
      e.ramp[first_entry + k] = ramp_word(ppu.cgram[first_palette + k]);
  };

  // The cloud limb over body 20.
  if (f.sky && f.disc != nullptr && f.disc != &kRetailCloudDisc && f.disc->body == 20 &&
      !ppu.bg2_large_tiles) {
    // Replaces the plain disc. Code 9 reads the layer's position from shapes[1], so the disc's
    // ellipse in shapes[0] is cleared.
    e.backdrop = &cloud_atlas_.image(resource(226), resource(223), ppu);
    e.descriptor = {1.0F / 512, 1.0F / 512, 0, 9};
    e.shapes[0] = {};
    e.shapes[1] = f.menu
                      ? BackdropShape{0, 0, static_cast<float>(f.h + 128), static_cast<float>(f.v)}
                      : f.registered(104, 288).layer;
    e.ramp[0] = 0;
    expanded_range(1, 81, 15);
  }

  // The city's moons.
  if (f.menu && f.choice == 9 && landscape_picture_ && f.picture()) {
    e.backdrop = &moon_atlases_[1].image(library_.get_backdrop(*landscape_picture_), resource(223),
                                         kCraterRegion);
    e.descriptor[3] = 8;
    e.shapes[0] = {};
    // Code 8 keeps the scroll in the first two slots, where finish() adds the menu's fractions.
    e.shapes[1] = {static_cast<float>(f.h + 128), static_cast<float>(f.v), 0, 0};
    e.ramp[6] = 2;
    e.ramp[7] = ramp_word(ppu.cgram[88]);
    e.ramp[8] = ramp_word(ppu.cgram[87]);
    e.ramp[9] = ramp_word(ppu.cgram[86]);
    e.ramp[10] = ramp_word(ppu.cgram[82]);
    e.ramp[11] = ramp_word(ppu.cgram[83]);
  }

  // The banded moon.
  const bool banded_stage = !f.menu && f.is("BG_2_2");
  if (f.picture() && (f.orbit || banded_stage)) {
    // Each use has its own atlas slot, numbered 0 to 5 across the stages; a new use needs a slot
    // of its own.
    MoonLandscapeAtlas& atlas = moon_atlases_[f.orbit ? 2 : 3];
    e.backdrop = &atlas.image(*e.backdrop, resource(225), kBandRegion);
    e.descriptor[3] = 7;
    if (f.orbit) {
      e.shapes[0] = {static_cast<float>(std::remainder(360 - f.h - 128, 512.0)),
                     static_cast<float>(352 - f.v), 24, 24};
    } else {
      const BodyRegistration at = f.registered(361, 351);
      e.shapes[0] = {at.x, at.y, 22, 22};
    }
    e.ramp[6] = 1;
    expanded_range(7, 17, 8);
    // The moon's own palette entries join region 6, the one that class 2 entries get.
    for (uint32_t j = 17; j <= 24; ++j) e.regions[j] = 6;
  }

  // Cratered moons.
  const bool crater_picture = landscape_picture_ == 13u && f.picture();
  const bool crater_stage = !f.menu && f.is("BG_5_4") && f.picture();
  if (crater_picture || crater_stage) {
    e.backdrop =
        &moon_atlases_[crater_picture ? 4 : 5].image(*e.backdrop, resource(223), kCraterRegion);
    e.descriptor[3] = 6;
    if (crater_picture) {
      // Scales offsets and gain alike, so a neutral tint becomes a gain of 0.94. It doesn't build
      // up over frames because choose() resets the tints.
      for (float& value : e.tints[0]) value *= 0.94F;
      if (f.menu) {
        e.shapes[0] = {static_cast<float>(116 - f.h - 128), static_cast<float>(293 - f.v), 28, 28};
      } else {
        const BodyRegistration at = f.registered(116, 293);
        e.shapes[0] = {at.x, at.y, 28, 28};
      }
      e.shapes[1] = {0.3F, 31.0F / 56, -1, 0};  // radius -1: absent
      for (uint32_t j = 97; j <= 109; ++j) e.regions[j] = 6;
      e.ramp[1] = ramp_word(brightest(ppu, 97, 108));
    } else {
      // Two moons, each placed from its own source point, with radii 16 and 7 and separate ramp
      // colours.
      const BodyRegistration big = f.registered(272, 304);
      const BodyRegistration small = f.registered(296, 312);
      e.shapes[0] = {big.x, big.y, 16, 16};
      e.shapes[1] = {small.x, small.y, 7, 7};
      e.ramp[1] = ramp_word(ppu.cgram[95]);
      e.ramp[2] = ramp_word(ppu.cgram[86]);
      e.ramp[3] = e.ramp[4] = ramp_word(ppu.cgram[81]);
      e.ramp[5] = 1;
      for (uint32_t j = 81; j <= 86; ++j) e.regions[j] = 0;
      e.regions[95] = 0;
    }
  }

  // The orbital surface under the panorama.
  if (f.picture() && f.sky &&
      (f.orbit || f.exterior || landscape_picture_ == 28u || f.choice == 35 || f.choice == 21)) {
    // Menu choice 35 takes surface image 36, while the other views take image 35.
    const BackdropImage& surface = library_.get_backdrop(f.choice == 35 ? 36 : 35);
    // Must read the code before the next line overwrites it: 7 here means that the banded moon was
    // added above.
    e.backdrop = &orbital_atlas_.image(*e.backdrop, surface, e.descriptor[3] == 7);
    e.descriptor[3] = 10;
  }
}

void BackdropChoice::finish(Frame& f) {
  EnvironmentEffects& e = f.e;
  if (f.menu) {
    // The scrolls' sub-pixel parts, so the menu's picture glides.
    const double fh =
        std::fmod(f.in.horizontal, 65536.0) - std::floor(std::fmod(f.in.horizontal, 65536.0));
    const double fv = std::fmod(f.in.vertical, 512.0) - std::floor(std::fmod(f.in.vertical, 512.0));
    // The fraction lies in 0 to 1 even for negative scrolls: -0.25 was floored to -1 and gets 0.75
    // back.
    e.scroll += static_cast<float>(fh);
    e.horizon_offset -= static_cast<float>(fv);
    const float code = f.code();
    // Where the fractions go depends on what the code keeps in its shapes. Codes 5 and 9 hold a
    // scroll in the last two slots of shapes[1] and code 8 in its first two, so they add. Other
    // codes hold screen positions, which move against the scroll, so they subtract.
    if (code == 5 || code == 9) {
      e.shapes[1][2] += static_cast<float>(fh);
      e.shapes[1][3] += static_cast<float>(fv);
    } else if (code == 8) {
      e.shapes[1][0] += static_cast<float>(fh);
      e.shapes[1][1] += static_cast<float>(fv);
    } else {
      for (BackdropShape& ellipse : e.shapes) {
        ellipse[0] -= static_cast<float>(fh);
        ellipse[1] -= static_cast<float>(fv);
      }
    }
  }
  if (f.picture() && e.style != 0 && ground_code(f.code())) {
    // The fit's scale applies to the scroll as well, so that picture and scroll stay in step.
    const float s = fit_panorama(e.descriptor, f.in.frame_width, f.in.frame_height);
    e.scroll *= s;
  }
  if (f.in.trace) trace(f);
}

// Runs after every adjustment, so it logs the values the pass receives. The artwork is -1 when the
// library has no index for the picture.
void BackdropChoice::trace(const Frame& f) const {
  const EnvironmentEffects& e = f.e;
  const std::optional<uint32_t> artwork = library_.index_of(e.backdrop);
  std::ostringstream line;
  line << "enhanced-backdrop-selection: background=" << f.in.background
       << " artwork=" << (artwork ? static_cast<int64_t>(*artwork) : -1) << " mode=" << f.code()
       << " ground=" << e.kind << " sky=" << e.style << " ovMenu=" << (f.menu ? 1 : 0)
       << " horizon=" << e.horizon_offset << " slope=" << e.horizon_slope
       << " panoramaScale=" << joined({e.descriptor[0], e.descriptor[1]});
  diagnostics::write_line(line.str());
  if (f.picture()) {
    diagnostics::write_line(
        "enhanced-backdrop-palette: frame=" + std::to_string(f.in.frame_number) +
        " bg=" + std::to_string(f.in.background) + " sky=" + joined_array(e.tints[0]) +
        " surface=" + joined_array(e.tints[1]));
  }
  // Only discs in play have a registration to report; in menus disc_registration keeps its
  // default.
  if (f.disc != nullptr && !f.menu) {
    const BodyRegistration& r = f.disc_registration;
    diagnostics::write_line("celestial-scroll: alpha=" + joined({f.in.alpha}) + " affine=(" +
                            joined_array(e.shapes[1]) + ")");
    diagnostics::write_line("celestial-registration: body=(" +
                            joined({f.disc->centre[0], f.disc->centre[1]}) + ") source=(" +
                            joined_array(r.layer) + ") stable=(" +
                            joined({e.shapes[1][2], e.shapes[1][3]}) + ")");
  }
  if (f.menu) {
    diagnostics::write_line("ov-menu-fractional: choice=" + std::to_string(f.choice) +
                            " alpha=" + joined({f.in.alpha}) + " x=" + joined({e.scroll}) +
                            " horizon=" + joined({e.horizon_offset}));
  }
}

}  // namespace zorvane::render
