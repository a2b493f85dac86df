// The constant colours and matrices of the colour styles, indexed by channel (0 red, 1 green,
// 2 blue). One table each, so the CPU styles and a GPU version read the same numbers.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::render::colour_tables {

using Rgb = std::array<int, 3>;

// Row-major, rows by logical y mod 4, columns by logical x mod 4.
inline constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline constexpr Rgb kNeonEdge{35, 255, 255};
inline constexpr Rgb kBlueprintEdge{130, 220, 255};
inline constexpr Rgb kBlueprintPaper{8, 24, 58};
// Sepia rows for red, green, blue: weights of R, G, B in 256ths.
inline constexpr Rgb kSepia[3] = {{101, 197, 48}, {89, 176, 43}, {70, 137, 34}};
inline constexpr Rgb kThermal[5] = {
    {8, 5, 40}, {65, 20, 150}, {220, 30, 70}, {255, 150, 15}, {255, 255, 210}};
inline constexpr Rgb kVaporwaveEdge{255, 75, 255};
inline constexpr Rgb kVaporwaveDark{55, 8, 100}, kVaporwaveLight{70, 250, 245};
inline constexpr Rgb kIceDark{8, 24, 65}, kIceLight{224, 250, 246};
inline constexpr Rgb kFilmGain{106, 100, 87}, kFilmOffset{9, 4, 6};
inline constexpr Rgb kAmber{255, 176, 32};
inline constexpr Rgb kEmerald{55, 255, 130};
inline constexpr Rgb kCyanotypeDark{8, 22, 70}, kCyanotypeLight{224, 246, 240};
inline constexpr Rgb kCopperDark{30, 10, 8}, kCopperLight{255, 190, 120};
inline constexpr Rgb kLavenderDark{35, 12, 65}, kLavenderLight{250, 215, 255};
inline constexpr Rgb kCga[4] = {{0, 0, 0}, {0, 170, 170}, {170, 0, 170}, {255, 255, 255}};
inline constexpr Rgb kTealOrangeDark{0, 64, 80}, kTealOrangeLight{255, 180, 92};
inline constexpr Rgb kHandheld[4] = {{15, 56, 15}, {48, 98, 48}, {139, 172, 15}, {155, 188, 15}};
inline constexpr Rgb kRisographPaper{250, 237, 208}, kRisographInk{205, 155, 65},
    kRisographWarm{0, 110, 120};
inline constexpr Rgb kHologram{32, 210, 255};
inline constexpr Rgb kGlass{30, 65, 85};
inline constexpr Rgb kObsidian{9, 7, 18};

// RUBY and JADE: base + body x L / 255 + shine x (hi >> 6) / 255, plus the edge colour.
struct Gem {
  Rgb base, body, shine, edge;
};
inline constexpr Gem kRuby{{40, 3, 12}, {180, 12, 42}, {255, 115, 145}, {50, 15, 22}};
inline constexpr Gem kJade{{6, 30, 20}, {65, 145, 90}, {120, 230, 170}, {20, 35, 25}};

inline constexpr Rgb kPorcelain{200, 190, 166};
inline constexpr Rgb kDuotoneDark{14, 17, 54}, kDuotoneLight{255, 189, 101};
inline constexpr Rgb kTritoneDark{10, 48, 71}, kTritoneMiddle{194, 58, 112},
    kTritoneLight{255, 239, 193};
inline constexpr Rgb kWoodcutInk{25, 30, 29}, kWoodcutPaper{248, 224, 170},
    kWoodcutGrain{180, 115, 73};
inline constexpr Rgb kXRayBase{5, 25, 47}, kXRayBody{80, 185, 220};
// POP ART: the colour picked by the dominant channel red, green, blue.
inline constexpr Rgb kPopArt[3] = {{255, 220, 35}, {243, 48, 135}, {29, 207, 235}};
inline constexpr Rgb kUvBase{12, 5, 34}, kUvBody{130, 65, 215}, kUvHot{80, 170, 40};
inline constexpr Rgb kTopographicPaper{239, 229, 170}, kTopographicStep{23, 19, 12},
    kTopographicBase{18, 46, 34};

// The metals: base + edge + body x L / 255 + shine x spec / 255.
struct Metal {
  Rgb base;
  int edge;
  Rgb body, shine;
};
inline constexpr Metal kSilver{{31, 36, 46}, 20, {175, 190, 208}, {235, 245, 255}};
inline constexpr Metal kBrass{{55, 37, 8}, 14, {165, 127, 42}, {255, 224, 120}};
inline constexpr Metal kRoseGold{{53, 24, 25}, 16, {177, 112, 99}, {255, 205, 191}};
inline constexpr Metal kTitanium{{20, 30, 42}, 22, {117, 145, 171}, {185, 220, 255}};
inline constexpr Metal kAmethyst{{24, 8, 40}, 28, {108, 43, 156}, {212, 129, 255}};
inline constexpr Metal kSapphire{{6, 18, 54}, 26, {26, 85, 167}, {110, 190, 255}};
inline constexpr Metal kGraphite{{11, 14, 18}, 12, {56, 67, 78}, {148, 165, 181}};

inline constexpr Rgb kMarbleTint{8, 5, 0};
inline constexpr Rgb kMoltenBase{24, 8, 5}, kMoltenBody{220, 68, 12}, kMoltenShine{255, 171, 85};

}  // namespace zorvane::render::colour_tables
