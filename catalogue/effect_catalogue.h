// The catalogue of frame styles: the ids stored in the settings and save states, their display
// names, their menu groups, which settings slot may hold which id, and the order the menus step
// through them. Everything that judges an effect id asks here; nobody keeps a copy of these sets.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvane::render {

enum class Effect : uint8_t {
  kOff = 0,
  kCelDrawn = 1,
  kInk = 2,
  kNeon = 3,
  kMonochrome = 4,
  kDithered = 5,
  kBlueprint = 6,
  kBloom = 7,
  kSepia = 8,
  kThermal = 9,
  kNightVision = 10,
  kPastel = 11,
  kComic = 12,
  kVaporwave = 13,
  kPosterized = 14,
  kIce = 15,
  kFilm = 16,
  kNegative = 17,
  kSolarized = 18,
  kAmber = 19,
  kEmerald = 20,
  kCyanotype = 21,
  kCopperTone = 22,
  kLavender = 23,
  kCga = 24,
  kScanlines = 25,
  kCrosshatch = 26,
  kMetallic = 27,
  kMirror = 28,
  kGoldMetal = 29,
  kCopperMetal = 30,
  kTealOrange = 31,
  kHandheld = 32,
  kWatercolour = 33,
  kChalk = 34,
  kEmboss = 35,
  kBleachBypass = 36,
  kStainedGlass = 37,
  kRisograph = 38,
  kHologram = 39,
  kMosaic = 40,
  kPencil = 41,
  kOilPaint = 42,
  kKaleidoscope = 43,
  kPrismSplit = 44,
  kPixelSort = 45,
  kTrails = 46,
  kLongExposure = 47,
  kShatter = 48,
  kMelt = 49,
  kRippleWarp = 50,
  kBarrelWarp = 51,
  kVenetian = 52,
  kCheckerFold = 53,
  kPrism = 54,
  kGlass = 55,
  kObsidian = 56,
  kPearl = 57,
  kTwist = 58,
  kRingRipple = 59,
  kShardSplit = 60,
  kRuby = 61,
  kJade = 62,
  kPorcelain = 63,
  kDuotone = 64,
  kTritone = 65,
  kWoodcut = 66,
  kXRay = 67,
  kPopArt = 68,
  kIridescent = 69,
  kCrtPhosphor = 70,
  kNoir = 71,
  kUvGlow = 72,
  kTopographic = 73,
  kSilver = 74,
  kBrass = 75,
  kRoseGold = 76,
  kTitanium = 77,
  kAmethyst = 78,
  kSapphire = 79,
  kOpal = 80,
  kMarble = 81,
  kGraphite = 82,
  kMoltenGlass = 83,
  kEnergyShield = 84,
  kArcLightning = 85,
  kHyperspace = 86,
  kDissolveRebuild = 87,
  kRadarSweep = 88,
  kFrostGrowth = 89,
  kHeatWake = 90,
  kGravityLens = 91,
};

inline constexpr size_t kEffectCount = 92;

inline constexpr uint8_t effect_id(Effect effect) {
  return static_cast<uint8_t>(effect);
}

// Display names, indexed by id.
inline constexpr std::array<std::string_view, kEffectCount> effect_names = {
    "OFF",           "CEL-DRAWN",     "INK",          "NEON",
    "MONOCHROME",    "DITHERED",      "BLUEPRINT",    "BLOOM",
    "SEPIA",         "THERMAL",       "NIGHT VISION", "PASTEL",
    "COMIC",         "VAPORWAVE",     "POSTERIZED",   "ICE",
    "FILM",          "NEGATIVE",      "SOLARIZED",    "AMBER",
    "EMERALD",       "CYANOTYPE",     "COPPER TONE",  "LAVENDER",
    "CGA",           "SCANLINES",     "CROSSHATCH",   "METALLIC",
    "MIRROR",        "GOLD METAL",    "COPPER METAL", "TEAL/ORANGE",
    "HANDHELD",      "WATERCOLOUR",   "CHALK",        "EMBOSS",
    "BLEACH BYPASS", "STAINED GLASS", "RISOGRAPH",    "HOLOGRAM",
    "MOSAIC",        "PENCIL",        "OIL PAINT",    "KALEIDOSCOPE",
    "PRISM SPLIT",   "PIXEL SORT",    "TRAILS",       "LONG EXPOSURE",
    "SHATTER",       "MELT",          "RIPPLE WARP",  "BARREL WARP",
    "VENETIAN",      "CHECKER FOLD",  "PRISM",        "GLASS",
    "OBSIDIAN",      "PEARL",         "TWIST",        "RING RIPPLE",
    "SHARD SPLIT",   "RUBY",          "JADE",         "PORCELAIN",
    "DUOTONE",       "TRITONE",       "WOODCUT",      "X-RAY",
    "POP ART",       "IRIDESCENT",    "CRT PHOSPHOR", "NOIR",
    "UV GLOW",       "TOPOGRAPHIC",   "SILVER",       "BRASS",
    "ROSE GOLD",     "TITANIUM",      "AMETHYST",     "SAPPHIRE",
    "OPAL",          "MARBLE",        "GRAPHITE",     "MOLTEN GLASS",
    "ENERGY SHIELD", "ARC LIGHTNING", "HYPERSPACE",   "DISSOLVE/REBUILD",
    "RADAR SWEEP",   "FROST GROWTH",  "HEAT WAKE",    "GRAVITY LENS",
};

