// Native replacements of the coprocessor routines that build per-line horizontal scroll tables
// (tilting planet surfaces, bending tunnels, water ripples, wobbles). The game's code feeds the
// table at "BG_SCROLLBUFFER" to the line-by-line scroll registers through HDMA.
#include <cstdint>

#include "assets/rom_image.h"
#include "simulation/console/bridge_impl.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::simulation {
namespace {

constexpr uint32_t kHalfLines = 112;  // lines 0-111 above the centre, 112-223 below
constexpr uint32_t kScreenLines = 2 * kHalfLines;
constexpr uint32_t kOscillationHalf = 127;
constexpr uint16_t kCentreScroll = 128;
constexpr uint16_t kAnimatedBase = 512;
constexpr uint16_t kAnimatedPeriod = 0x0140;

uint16_t asr16(uint16_t value, uint32_t shift) {
  return static_cast<uint16_t>(arithmetic_shift_right(static_cast<int16_t>(value), shift));
}

// T(k): the 8.8 slope accumulated over k + 1 lines, rounded down, modulo 65,536.
uint16_t accumulated_slope(uint16_t slope, uint32_t k) {
  const int32_t total = static_cast<int32_t>(k + 1) * static_cast<int16_t>(slope);
  return static_cast<uint16_t>(arithmetic_shift_right(total, 8));
}

// s4(v): the view's horizontal position turned into a bend of 4.25 per unit.
uint16_t view_slope(uint16_t view) {
  return static_cast<uint16_t>(4 * view + asr16(asr16(view, 1), 1));
}

// Line n of the table: the HDMA line count 1, then the scroll value, low byte first.
void write_scroll_line(Wdc65816::Impl& impl, uint32_t line, uint16_t value) {
  const uint32_t entry = impl.sym.bg_scrollbuffer + 3 * line;
  impl.set_coprocessor_byte(entry, 1);
  impl.set_coprocessor_word(entry + 1, value);
}

uint16_t scroll_line(const Wdc65816::Impl& impl, uint32_t line) {
  return impl.coprocessor_word(impl.sym.bg_scrollbuffer + 3 * line + 1);
}

// Steps "M_SINEOFFSET" back one sample, wrapping to the end of the table (start, end); returns
// the address of the sample it now names.
uint32_t step_sine_offset(Wdc65816::Impl& impl, uint32_t start, uint32_t end) {
  uint16_t offset = static_cast<uint16_t>(impl.coprocessor_word(impl.sym.m_sineoffset) - 1);
  if ((offset & 0x8000) != 0) offset = static_cast<uint16_t>(offset + (end - start));
  impl.set_coprocessor_word(impl.sym.m_sineoffset, offset);
  return start + offset;
}

// The water samples: each ROM sample holds for a run of lines that grows down the screen
// (k >> 3 more lines after the sample at line k), so the ripple widens toward the viewer.
class WaterSamples {
 public:
  WaterSamples(const assets::RomImage& rom, uint32_t address)
      : rom_(rom), address_(address), sample_(rom.read8(address)) {}

  // The sample for the lower line of k; called once per k, in order.
  int8_t next(uint32_t k) {
    if (--countdown_ < 0) {
      sample_ = rom_.read8(++address_);
      countdown_ = static_cast<int32_t>(k >> 3);
    }
    return static_cast<int8_t>(sample_);
  }

 private:
  const assets::RomImage& rom_;
  uint32_t address_;
  uint8_t sample_;
  int32_t countdown_ = 0;
};

}  // namespace

template <typename LineFunction>
void Wdc65816::Impl::generate_symmetric_gradient_offsets(uint16_t slope, uint16_t base,
                                                         LineFunction line) {
  // The upper half is written from the centre upward, the lower from the centre downward,
  // interleaved, as the coprocessor did.
  for (uint32_t k = 0; k < kHalfLines; ++k) {
    const auto d = static_cast<uint16_t>(base + accumulated_slope(slope, k));
    write_scroll_line(*this, kHalfLines - 1 - k, d);
    write_scroll_line(*this, kHalfLines + k, static_cast<uint16_t>(line(k, d)));
  }
}

void Wdc65816::Impl::generate_rotating_horizontal_offsets() {
  const uint16_t slope = static_cast<uint16_t>(~asr16(coprocessor_word(sym.m_viewposx), 7));
  const uint16_t centre = static_cast<uint16_t>(coprocessor_word(sym.m_scrollxoff) +
                                                asr16(coprocessor_word(sym.m_y1), 3));
  // The two halves lean opposite ways, so the surface tilts about the centre line.
  for (uint32_t k = 0; k < kHalfLines; ++k) {
    const uint16_t t = accumulated_slope(slope, k);
    write_scroll_line(*this, kHalfLines - 1 - k, static_cast<uint16_t>(centre + t));
    write_scroll_line(*this, kHalfLines + k, static_cast<uint16_t>(centre - t - 1));
  }
}

