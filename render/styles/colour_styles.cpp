/*
 * Recolours pixels in integer arithmetic, one pixel at a time. For a given effect id, quantities()
 * gathers the pixel's channels, luma, logical cell and whichever edge flag or neighbourhood that
 * style reads; styled() turns these into three channels, which may overshoot 255 and are clamped
 * by its callers. colour_run then blends the result over the source along part of a row, while
 * colour_styled packs a single pixel at full strength. Both are instantiated once per effect id
 * and reached through tables indexed by that id. The id given to quantities() and to styled() must
 * be the same, since fields that one style needs are not filled in for another.
 */
#include "render/styles/colour_styles.h"

#include <cstdlib>

#include <utility>

#include "catalogue/effect_catalogue.h"
#include "render/styles/colour_neighbourhoods.h"
#include "render/styles/colour_style_tables.h"

namespace zorvane::render {
namespace {

namespace t = colour_tables;
using Channels = std::array<int, 3>;
using t::Rgb;

// Runs `f(k, c)` for the three channels; c is the channel's own value.
template <typename F>
Channels each(const ColourQuantities& q, F f) {
  return {f(0, q.rgb[0]), f(1, q.rgb[1]), f(2, q.rgb[2])};
}

Channels constant(const Rgb& colour) {
  return {colour[0], colour[1], colour[2]};
}

int add_edge(const ColourQuantities& q, int amount) {
  return q.edge ? amount : 0;
}

// Dark colour for black, light colour for white, mixed by luma.
Channels duotone(const ColourQuantities& q, const Rgb& dark, const Rgb& light) {
  // The two weights add up to 255, so luma 0 gives exactly `dark` and 255 exactly `light`. Ice red
  // at luma 128 is (8 * 127 + 224 * 128) / 255 = 116.
  const int inv = 255 - q.luma;
  return each(q, [&](int k, int) { return (dark[k] * inv + light[k] * q.luma) / 255; });
}

int luma_band(const ColourQuantities& q) {
  // Since luma is sum >> 8, this equals luma / 64: bands 0 to 3 start at luma 0, 64, 128 and 192.
  // The result indexes tables, so sum has to stay below 65536.
  return q.sum >> 14;
}
int highlight(const ColourQuantities& q) {
  // Zero up to luma 128, then growing to 127 * 127 = 16129 at luma 255. Callers scale it down
  // themselves: >> 6 gives at most 252, >> 7 at most 126.
  const int h = std::max(q.luma - 128, 0);
  return h * h;
}
// The square of the luma above 105: the specular term of the materials, before its divisor.
int specular(const ColourQuantities& q) {
  // Reaches 150 * 150 = 22500 at luma 255, so the divisor 90 used by the metals gives at most 250.
  const int h = std::max(q.luma - 105, 0);
  return h * h;
}
int largest(const ColourQuantities& q) {
  return std::max({q.rgb[0], q.rgb[1], q.rgb[2]});
}
// A band of colour cycling with luma and channel (PRISM, PEARL).
int prism_band(const ColourQuantities& q, int k) {
  // A triangle wave with period 384, shifted by a third of a period per channel. Red peaks at luma
  // 96, green at 32 and 224, blue at 160; a channel is dark once it is 64 or more steps from its
  // peak.
  const int w = (2 * q.luma + 128 * k) % 384 - 192;
  return std::abs(w) < 64 ? 255 - 4 * std::abs(w) : 0;
}

Channels cel_drawn(const ColourQuantities& q) {
  if (q.edge) return each(q, [](int, int c) { return c / 4; });
  // At least 1, because black would otherwise divide by zero below.
  const int m = std::max(largest(q), 1);
  // Rounds the largest channel to the nearest multiple of 51 and scales all three by the same
  // ratio, which keeps the hue. With a largest channel of 100 the level is 102, and a channel of
  // 50 becomes 51. A largest channel of 25 or less gives level 0, that is black.
  const int level = (m + 25) / 51 * 51;
  return each(q, [&](int, int c) { return (c * level + m / 2) / m; });
}

Channels comic(const ColourQuantities& q) {
  if (q.edge) return each(q, [&](int, int) { return q.luma / 5; });
  const int m = std::max(largest(q), 1);
  // The levels are 0, 64, 128, 192 and 255; the cap is needed because a largest channel of 225 or
  // more rounds to 256. Pixels whose largest channel is 32 or less turn black.
  const int level = std::min((m + 31) & ~63, 255);
  return each(q, [&](int, int c) { return (c * level + m / 2) / m; });
}

Channels thermal(const ColourQuantities& q) {
  const int band = luma_band(q);
  // Position inside the band, 0 to 63. The table has five stops for four bands so that band + 1
  // stays valid in the top one. Luma 96 is band 1 with f = 32, halfway between stops 1 and 2: red
  // (65 * 32 + 220 * 32) / 64 = 142.
  const int f = q.luma - 64 * band;
  return each(q, [&](int k, int) {
    return (t::kThermal[band][k] * (64 - f) + t::kThermal[band + 1][k] * f) / 64;
  });
}

Channels night_vision(const ColourQuantities& q) {
  Channels v{q.luma / 7, std::min(6 * q.luma / 5, 231) + 24, q.luma / 4};
  // Odd logical rows are dimmed to four fifths: luma 100 gives 14, 144, 25 on even rows and 11,
  // 115, 20 on odd ones.
  if (q.cell_y % 2 != 0) {
    for (int& c : v) c = c * 4 / 5;
  }
  return v;
}

Channels bleach_bypass(const ColourQuantities& q) {
  const int inv = 255 - q.luma;
  return each(q, [&](int, int c) {
    // An overlay of the channel on the luma, switching formula at luma 128. It is then averaged
    // with the luma at weights 1 and 3.
    const int o = q.sum >= 32768 ? 255 - ((510 - 2 * c) * inv) / 255 : c * 2 * q.luma / 255;
    const int total = o + 3 * q.luma;
    if (total < 192) return 0;
    // Stretches contrast by 7/4 around 112. An average of 48 lands on 0, which is why totals below
    // 4 * 48 = 192 return early. For a channel of 200 at luma 150: o = 210, total = 660, average
    // 165, result 204.
    return std::min(((total / 4) * 7 - 784) / 4, 143) + 112;
  });
}

Channels risograph(const ColourQuantities& q) {
  const int ink = (765 - 3 * q.luma) >> 2;
  // Only an excess of red over blue counts. It takes light from green and blue alone, as the red
  // entry of kRisographWarm is 0.
  const int warm = std::max(q.rgb[0] - q.rgb[2], 0);
  return each(q, [&](int k, int) {
    return t::kRisographPaper[k] - t::kRisographInk[k] * ink / 255 -
           warm * t::kRisographWarm[k] / 255;
  });
}

Channels hologram(const ColourQuantities& q) {
  const int intensity = q.edge ? 255 : 3 * q.luma / 4 + 24;
  return each(q, [&](int k, int) {
    const int v = t::kHologram[k] * intensity / 255;
    // Every fourth logical row drops to two fifths, edge pixels included.
    return q.cell_y % 4 == 3 ? 2 * v / 5 : v;
  });
}

Channels gem(const ColourQuantities& q, const t::Gem& g) {
  const int shine = highlight(q) >> 6;
  return each(q, [&](int k, int) {
    return std::min(
        g.base[k] + g.body[k] * q.luma / 255 + g.shine[k] * shine / 255 + add_edge(q, g.edge[k]),
        255);
  });
}

Channels tritone(const ColourQuantities& q) {
  const int inv = 255 - q.luma;
  // sum >= 32768 is the same as luma >= 128. The weights add up to 127 in this half and to 128 in
  // the other, hence the different divisors; luma 128 gives exactly the middle colour and 255
  // exactly the light one.
  if (q.sum >= 32768) {
    return each(q, [&](int k, int) {
      return (t::kTritoneMiddle[k] * inv + t::kTritoneLight[k] * (q.luma - 128)) / 127;
    });
  }
  return each(q, [&](int k, int) {
    return (t::kTritoneDark[k] * (128 - q.luma) + t::kTritoneMiddle[k] * q.luma) / 128;
  });
}

Channels woodcut(const ColourQuantities& q) {
  // In luma terms: ink below 78, paper from 166 up, grain between. An edge is ink at any luma.
  if (q.edge || q.sum < 19968) return constant(t::kWoodcutInk);
  if (q.sum > 42495) return constant(t::kWoodcutPaper);
  return constant(t::kWoodcutGrain);
}

Channels pop_art(const ColourQuantities& q) {
  if (q.edge) return {22, 22, 22};
  const auto [r, g, b] = q.rgb;
  // Ties go to the lower channel: blue must beat both others and green must beat red, so greys
  // count as red.
  const int dominant = (b > r && b > g) ? 2 : g > r ? 1 : 0;
  const Rgb& colour = t::kPopArt[dominant];
  // 18431 is the last sum with luma 71; darker pixels get a third of the colour.
  return each(q, [&](int k, int) { return q.sum <= 18431 ? colour[k] / 3 : colour[k]; });
}

Channels noir(const ColourQuantities& q) {
  // Black below luma 55, then two steps per luma from 0 up to 255 at luma 183. The early 0 keeps
  // darker pixels from going negative.
  const int b = q.sum < 14080 ? 0 : std::min(2 * q.luma, 365) - 110;
  const auto [r, g, bl] = q.rgb;
  // 78648 / 65536 is about 1.2: red survives only above 90 and about a fifth stronger than both
  // green and blue. The other channels keep a fifth of the grey level.
  if (r > 90 && r > (g * 78648) >> 16 && r > (bl * 78648) >> 16) {
    return {std::max(b, r), b / 5, b / 5};
  }
  return {b, b, b};
}

Channels metal(const ColourQuantities& q, const t::Metal& m) {
  const int spec = specular(q) / 90;
  return each(q, [&](int k, int) {
    // Not capped here. Silver's red on an edge at luma 255 reaches 31 + 20 + 175 + 230 = 456, so
    // callers must clamp.
    return m.base[k] + add_edge(q, m.edge) + m.body[k] * q.luma / 255 + m.shine[k] * spec / 255;
  });
}

// Inlined into each style's run with the id fixed, where the switch folds away.
[[gnu::always_inline]] inline Channels styled(uint8_t effect, const ColourQuantities& q) {
  const int L = q.luma, S = q.sum, inv = 255 - L;
  switch (static_cast<Effect>(effect)) {
    case Effect::kCelDrawn:
      return cel_drawn(q);
    case Effect::kInk: {
      const int v = q.edge ? 16 : S < 7680 ? 24 : 235;
      return {v, v, v};
    }
    case Effect::kNeon:
      return q.edge ? constant(t::kNeonEdge) : each(q, [](int, int c) { return c / 5; });
    case Effect::kMonochrome:
      return {L, L, L};
    case Effect::kDithered: {
      // Turns the fraction lost by rounding into a pattern over 4 x 4 logical pixels. A channel of
      // 100 gives 400 / 256, between levels 1 and 2: the nine cells with entries of 7 or more push
      // it to 512 and output 127, the other seven output 63.
      const int threshold = t::kDither[q.cell_y % 4][q.cell_x % 4] * 16;
      return each(q, [&](int, int c) { return std::min((threshold + 4 * c) / 256, 4) * 255 / 4; });
    }
    case Effect::kBlueprint: {
      if (q.edge) return constant(t::kBlueprintEdge);
      const int grid = (q.cell_x % 16 == 0 || q.cell_y % 16 == 0) ? 12 : 0;
      return each(q, [&](int k, int) { return t::kBlueprintPaper[k] + grid; });
    }
    case Effect::kBloom:
      return each(q, [&](int k, int c) { return std::min(c + q.glow[k] / 12, 255); });
    case Effect::kSepia:
      return each(q, [&](int k, int) {
        const Rgb& m = t::kSepia[k];
        return std::min((q.rgb[0] * m[0] + q.rgb[1] * m[1] + q.rgb[2] * m[2]) / 256, 255);
      });
    case Effect::kThermal:
      return thermal(q);
    case Effect::kNightVision:
      return night_vision(q);
    case Effect::kPastel:
      return each(q, [](int, int c) { return ((5 * c) >> 3) + 96; });
    case Effect::kComic:
      return comic(q);
    case Effect::kVaporwave:
      return q.edge ? constant(t::kVaporwaveEdge)
                    : duotone(q, t::kVaporwaveDark, t::kVaporwaveLight);
    case Effect::kPosterized:
      return each(q, [](int, int c) { return std::min(c + 25 - (c + 25) % 51, 255); });
    case Effect::kIce:
      return duotone(q, t::kIceDark, t::kIceLight);
    case Effect::kFilm:
      return each(q, [](int k, int c) {
        // A smooth S-curve that fixes 0 and 255 and darkens the lower half: 64 becomes 40. Gain is
        // in hundredths, so red then ends at 40 * 106 / 100 + 9 = 51.
        const int curve = (765 - 2 * c) * c * c / 65025;
        return std::min(curve * t::kFilmGain[k] / 100 + t::kFilmOffset[k], 255);
      });
    case Effect::kNegative:
      return each(q, [](int, int c) { return 255 - c; });
    case Effect::kSolarized:
      return each(q, [](int, int c) { return c < 128 ? 2 * c : 510 - 2 * c; });
    case Effect::kAmber:
      return each(q, [&](int k, int) { return t::kAmber[k] * L / 255; });
    case Effect::kEmerald:
      return each(q, [&](int k, int) { return t::kEmerald[k] * L / 255; });
    case Effect::kCyanotype:
      return duotone(q, t::kCyanotypeDark, t::kCyanotypeLight);
    case Effect::kCopperTone:
      return duotone(q, t::kCopperDark, t::kCopperLight);
    case Effect::kLavender:
      return duotone(q, t::kLavenderDark, t::kLavenderLight);
    case Effect::kCga:
      return constant(t::kCga[S >> 14]);
    case Effect::kScanlines:
      return each(q, [&](int, int c) { return q.cell_y % 2 != 0 ? (c * 39324) >> 16 : c; });
    case Effect::kTealOrange: {
      const Channels tone = duotone(q, t::kTealOrangeDark, t::kTealOrangeLight);
      return each(q, [&](int k, int c) { return (c + 2 * tone[k]) / 3; });
    }
    case Effect::kHandheld:
      return constant(t::kHandheld[S >> 14]);
    case Effect::kWatercolour:
      return each(
          q, [&](int k, int) { return std::min((q.area[k] + 15) / 32 * 32, 255) * 7 / 8 + 24; });
    case Effect::kChalk: {
      const int v = q.edge ? 235 : S / 2560 + 12;
      return {v, v, v};
    }
    case Effect::kEmboss: {
      const int relief = L - q.emboss_luma;
      // Flat areas give 128 and a pixel brighter than its left neighbour goes lighter. A relief of
      // -64 gives exactly 0, so lower values are cut off first.
      const int v = relief < -64 ? 0 : std::min(2 * relief + 128, 255);
      return {v, v, v};
    }
    case Effect::kBleachBypass:
      return bleach_bypass(q);
    case Effect::kStainedGlass:
      if (q.edge) return {8, 8, 8};
      return each(q, [](int, int c) { return std::min(((c + c / 4 + 7) & ~63) + 16, 255); });
    case Effect::kRisograph:
      return risograph(q);
    case Effect::kHologram:
      return hologram(q);
    case Effect::kMosaic:
      return each(q, [&](int k, int) {
        // The first logical row and column of each 3 x 3 block form the darker joint. This lines
        // up with the blocks averaged by mosaic_area, whose origin is also a multiple of three
        // cells.
        const bool inner = q.cell_x % 3 != 0 && q.cell_y % 3 != 0;
        return inner ? std::min(q.area[k] + 10, 255) : q.area[k] * 2 / 3;
      });
    case Effect::kPencil: {
      // Multiplying by 32897 and shifting by 24 divides by 510, so the grey runs from 246 down to
      // 119. At inv = 255 the product is 2139127425, just inside a 32-bit int; a larger factor
      // would overflow.
      const int v = q.edge ? 32 : 246 - ((inv * inv * 32897) >> 24);
      return {v, v, v};
    }
    case Effect::kOilPaint:
      return each(q, [&](int k, int) {
        // Raises contrast by 6/5 around 128: an area of 200 gives 432 / 5 + 128 = 214. Below -644
        // the sum would turn negative.
        const int v = 6 * q.area[k] - 768;
        return v < -644 ? 0 : std::min(v / 5, 127) + 128;
      });
    case Effect::kPrism:
      return each(q, [&](int k, int) {
        return std::min(3 * prism_band(q, k) / 4 + 24 + (highlight(q) >> 7) + add_edge(q, 48), 255);
      });
    case Effect::kGlass:
      return each(q, [&](int k, int c) {
        return std::min(c / 8 + (S >> 10) + (highlight(q) >> 7) + add_edge(q, 75) + t::kGlass[k],
                        255);
      });
    case Effect::kObsidian:
      return each(q, [&](int k, int) {
        return std::min(t::kObsidian[k] + (S >> 12) + 3 * (highlight(q) >> 6) / 4 + add_edge(q, 36),
                        255);
      });
    case Effect::kPearl:
      return each(q, [&](int k, int) {
        return std::min(
            prism_band(q, k) / 5 + (S >> 10) + (highlight(q) >> 8) + 125 + add_edge(q, 18), 255);
      });
    case Effect::kRuby:
      return gem(q, t::kRuby);
    case Effect::kJade:
      return gem(q, t::kJade);
    case Effect::kPorcelain:
      return each(q, [&](int k, int) {
        return std::min(t::kPorcelain[k] * L / 255 + highlight(q) / 192 + 25 + add_edge(q, 18),
                        255);
      });
    case Effect::kDuotone:
      return duotone(q, t::kDuotoneDark, t::kDuotoneLight);
    case Effect::kTritone:
      return tritone(q);
    case Effect::kWoodcut:
      return woodcut(q);
    case Effect::kXRay:
      return each(q, [&](int k, int) {
        return t::kXRayBase[k] + add_edge(q, 70) + t::kXRayBody[k] * inv / 255;
      });
    case Effect::kPopArt:
      return pop_art(q);
    case Effect::kIridescent:
      return each(q, [&](int k, int) {
        // Adding 768, twice the period, leaves the phase alone but keeps the dividend positive
        // when green exceeds red; a negative remainder would break the wave.
        const int w = (3 * L + 768 + 111 * k + q.rgb[0] - q.rgb[1]) % 384 - 192;
        const int m = std::min(3 * std::abs(w), 255);
        return (765 - 3 * m) / 4 + 36;
      });
    case Effect::kCrtPhosphor:
      return each(q, [&](int k, int c) {
        // Each logical column favours one channel in turn, red, green, blue, and every third
        // logical row is dimmed to three quarters.
        const int v = std::min((k == q.cell_x % 3 ? 115 : 43) * c / 100, 255);
        return q.cell_y % 3 == 2 ? (3 * v) >> 2 : v;
      });
    case Effect::kNoir:
      return noir(q);
    case Effect::kUvGlow: {
      const int m = largest(q);
      return each(q, [&](int k, int) {
        // The last term starts only above 150 and reaches its full table value at 255, where (255
        // - 150) / 105 is 1.
        return std::min(
            t::kUvBase[k] + m * t::kUvBody[k] / 255 + (std::max(m, 150) - 150) * t::kUvHot[k] / 105,
            255);
      });
    }
    case Effect::kTopographic:
      // True when luma modulo 32 is below 4, which draws the contour lines. Between them the
      // colour is flat per step of 32: luma 100 is step 3, so red is 23 * 3 + 18 = 87.
      if ((S & 0x1C00) == 0) return constant(t::kTopographicPaper);
      return each(q, [&](int k, int) {
        return t::kTopographicStep[k] * (S >> 13) + t::kTopographicBase[k];
      });
    case Effect::kSilver:
      return metal(q, t::kSilver);
    case Effect::kBrass:
      return metal(q, t::kBrass);
    case Effect::kRoseGold:
      return metal(q, t::kRoseGold);
    case Effect::kTitanium:
      return metal(q, t::kTitanium);
    case Effect::kAmethyst:
      return metal(q, t::kAmethyst);
    case Effect::kSapphire:
      return metal(q, t::kSapphire);
    case Effect::kGraphite:
      return metal(q, t::kGraphite);
    case Effect::kOpal:
      return each(q, [&](int k, int) {
        const int w = (3 * L + 107 * k) % 360 - 180;
        return std::min(
            (180 - std::abs(w)) / 3 + S / 768 + specular(q) / 180 + 80 + add_edge(q, 20), 255);
      });
    case Effect::kMarble: {
      const auto [r, g, b] = q.rgb;
      // Zero for greys; the further apart the channels are, the darker the vein.
      const int veins = (std::abs(b - g) + std::abs(g - r)) / 5;
      return each(q, [&](int k, int) {
        return t::kMarbleTint[k] + S / 1280 + specular(q) / 360 + 178 + add_edge(q, 10) - veins;
      });
    }
    case Effect::kMoltenGlass:
      return each(q, [&](int k, int) {
        return t::kMoltenBase[k] + add_edge(q, 18) +
               t::kMoltenBody[k] * (2 * std::max(L, 65) - 130) / 255 +
               t::kMoltenShine[k] * (specular(q) / 90) / 255;
      });
    default:
      // Ids without a case keep the pixel's own colour, so each table entry below has something
      // valid to run.
      return q.rgb;
  }
}

[[gnu::always_inline]] inline ColourQuantities quantities(uint8_t effect, const StyleFrame& frame,
                                                          int64_t x, int64_t y, PixelClass own) {
  ColourQuantities q;
  const uint8_t* p = frame.at(x, y);
  q.rgb = {p[0], p[1], p[2]};
  q.sum = static_cast<int>(luma_sum(p));
  // Because luma is the sum without its low eight bits, a threshold on sum that is a multiple of
  // 256 is a threshold on luma.
  q.luma = q.sum >> 8;
  q.cell_x = static_cast<int>(x / frame.scale);
  q.cell_y = static_cast<int>(y / frame.scale);
  // A style that reads q.edge needs its id in uses_luma_edge or in the branch below; otherwise the
  // flag is never computed for it. Only the second test skips HUD neighbours.
  if (uses_luma_edge(effect)) {
    q.edge = luma_edge(frame, x, y, q.luma);
  } else if (effect == effect_id(Effect::kCelDrawn) || effect == effect_id(Effect::kComic)) {
    q.edge = dark_outline(frame, x, y, q.luma);
  }
  switch (static_cast<Effect>(effect)) {
    case Effect::kBloom:
      q.glow = bloom_glow(frame, x, y, own);
      break;
    case Effect::kWatercolour:
      q.area = watercolour_area(frame, x, y, own, q.luma);
      break;
    case Effect::kMosaic:
      q.area = mosaic_area(frame, x, y, own);
      break;
    case Effect::kOilPaint:
      q.area = oil_paint_area(frame, x, y, own);
      break;
    case Effect::kEmboss:
      q.emboss_luma = emboss_luma(frame, x, y, q.luma);
      break;
    default:
      break;
  }
  return q;
}

// Covers x from first up to but not including end; an empty range writes nothing. Both calls take
// Id as a constant, so the style is chosen at compile time. The unnamed float is unused but
// belongs to the StyleRun signature.
template <uint8_t Id>
void colour_run(const StyleFrame& frame, int64_t y, int64_t first, int64_t end, PixelClass own,
                int p, float, uint8_t* target) {
  for (int64_t x = first; x < end; ++x) {
    const ColourQuantities q = quantities(Id, frame, x, y, own);
    const Channels v = styled(Id, q);
    // target is addressed with whole-frame indices, not from the start of the run, and the fourth
    // byte of each pixel is left as it was.
    uint8_t* out = target + 4 * frame.index(x, y);
    // Clamps before blending, so an overshoot such as 456 does not weigh more than 255 in the mix.
    for (int k = 0; k < 3; ++k) out[k] = blend_strength(q.rgb[k], clamp_channel(v[k]), p);
  }
}

// Returns the style at full strength, without the blend that colour_run applies.
template <uint8_t Id>
uint32_t colour_styled(const StyleFrame& frame, int64_t x, int64_t y, PixelClass own, float) {
  const Channels v = styled(Id, quantities(Id, frame, x, y, own));
  return pack_rgb(clamp_channel(v[0]), clamp_channel(v[1]), clamp_channel(v[2]));
}

template <size_t... Ids>
constexpr std::array<StyleRun, sizeof...(Ids)> colour_runs(std::index_sequence<Ids...>) {
  // Expands to one instance per id in ascending order, so position i holds the function for effect
  // i.
  return {&colour_run<static_cast<uint8_t>(Ids)>...};
}

template <size_t... Ids>
constexpr std::array<StyledPixel, sizeof...(Ids)> colour_pixels(std::index_sequence<Ids...>) {
  return {&colour_styled<static_cast<uint8_t>(Ids)>...};
}

constexpr auto kColourRuns = colour_runs(std::make_index_sequence<kEffectCount>{});
constexpr auto kColourPixels = colour_pixels(std::make_index_sequence<kEffectCount>{});

}  // namespace

ColourQuantities colour_quantities(uint8_t effect, const StyleFrame& frame, int64_t x, int64_t y,
                                   PixelClass own) {
  return quantities(effect, frame, x, y, own);
}

// Takes the id at run time, so the switch in styled() is really executed here. `q` must come from
// colour_quantities with the same effect.
std::array<int, 3> colour_style_channels(uint8_t effect, const ColourQuantities& q) {
  Channels v = styled(effect, q);
  for (int& c : v) c = clamp_channel(c);
  return v;
}

// Returns null for ids past the table, so the caller has to check before calling.
StyleRun colour_style_run(uint8_t effect) {
  return effect < kColourRuns.size() ? kColourRuns[effect] : nullptr;
}

StyledPixel colour_styled_pixel(uint8_t effect) {
  return effect < kColourPixels.size() ? kColourPixels[effect] : nullptr;
}

}  // namespace zorvane::render