// The order the colour-and-style rows step through; 7, 15, 26 and 84-91 are not in it.
inline constexpr std::array<uint8_t, 81> effect_order = {
    0,  1,  12, 2,  11, 14, 33, 34, 35, 37, 38, 40, 41, 42, 5,  24, 32, 25, 16, 4,  8,
    19, 20, 21, 22, 23, 31, 36, 3,  13, 6,  9,  10, 39, 17, 18, 64, 65, 66, 67, 68, 69,
    70, 71, 72, 73, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 58, 59, 60, 27, 29, 30,
    28, 54, 55, 56, 57, 61, 62, 63, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83,
};

// Families. Reflective materials go to the reflection path, never to the effect pass.
constexpr bool is_reflective_material(uint8_t id) {
  return id >= 27 && id <= 30;
}
constexpr bool is_model_material(uint8_t id) {
  return (id >= 54 && id <= 57) || (id >= 61 && id <= 63) || (id >= 74 && id <= 83);
}
// Every id the "MATERIAL" slot holds (0 aside).
constexpr bool is_material_effect(uint8_t id) {
  return is_reflective_material(id) || is_model_material(id);
}
// Distortions without the two persistence modes: what the world distortion slot holds.
constexpr bool is_world_distortion_effect(uint8_t id) {
  return (id >= 43 && id <= 45) || (id >= 48 && id <= 53) || (id >= 58 && id <= 60) || id == 90 ||
         id == 91;
}
// Distortions and motion (46 TRAILS and 47 LONG EXPOSURE are drawn by the persistence pass).
constexpr bool is_distortion_effect(uint8_t id) {
  return is_world_distortion_effect(id) || id == 46 || id == 47;
}
constexpr bool is_special_effect(uint8_t id) {
  return id == 39 || (id >= 84 && id <= 89);
}

// Stored ids of retired styles map onto their successors wherever a stored id is read:
// CROSSHATCH (26) becomes OFF and ICE (15) becomes CYANOTYPE (21).
constexpr uint8_t canonical_effect(uint8_t id) {
  return id == 26 ? 0 : id == 15 ? 21 : id;
}

// The name of the menu group the id is listed under; ids without a group of their own, 92 and
// above included, are "COLOUR EFFECTS".
std::string_view effect_group(uint8_t id);

// Whether the id may be chosen for the model slot (world false) or the world slot (world true).
bool selectable_effect(uint8_t id, bool world);

// The pre-game menu's stepper: the next (or previous) id in effect_order after the current one
// that the slot accepts. The model slot's stepper also passes over materials and distortions,
// which have rows of their own.
uint8_t next_effect(uint8_t current, bool world, bool backwards);

// The settings slots that hold effect ids.
enum class EffectSlot : uint8_t {
  kModelEffect,      // "EFFECTS"
  kWorldEffect,      // "WORLD_EFFECTS"
  kManipulation,     // "MANIPULATION"
  kWorldDistortion,  // "WORLD_DISTORTION"
  kModelSpecialFx,   // "MODEL_SPECIAL_FX"
  kWorldSpecialFx,   // "WORLD_SPECIAL_FX"
  kMaterial,         // "MATERIAL"
};

// Whether the slot may hold the id as it stands (0 is always accepted). Callers canonicalise
// stored model and world ids first.
bool slot_accepts(EffectSlot slot, uint8_t id);

}  // namespace zorvane::render