void Wdc65816::Impl::generate_constant_horizontal_offsets() {
  const uint16_t value =
      static_cast<uint16_t>(coprocessor_word(sym.m_scrollxoff) +
                            asr16(coprocessor_word(sym.m_viewposx), 3) + kCentreScroll);
  for (uint32_t line = 0; line < kScreenLines; ++line) write_scroll_line(*this, line, value);
}

void Wdc65816::Impl::generate_tunnel_horizontal_offsets() {
  generate_symmetric_gradient_offsets(view_slope(coprocessor_word(sym.m_viewposx)), kCentreScroll,
                                      [](uint32_t, uint16_t d) { return d; });
}

void Wdc65816::Impl::generate_water_horizontal_offsets() {
  WaterSamples samples(rom, step_sine_offset(*this, sym.watersinetab, sym.watersinetabend));
  generate_symmetric_gradient_offsets(
      view_slope(coprocessor_word(sym.m_viewposx)), kCentreScroll,
      [this, &samples](uint32_t k, uint16_t d) {
        const int8_t sample = samples.next(k);
        // "WSCTAB" damps the ripple: a larger shift for the lines near the horizon.
        const uint32_t shift = rom.read8(sym.wsctab + kHalfLines - k);
        return static_cast<uint16_t>(d + arithmetic_shift_right(sample, shift));
      });
}

void Wdc65816::Impl::generate_flat_water_horizontal_offsets() {
  WaterSamples samples(rom, step_sine_offset(*this, sym.watersinetab, sym.watersinetabend));
  generate_symmetric_gradient_offsets(0, kCentreScroll, [&samples](uint32_t k, uint16_t d) {
    return static_cast<uint16_t>(d + samples.next(k));
  });
}

void Wdc65816::Impl::generate_animated_table_horizontal_offsets(uint32_t table_start,
                                                                uint32_t table_end) {
  // "TESTK4" is the sway's direction, reversed every $0140 launches; "TESTK2" its position.
  const auto countdown = static_cast<uint16_t>(coprocessor_word(sym.testk3) - 1);
  set_coprocessor_word(sym.testk3, countdown);
  if (countdown == 0) {
    set_coprocessor_word(sym.testk4, static_cast<uint16_t>(-coprocessor_word(sym.testk4)));
    set_coprocessor_word(sym.testk3, kAnimatedPeriod);
  }
  const auto sway =
      static_cast<uint16_t>(coprocessor_word(sym.testk2) + coprocessor_word(sym.testk4));
  set_coprocessor_word(sym.testk2, sway);

  // "TESTK" walks the sample table three bytes per launch, wrapping at its length.
  const auto length = static_cast<uint16_t>(table_end - table_start);
  auto position = static_cast<uint16_t>(coprocessor_word(sym.testk) + 3);
  if (length <= position) position = static_cast<uint16_t>(position - length);
  set_coprocessor_word(sym.testk, position);

  uint32_t sample = table_start + position;
  const uint16_t scroll = coprocessor_word(sym.m_scrollxoff);
  generate_symmetric_gradient_offsets(view_slope(sway), kAnimatedBase,
                                      [this, &sample, scroll](uint32_t, uint16_t d) {
                                        const auto byte = static_cast<int8_t>(rom.read8(sample++));
                                        return static_cast<uint16_t>(scroll + byte + d);
                                      });
  // Mirrored about the centre: the upper half repeats the lower.
  for (uint32_t k = 0; k < kHalfLines; ++k) {
    write_scroll_line(*this, kHalfLines - 1 - k, scroll_line(*this, kHalfLines + k));
  }
}

void Wdc65816::Impl::generate_oscillation_horizontal_offsets() {
  // 254 entries of (b, b, 0), mirrored about the middle, not in the line-count form.
  const uint32_t address = step_sine_offset(*this, sym.bholetab, sym.bholetabend);
  for (uint32_t k = 0; k < kOscillationHalf; ++k) {
    const auto value = static_cast<uint8_t>(rom.read8(address + k) + 128);
    for (const uint32_t entry : {kOscillationHalf - 1 - k, kOscillationHalf + k}) {
      const uint32_t offset = sym.bg_scrollbuffer + 3 * entry;
      set_coprocessor_byte(offset, value);
      set_coprocessor_byte(offset + 1, value);
      set_coprocessor_byte(offset + 2, 0);
    }
  }
}

}  // namespace zorvane::simulation
