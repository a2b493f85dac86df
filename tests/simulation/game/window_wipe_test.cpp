// Blending the window wipes of two ticks: the circular wipe's closed band, the scanline edges,
// and which state wins when the two do not match.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "simulation/game/renderer_readouts.h"

namespace zorvane::simulation {
namespace {

// A wipe of one kind whose scanline i has the edges `edges`(i).
WindowWipeState wipe(uint8_t kind, std::function<std::pair<int16_t, int16_t>(size_t)> edges) {
  // Only the active flag, the kind and the edges are set here. The band fields keep their
  // defaults, so an expectation built from this helper alone also demands that the blend reports
  // no band.
  WindowWipeState state;
  state.active = true;
  state.kind = kind;
  for (size_t i = 0; i < kWipeScanlines; ++i) std::tie(state.left[i], state.right[i]) = edges(i);
  return state;
}

// Every scanline gets the same pair, so a blend of two flat wipes is flat as well and one pair of
// numbers describes the whole expected result.
WindowWipeState flat(uint8_t kind, int16_t left, int16_t right) {
  return wipe(kind, [=](size_t) { return std::pair{left, right}; });
}

// A circular wipe closed on the scanlines [top, bottom) and open elsewhere.
WindowWipeState circle(size_t top, size_t bottom) {
  // The range is half open, so circle(0, 0) matches no scanline and yields a wipe that is open
  // everywhere. The cases use it as the circular wipe without a closed band.
  return wipe(kCircularWipe, [=](size_t i) {
    // These exact pairs matter: a scanline holding anything else, such as (20, 200) in a case
    // below, makes the blend work on edges instead of on a band.
    return i >= top && i < bottom ? std::pair<int16_t, int16_t>{15, 16}
                                  : std::pair<int16_t, int16_t>{16, 239};
  });
}

// Closed on two separate runs of scanlines.
WindowWipeState two_runs() {
  // Two runs cannot be written as one [top, bottom) range. The expected result therefore has no
  // band, and its edges are blended on each scanline.
  return wipe(kCircularWipe, [](size_t i) {
    return (i >= 10 && i < 20) || (i >= 50 && i < 60) ? std::pair<int16_t, int16_t>{15, 16}
                                                      : std::pair<int16_t, int16_t>{16, 239};
  });
}

// Kind and edges stay as they were. An inactive previous wipe thus still carries edges that differ
// from the current ones, which shows that the blend ignores them.
WindowWipeState inactive(WindowWipeState state) {
  state.active = false;
  return state;
}

// The edges stay those of the given state. A banded result carries its blended position only in
// these two doubles, while left and right are copied unblended from one of the two inputs.
WindowWipeState banded(WindowWipeState state, double top, double bottom) {
  state.band_valid = true;
  state.band_top = top;
  state.band_bottom = bottom;
  return state;
}

struct WipeCase {
  const char* name;
  WindowWipeState previous;
  WindowWipeState current;
  // Cases that leave t out run at the halfway point, so their expected numbers are plain averages.
  double t = 0.5;
  WindowWipeState expected;
};

TEST(WindowWipeInterpolation, BlendsAsTheTableSays) {
  // Band numbers at t 0.5: an ending wipe goes from [60, 130) towards [0, 192), giving (60 + 0) /
  // 2 = 30 and (130 + 192) / 2 = 161. An empty band starts at 96, the middle of those 192 lines,
  // so meeting [80, 100) gives 88 and 98.
  const WipeCase cases[] = {
      {.name = "an inactive previous wipe gives the current one",
       .previous = inactive(flat(1, 10, 200)),
       .current = flat(1, 20, 100),
       .expected = flat(1, 20, 100)},
      {.name = "edges blend halfway, halves rounded away from zero",
       .previous = flat(1, 10, 200),
       .current = flat(1, 21, 100),
       .expected = flat(1, 16, 150)},
      {.name = "t below 0 counts as 0",
       .previous = flat(1, 10, 200),
       .current = flat(1, 20, 100),
       .t = -0.5,
       .expected = flat(1, 10, 200)},
      {.name = "t above 1 counts as 1 and gives the current edges exactly",
       .previous = flat(1, 10, 200),
       .current = flat(1, 20, 100),
       .t = 2.0,
       .expected = flat(1, 20, 100)},
      {.name = "different kinds give the current wipe",
       .previous = flat(1, 10, 200),
       .current = flat(2, 20, 100),
       .expected = flat(2, 20, 100)},
      {.name = "an ending circular wipe opens its band out to the whole screen",
       .previous = circle(60, 130),
       .current = inactive(flat(0, 0, 0)),
       .expected = banded(circle(60, 130), 30.0, 161.0)},
      {.name = "an ending circular wipe at t 1 is over",
       .previous = circle(60, 130),
       .current = inactive(flat(0, 0, 0)),
       .t = 1.0,
       .expected = inactive(flat(0, 0, 0))},
      {.name = "an ending wipe without closed scanlines has an empty band and simply ends",
       .previous = circle(0, 0),
       .current = inactive(flat(0, 0, 0)),
       .expected = inactive(flat(0, 0, 0))},
      {.name = "two circular bands blend their edges",
       .previous = circle(60, 130),
       .current = circle(80, 100),
       .expected = banded(circle(80, 100), 70.0, 115.0)},
      {.name = "no closed scanline is the band [96, 96)",
       .previous = circle(0, 0),
       .current = circle(80, 100),
       .expected = banded(circle(80, 100), 88.0, 98.0)},
      {.name = "two closed runs blend scanline by scanline",
       .previous = two_runs(),
       .current = circle(0, 0),
       .t = 0.5,
       .expected = wipe(kCircularWipe,
                        [](size_t i) {
                          // closed (15, 16) halfway to open (16, 239): 15.5 and 127.5 round up
                          return (i >= 10 && i < 20) || (i >= 50 && i < 60)
                                     ? std::pair<int16_t, int16_t>{16, 128}
                                     : std::pair<int16_t, int16_t>{16, 239};
                        })},
      {.name = "a scanline of another shape blends scanline by scanline",
       .previous = wipe(kCircularWipe,
                        [](size_t i) {
                          return i == 5 ? std::pair<int16_t, int16_t>{20, 200}
                                        : std::pair<int16_t, int16_t>{16, 239};
                        }),
       .current = circle(0, 0),
       .expected = wipe(kCircularWipe,
                        [](size_t i) {
                          // Halfway from (20, 200) to (16, 239) is 18 and 219.5, and the half
                          // rounds up to 220. The open scanlines have equal edges in both states
                          // and do not move.
                          return i == 5 ? std::pair<int16_t, int16_t>{18, 220}
                                        : std::pair<int16_t, int16_t>{16, 239};
                        })},
      {.name = "only the circular wipe has a band",
       .previous = flat(1, 15, 16),
       .current = inactive(flat(0, 0, 0)),
       .expected = inactive(flat(0, 0, 0))},
  };
  for (const WipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowWipeState result = interpolate_window_wipe(c.previous, c.current, c.t);
    EXPECT_EQ(result.active, c.expected.active);
    EXPECT_EQ(result.kind, c.expected.kind);
    EXPECT_EQ(result.band_valid, c.expected.band_valid);
    // The band limits are compared even when band_valid is false, so a result without a band must
    // leave them at the defaults of a fresh state.
    EXPECT_DOUBLE_EQ(result.band_top, c.expected.band_top);
    EXPECT_DOUBLE_EQ(result.band_bottom, c.expected.band_bottom);
    EXPECT_EQ(result.left, c.expected.left);
    EXPECT_EQ(result.right, c.expected.right);
  }
}

// The edges blend as unsigned 16-bit values, so an edge of $FFFF (-1) meeting 0 sweeps through
// the far side of the word instead of stepping by one. Pinned so that a change is deliberate.
TEST(WindowWipeInterpolation, EdgeOfFFFFBlendsAsAnUnsignedWord) {
  struct EdgeCase {
    double t;
    int16_t left;
  };
  // The results are stored back as signed words: 49151 - 65536 = -16385, and 32768 becomes -32768.
  // At t 0 and t 1 the two inputs come back unchanged.
  const EdgeCase cases[] = {
      {.t = 0.0, .left = -1},
      {.t = 0.25, .left = -16385},  // 65535 - 16383.75 = 49151.25 -> 49151 = $BFFF
      {.t = 0.5, .left = -32768},   // 32767.5 rounds away from zero to 32768 = $8000
      {.t = 1.0, .left = 0},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.t);
    const WindowWipeState result = interpolate_window_wipe(flat(1, -1, 0), flat(1, 0, 0), c.t);
    // Both inputs are flat, so scanline 0 stands for the others. The right edge is 0 on both sides
    // and has nothing to blend.
    EXPECT_EQ(result.left[0], c.left);
  }
}

}  // namespace
}  // namespace zorvane::simulation
