// The fast rows of the colour styles that read one pixel (and its edge flag and cell). Most
// styles' colour is a function of the pixel's luma, edge flag and cell phase, or of each channel
// alone: those become tables built per call from the plain form. A few mix the channels in
// ways no small table holds; they are worked out eight pixels at a time.
#include <algorithm>
#include <tuple>

#include "catalogue/effect_catalogue.h"
#include "render/styles/colour_kernel_kit.h"
#include "render/styles/colour_styles.h"
#include "render/styles/style_kernels.h"

namespace zorvane::render {
namespace {

using colour_kernels::EdgeRule;
using colour_kernels::row_edges;

// The cell phases that change a style's colour, and a cell of each phase for building tables.
// `columns`: the phase changes along the row too, not only with the row.
struct Phases {
  int count = 1;
  bool columns = false;
  int (*of)(int64_t cx, int64_t cy) = nullptr;
  void (*cell)(int phase, int& cx, int& cy) = nullptr;
};

constexpr Phases kNoPhases{};
constexpr Phases kOddRows{2, false, [](int64_t, int64_t cy) { return static_cast<int>(cy % 2); },
                          [](int p, int& cx, int& cy) { cx = 0, cy = p; }};
constexpr Phases kFourthRows{2, false, [](int64_t, int64_t cy) { return cy % 4 == 3 ? 1 : 0; },
                             [](int p, int& cx, int& cy) { cx = 0, cy = p * 3; }};
constexpr Phases kGridLines{
    2, true, [](int64_t cx, int64_t cy) { return cx % 16 == 0 || cy % 16 == 0 ? 1 : 0; },
    [](int p, int& cx, int& cy) { cx = cy = 1 - p; }};
// DITHERED: the 4 x 4 matrix position.
constexpr Phases kDitherCells{
    16, true, [](int64_t cx, int64_t cy) { return static_cast<int>(cy % 4 * 4 + cx % 4); },
    [](int p, int& cx, int& cy) { cx = p % 4, cy = p / 4; }};
// CRT PHOSPHOR: the lit channel (cx mod 3) and the dimmed third row.
constexpr Phases kPhosphorCells{
    6, true,
    [](int64_t cx, int64_t cy) { return static_cast<int>(cx % 3 + (cy % 3 == 2 ? 3 : 0)); },
    [](int p, int& cx, int& cy) { cx = p % 3, cy = p / 3 * 2; }};

// Calls cell(phase, from, to) for each run of pixels of [first, end) in row y that share a
// phase: the whole span when the phase is the row's, each cell's pixels otherwise.
template <const Phases& P, typename Cell>
void by_phase(const StyleFrame& f, int64_t y, int64_t first, int64_t end, Cell cell) {
  const int64_t cy = y / f.scale;
  if constexpr (P.count == 1) {
    cell(0, first, end);
  } else if constexpr (!P.columns) {
    cell(P.of(0, cy), first, end);
  } else {
    for (int64_t cx = first / f.scale; cx * f.scale < end; ++cx) {
      cell(P.of(cx, cy), std::max(first, cx * f.scale), std::min(end, (cx + 1) * f.scale));
    }
  }
}

// Styles whose colour is a function of the luma, the edge flag and the phase: words[key] with
// key = L + 256 edge + 512 phase.
template <EdgeRule Edge, const Phases& P>
bool prepare_luma_table(uint8_t id, const StyleFrame&, float, StyleTables& tables) {
  static_assert(P.count <= 2);
  for (int phase = 0; phase < P.count; ++phase) {
    for (int edge = 0; edge < 2; ++edge) {
      for (int l = 0; l < 256; ++l) {
        ColourQuantities q;
        q.rgb = {l, l, l};
        q.luma = l;
        q.sum = l << 8;  // every threshold these styles put on S is a multiple of 256
        q.edge = edge != 0;
        if (P.cell != nullptr) P.cell(phase, q.cell_x, q.cell_y);
        const std::array<int, 3> c = colour_style_channels(id, q);
        tables.words[l + 256 * edge + 512 * phase] = pack_rgb(c[0], c[1], c[2]);
      }
    }
  }
  return true;
}

// out[i] = words[keys[i]], four at a time.
template <typename Key>
void look_up(const uint32_t* words, const Key* keys, int64_t count, uint32_t* out) {
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    out[i] = words[keys[i]];
    out[i + 1] = words[keys[i + 1]];
    out[i + 2] = words[keys[i + 2]];
    out[i + 3] = words[keys[i + 3]];
  }
  for (; i < count; ++i) out[i] = words[keys[i]];
}

template <EdgeRule Edge, const Phases& P>
void luma_table_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                    uint32_t* styled) {
  uint8_t lumas[colour_kernels::kSpan];
  const uint8_t* luma = span_lumas(in, y, first, end, lumas);
  const uint32_t* words = in.tables->words.data();
  if constexpr (Edge == EdgeRule::kNone) {
    by_phase<P>(in.frame, y, first, end, [&](int phase, int64_t from, int64_t to) {
      look_up(words + 512 * phase, luma + (from - first), to - from, styled + (from - first));
    });
  } else {
    uint8_t edges[colour_kernels::kSpan];
    uint16_t keys[colour_kernels::kSpan];
    row_edges<Edge>(in, y, first, end, edges);
    luma_keys(luma, edges, end - first, keys);
    by_phase<P>(in.frame, y, first, end, [&](int phase, int64_t from, int64_t to) {
      look_up(words + 512 * phase, keys + (from - first), to - from, styled + (from - first));
    });
  }
}

// Styles whose every channel is a function of that channel alone (and of the edge flag and
// phase): per variant (edge + 2 phase) three tables of colour words, one per channel, each
// already in its channel's byte.
template <EdgeRule Edge, const Phases& P>
bool prepare_channel_table(uint8_t id, const StyleFrame&, float, StyleTables& tables) {
  constexpr int kEdges = Edge == EdgeRule::kNone ? 1 : 2;
  static_assert(kEdges * P.count * 768 <= std::tuple_size_v<decltype(tables.channels)>);
  for (int phase = 0; phase < P.count; ++phase) {
    for (int edge = 0; edge < kEdges; ++edge) {
      uint32_t* variant = tables.channels.data() + 768 * (edge + kEdges * phase);
      for (int c = 0; c < 256; ++c) {
        ColourQuantities q;
        q.rgb = {c, c, c};
        q.sum = 256 * c;
        q.luma = c;
        q.edge = edge != 0;
        if (P.cell != nullptr) P.cell(phase, q.cell_x, q.cell_y);
        const std::array<int, 3> v = colour_style_channels(id, q);
        for (int k = 0; k < 3; ++k) variant[256 * k + c] = static_cast<uint32_t>(v[k]) << (8 * k);
      }
    }
  }
  return true;
}

template <EdgeRule Edge, const Phases& P>
void channel_table_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                       uint32_t* styled) {
  constexpr int kEdges = Edge == EdgeRule::kNone ? 1 : 2;
  const uint8_t* source = in.frame.at(0, y);
  const uint32_t* channels = in.tables->channels.data();
  uint8_t edges[colour_kernels::kSpan];
  if constexpr (Edge != EdgeRule::kNone) row_edges<Edge>(in, y, first, end, edges);
  by_phase<P>(in.frame, y, first, end, [&](int phase, int64_t from, int64_t to) {
    const uint32_t* variant = channels + 768 * kEdges * phase;
    for (int64_t x = from; x < to; ++x) {
      const uint32_t* t = variant;
      if constexpr (Edge != EdgeRule::kNone) t += 768 * edges[x - first];
      const uint8_t* p = source + 4 * x;
      styled[x - first] = t[p[0]] | t[256 + p[1]] | t[512 + p[2]];
    }
  });
}

template <EdgeRule Edge, const Phases& P>
constexpr StyleProgram luma_table() {
  constexpr bool kLocal = Edge == EdgeRule::kNone;
  return planes_program(&luma_table_row<Edge, P>, &prepare_luma_table<Edge, P>,
                        kLocal ? 0u : kLumaPlane, kLocal ? 0 : 1);
}

template <EdgeRule Edge, const Phases& P>
constexpr StyleProgram channel_table() {
  constexpr bool kLocal = Edge == EdgeRule::kNone;
  return planes_program(&channel_table_row<Edge, P>, &prepare_channel_table<Edge, P>,
                        kLocal ? 0u : kLumaPlane, kLocal ? 0 : 1);
}

// UV GLOW: a function of the largest channel m alone; words[m].
bool prepare_largest_table(uint8_t id, const StyleFrame&, float, StyleTables& tables) {
  for (int m = 0; m < 256; ++m) {
    ColourQuantities q;
    q.rgb = {m, m, m};
    const std::array<int, 3> c = colour_style_channels(id, q);
    tables.words[m] = pack_rgb(c[0], c[1], c[2]);
  }
  return true;
}

void largest_table_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                       uint32_t* styled) {
  const uint8_t* source = in.frame.at(0, y);
  const uint32_t* words = in.tables->words.data();
  for (int64_t x = first; x < end; ++x) {
    const uint8_t* p = source + 4 * x;
    styled[x - first] = words[std::max({p[0], p[1], p[2]})];
  }
}

}  // namespace

StyleProgram colour_style_program(uint8_t id) {
  using enum EdgeRule;
  switch (static_cast<Effect>(id)) {
    case Effect::kInk:
    case Effect::kVaporwave:
    case Effect::kChalk:
    case Effect::kPencil:
    case Effect::kPrism:
    case Effect::kObsidian:
    case Effect::kPearl:
    case Effect::kRuby:
    case Effect::kJade:
    case Effect::kPorcelain:
    case Effect::kWoodcut:
    case Effect::kXRay:
    case Effect::kSilver:
    case Effect::kBrass:
    case Effect::kRoseGold:
    case Effect::kTitanium:
    case Effect::kAmethyst:
    case Effect::kSapphire:
    case Effect::kOpal:
    case Effect::kGraphite:
    case Effect::kMoltenGlass:
      return luma_table<kLumaStep, kNoPhases>();
    case Effect::kMonochrome:
    case Effect::kThermal:
    case Effect::kIce:
    case Effect::kAmber:
    case Effect::kEmerald:
    case Effect::kCyanotype:
    case Effect::kCopperTone:
    case Effect::kLavender:
    case Effect::kCga:
    case Effect::kHandheld:
    case Effect::kDuotone:
    case Effect::kTritone:
    case Effect::kTopographic:
      return luma_table<kNone, kNoPhases>();
    case Effect::kNightVision:
      return luma_table<kNone, kOddRows>();
    case Effect::kHologram:
      return luma_table<kLumaStep, kFourthRows>();
    case Effect::kBlueprint:
      return luma_table<kLumaStep, kGridLines>();
    case Effect::kNeon:
    case Effect::kStainedGlass:
      return channel_table<kLumaStep, kNoPhases>();
    case Effect::kPastel:
    case Effect::kPosterized:
    case Effect::kFilm:
    case Effect::kNegative:
    case Effect::kSolarized:
      return channel_table<kNone, kNoPhases>();
    case Effect::kScanlines:
      return channel_table<kNone, kOddRows>();
    case Effect::kDithered:
      return channel_table<kNone, kDitherCells>();
    case Effect::kCrtPhosphor:
      return channel_table<kNone, kPhosphorCells>();
    case Effect::kUvGlow:
      return planes_program(&largest_table_row, &prepare_largest_table, 0, 0);
    default:
      return mixed_colour_program(id);
  }
}

}  // namespace zorvane::render
