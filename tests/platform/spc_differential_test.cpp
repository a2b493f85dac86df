// The whole sound-processor kit against an independent SPC player (libgme, test-only): small SPC
// images built here set up voices, envelopes, noise, pitch modulation and echo from SPC700 code,
// and both render the same seconds.
//
// Alignment: the reference starts its output with 4 stereo frames of silence and scales every
// sample by 358/256 (its default gain of 1.4); its output filter runs only in its accuracy mode.
// Both are applied to our side before comparing. The reference keeps the low bit of each voice's
// interpolated and enveloped sample (the chip clears it) and mixes the voice volumes at a higher
// precision, so mixed voices differ in the last bits: those comparisons allow a stated tolerance.
// Paths without that rounding compare exactly: the echo FIR, the output filter, the envelope
// rate counters, noise at volumes of -128, and the sample each register write lands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/spc/spc.h"

#ifdef ZORVANE_HAVE_LIBGME
#include <gme/gme.h>
#endif

namespace {

constexpr std::uint16_t kProgram = 0x0400;
constexpr int kDirectory = 0x0200;
constexpr int kDspImage = 0x10100;
constexpr int kPeriodSamples = 3200;  // 50 ms of interleaved stereo
constexpr int kReferenceLeadIn = 8;   // samples of silence before the reference's first frame
constexpr int kReferenceGain = 358;   // 1.4 in 1/256

// A few SPC700 instructions, enough to write DSP registers and wait.
class Assembler {
 public:
  explicit Assembler(std::vector<std::uint8_t>& image) : image_(image) {}

  void byte(int value) { image_[0x100 + pc_++] = static_cast<std::uint8_t>(value); }

  // MOV $F2,#reg ; MOV $F3,#value
  void dsp(int reg, int value) {
    byte(0x8F), byte(reg), byte(0xF2);
    byte(0x8F), byte(value), byte(0xF3);
  }

  // About units * 48 samples: MOV Y,#units / loop: MOV X,#255 / DEC X / BNE / DBNZ Y,loop.
  void wait(int units) {
    byte(0x8D), byte(units);
    const int outer = pc_;
    byte(0xCD), byte(0xFF);
    const int inner = pc_;
    byte(0x1D);
    byte(0xD0), byte((inner - (pc_ + 1)) & 0xFF);
    byte(0xFE), byte((outer - (pc_ + 1)) & 0xFF);
  }

  void stop() { byte(0x2F), byte(0xFE); }  // BRA to itself

 private:
  std::vector<std::uint8_t>& image_;
  int pc_ = kProgram;
};

// An SPC image with the program at $0400, SP $EF and the DSP as after a reset (FLG = $E0).
std::vector<std::uint8_t> empty_image() {
  std::vector<std::uint8_t> image(spc_file_size, 0);
  spc_init_header(image.data());
  image[0x25] = kProgram & 0xFF;
  image[0x26] = kProgram >> 8;
  image[0x2B] = 0xEF;
  image[kDspImage + 0x6C] = 0xE0;
  return image;
}

std::uint8_t* dsp_registers(std::vector<std::uint8_t>& image) {
  return &image[kDspImage];
}

// A BRR sample of `blocks` blocks; the last ends, looping to block loop_block (none when < 0).
// Nybbles are a sawtooth or come from a seeded generator.
void put_brr(std::vector<std::uint8_t>& image, int source, int address, int blocks, int loop_block,
             int range, int filter, std::uint32_t seed, bool sawtooth) {
  auto ram = [&](int at) -> std::uint8_t& { return image[0x100 + (at & 0xFFFF)]; };
  const int loop = address + 9 * std::max(loop_block, 0);
  ram(kDirectory + source * 4) = static_cast<std::uint8_t>(address);
  ram(kDirectory + source * 4 + 1) = static_cast<std::uint8_t>(address >> 8);
  ram(kDirectory + source * 4 + 2) = static_cast<std::uint8_t>(loop);
  ram(kDirectory + source * 4 + 3) = static_cast<std::uint8_t>(loop >> 8);
  for (int block = 0; block < blocks; ++block) {
    int header = (range << 4) | (filter << 2);
    if (block == blocks - 1) header |= loop_block >= 0 ? 3 : 1;
    ram(address + block * 9) = static_cast<std::uint8_t>(header);
    for (int i = 0; i < 8; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const int first = (block * 16 + i * 2) & 15;
      const int saw = ((first << 4) | (first + 1)) ^ 0x88;
      ram(address + block * 9 + 1 + i) = static_cast<std::uint8_t>(sawtooth ? saw : seed >> 24);
    }
  }
}

// Five sources: the four BRR filters at several ranges (filter 3 clamps), and a one-shot.
void put_samples(std::vector<std::uint8_t>& image) {
  dsp_registers(image)[0x5D] = kDirectory >> 8;
  put_brr(image, 0, 0x1000, 4, 0, 10, 0, 1, true);
  put_brr(image, 1, 0x1100, 6, 2, 8, 1, 2, true);
  put_brr(image, 2, 0x1200, 5, 1, 7, 2, 3, false);
  put_brr(image, 3, 0x1300, 8, 3, 12, 3, 4, false);
  put_brr(image, 4, 0x1400, 10, -1, 11, 1, 5, false);
}

struct Voice {
  int volume_left, volume_right, pitch, source, adsr1, adsr2, gain;
};

void put_voice(std::vector<std::uint8_t>& image, int index, const Voice& v) {
  std::uint8_t* r = dsp_registers(image) + index * 0x10;
  r[0] = static_cast<std::uint8_t>(v.volume_left);
  r[1] = static_cast<std::uint8_t>(v.volume_right);
  r[2] = static_cast<std::uint8_t>(v.pitch);
  r[3] = static_cast<std::uint8_t>(v.pitch >> 8);
  r[4] = static_cast<std::uint8_t>(v.source);
  r[5] = static_cast<std::uint8_t>(v.adsr1);
  r[6] = static_cast<std::uint8_t>(v.adsr2);
  r[7] = static_cast<std::uint8_t>(v.gain);
}

// Eight voices: the four filters, ADSR and every GAIN mode, noise, pitch modulation (voice 1 by
// 0, voice 7 by 6), a one-shot sample, then key-off, GAIN changes and new key-ons from code.
std::vector<std::uint8_t> voices_image() {
  auto image = empty_image();
  put_samples(image);
  put_voice(image, 0, {0x40, 0x20, 0x0800, 0, 0x8F, 0xE0, 0});
  put_voice(image, 1, {0x30, 0x30, 0x1200, 1, 0xA3, 0x52, 0});
  put_voice(image, 2, {0xD0, 0x30, 0x0C00, 2, 0x00, 0x00, 0xC8});
  put_voice(image, 3, {0x18, 0x18, 0x1000, 0, 0x00, 0x00, 0xE6});
  put_voice(image, 4, {0x20, 0x28, 0x3FFF, 3, 0x00, 0x00, 0x50});
  put_voice(image, 5, {0x30, 0x10, 0x0600, 0, 0x00, 0x00, 0x7F});
  put_voice(image, 6, {0x28, 0x38, 0x0A00, 4, 0xFF, 0x1F, 0});
  put_voice(image, 7, {0x38, 0x28, 0x1000, 1, 0x8A, 0x2C, 0});
  std::uint8_t* g = dsp_registers(image);
  g[0x0C] = 0x70;  // main volume
  g[0x1C] = 0x68;
  g[0x2D] = 0x82;  // PMON
  g[0x3D] = 0x08;  // NON: voice 3
  Assembler a(image);
  a.dsp(0x6C, 0x38);  // FLG: running, echo writes off, noise rate 24
  a.dsp(0x4C, 0x7F);
  a.wait(200);
  a.dsp(0x5C, 0x01);  // KOFF voice 0
  a.dsp(0x57, 0xAA);  // voice 5: exponential decrease
  a.wait(150);
  a.dsp(0x57, 0x8C);  // voice 5: linear decrease
  a.dsp(0x5C, 0x00);
  a.dsp(0x4C, 0x81);  // voices 0 and 7 again
  a.wait(200);
  a.dsp(0x5C, 0xFF);
  a.stop();
  return image;
}

// Three voices into the echo: an 8-tap FIR, feedback, negative echo volume, and a new EDL
// that the ring takes only when it comes round to its start.
std::vector<std::uint8_t> echo_image() {
  auto image = empty_image();
  put_samples(image);
  put_voice(image, 0, {0x50, 0x30, 0x0900, 0, 0x8E, 0xB6, 0});
  put_voice(image, 2, {0x30, 0x50, 0x0700, 2, 0xC9, 0x72, 0});
  put_voice(image, 4, {0x28, 0x28, 0x1E00, 3, 0x00, 0x00, 0x60});
  std::uint8_t* g = dsp_registers(image);
  g[0x0C] = 0x60;
  g[0x1C] = 0x60;
  g[0x2C] = 0x40;
  g[0x3C] = 0xC0;
  g[0x0D] = 0x40;  // EFB
  g[0x4D] = 0x15;  // EON: voices 0, 2, 4
  g[0x6D] = 0x80;  // ESA: $8000
  g[0x7D] = 0x03;  // EDL: 6 KiB
  const int fir[8] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0xF8, 0x30};
  for (int i = 0; i < 8; ++i) g[0x0F + i * 0x10] = static_cast<std::uint8_t>(fir[i]);
  Assembler a(image);
  a.dsp(0x6C, 0x00);  // running, echo writes on
  a.dsp(0x4C, 0x15);
  a.wait(150);
  a.dsp(0x7D, 0x01);
  a.wait(150);
  a.dsp(0x5C, 0x15);
  a.stop();
  return image;
}

// Everything from code: the voices of voices_image() with the echo of echo_image(), each
// register written through $F2/$F3 while the DSP starts from its reset state.
std::vector<std::uint8_t> programmed_image() {
  const auto voices = voices_image();
  const auto echo = echo_image();
  auto image = empty_image();
  std::copy(voices.begin() + 0x100, voices.begin() + 0x100 + 0x2000, image.begin() + 0x100);
  Assembler a(image);
  for (int reg = 0; reg < 0x80; ++reg) {
    const bool echo_register = (reg & 0x0F) == 0x0F || reg == 0x0D || reg == 0x2C || reg == 0x3C ||
                               reg == 0x4D || reg == 0x6D || reg == 0x7D;
    if (reg == 0x4C || reg == 0x5C || reg == 0x6C || reg == 0x7C) continue;  // KON KOFF FLG ENDX
    if ((reg & 0x0F) == 0x08 || (reg & 0x0F) == 0x09) continue;              // ENVX OUTX
    a.dsp(reg, (echo_register ? echo : voices)[kDspImage + reg]);
  }
  a.dsp(0x6C, 0x18);  // running, echo writes on, noise rate 24
  a.dsp(0x4C, 0xFF);
  a.wait(120);
  a.dsp(0x5C, 0x2A);
  a.dsp(0x2D, 0x00);  // pitch modulation off
  a.wait(120);
  a.dsp(0x5C, 0x00);
  a.dsp(0x4C, 0x2A);
  a.stop();
  return image;
}

// One echo sample of $4000 / -$4000 in ring slot 100, weighed by eight different FIR taps.
std::vector<std::uint8_t> echo_impulse_image() {
  auto image = empty_image();
  std::uint8_t* g = dsp_registers(image);
  g[0x2C] = 0x7F;
  g[0x3C] = 0x90;
  const int fir[8] = {0x05, 0xF0, 0x22, 0x7F, 0x80, 0x13, 0xC4, 0x40};
  for (int i = 0; i < 8; ++i) g[0x0F + i * 0x10] = static_cast<std::uint8_t>(fir[i]);
  g[0x6D] = 0x20;
  g[0x7D] = 0x0F;
  image[0x100 + 0x2000 + 400] = 0x00;  // left $4000
  image[0x100 + 0x2000 + 401] = 0x40;
  image[0x100 + 0x2000 + 402] = 0x00;  // right -$4000
  image[0x100 + 0x2000 + 403] = 0xC0;
  Assembler a(image);
  a.dsp(0x6C, 0x20);  // running, echo writes off
  a.stop();
  return image;
}

std::vector<std::int16_t> render_ours(const std::vector<std::uint8_t>& image, int periods) {
  std::unique_ptr<SpcEmulator, decltype(&spc_delete)> emulator(spc_new(), spc_delete);
  EXPECT_EQ(spc_load_spc(emulator.get(), image.data(), static_cast<long>(image.size())), nullptr);
  std::vector<std::int16_t> out;
  std::vector<std::int16_t> buffer(kPeriodSamples);
  for (int i = 0; i < periods; ++i) {
    spc_set_output(emulator.get(), buffer.data(), kPeriodSamples);
    spc_end_frame(emulator.get(), 51200);
    out.insert(out.end(), buffer.begin(), buffer.begin() + spc_sample_count(emulator.get()));
  }
  return out;
}

// Our output as the reference presents it: the gain, then (in its accuracy mode) the filter.
std::vector<std::int16_t> as_reference(std::vector<std::int16_t> samples, bool filtered) {
  if (filtered) {
    std::unique_ptr<SpcFilter, decltype(&spc_filter_delete)> filter(spc_filter_new(),
                                                                    spc_filter_delete);
    std::int32_t state[spc_filter_state_words];
    spc_filter_get_state(filter.get(), state);
    state[0] = kReferenceGain;
    spc_filter_set_state(filter.get(), state);
    spc_filter_run(filter.get(), samples.data(), static_cast<int>(samples.size()));
    return samples;
  }
  for (std::int16_t& sample : samples) {
    sample = static_cast<std::int16_t>(std::clamp((sample * kReferenceGain) >> 8, -32768, 32767));
  }
  return samples;
}

struct Comparison {
  std::size_t samples = 0;
  std::size_t exact = 0;
  std::size_t sounding = 0;  // reference samples that are not zero
  int max_difference = 0;
  double mean_difference = 0;
  std::size_t first_difference = 0;
};

Comparison compare(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& ref) {
  Comparison c;
  c.samples = std::min(ours.size(), ref.size());
  c.first_difference = c.samples;
  double total = 0;
  for (std::size_t i = 0; i < c.samples; ++i) {
    const int difference = std::abs(ours[i] - ref[i]);
    total += difference;
    if (ref[i] != 0) ++c.sounding;
    if (difference == 0) {
      ++c.exact;
    } else if (c.first_difference == c.samples) {
      c.first_difference = i;
    }
    c.max_difference = std::max(c.max_difference, difference);
  }
  c.mean_difference = c.samples != 0 ? total / static_cast<double>(c.samples) : 0;
  return c;
}

std::ostream& operator<<(std::ostream& out, const Comparison& c) {
  return out << c.exact << " of " << c.samples << " samples exact (" << c.sounding
             << " sounding), largest difference " << c.max_difference << ", mean difference "
             << c.mean_difference << ", first difference at sample " << c.first_difference;
}

#ifdef ZORVANE_HAVE_LIBGME

// The reference player insists on the full standard signature: a five-byte prefix (these bytes)
// before the text that spc_init_header writes.
std::vector<std::uint8_t> reference_image(const std::vector<std::uint8_t>& image) {
  static constexpr std::uint8_t kPrefix[5] = {0x53, 0x4E, 0x45, 0x53, 0x2D};
  static constexpr char kText[] = "SPC700 Sound File Data v0.30";
  std::vector<std::uint8_t> copy = image;
  std::copy(std::begin(kPrefix), std::end(kPrefix), copy.begin());
  std::copy(std::begin(kText), std::end(kText) - 1, copy.begin() + 5);
  return copy;
}

// The reference's output without its lead-in, as long as ours.
std::vector<std::int16_t> render_reference(const std::vector<std::uint8_t>& spc, int periods,
                                           bool accuracy) {
  const auto image = reference_image(spc);
  Music_Emu* emu = nullptr;
  const gme_err_t error =
      gme_open_data(image.data(), static_cast<long>(image.size()), &emu, spc_sample_rate);
  EXPECT_EQ(error, nullptr) << error;
  std::vector<std::int16_t> out;
  if (emu == nullptr) return out;
  gme_ignore_silence(emu, 1);
  gme_enable_accuracy(emu, accuracy ? 1 : 0);
  EXPECT_EQ(gme_start_track(emu, 0), nullptr);
  std::vector<std::int16_t> buffer(kPeriodSamples);
  for (int i = 0; i <= periods; ++i) {
    EXPECT_EQ(gme_play(emu, kPeriodSamples, buffer.data()), nullptr);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  gme_delete(emu);
  out.erase(out.begin(), out.begin() + kReferenceLeadIn);
  out.resize(static_cast<std::size_t>(periods) * kPeriodSamples);
  return out;
}

#define REQUIRE_REFERENCE()

#else

std::vector<std::int16_t> render_reference(const std::vector<std::uint8_t>&, int, bool) {
  return {};
}

#define REQUIRE_REFERENCE() GTEST_SKIP() << "libgme (pkg-config libgme) is not installed"

#endif

// Renders an image through both players (the reference in its accuracy mode when `filtered`,
// which adds its output filter) and compares.
Comparison render_both(const std::vector<std::uint8_t>& image, int periods, bool filtered) {
  return compare(as_reference(render_ours(image, periods), filtered),
                 render_reference(image, periods, filtered));
}

// Registers are read at different clocks of the chip's sample; a write lands in the first
// sample that reads the register after it. Each case writes one register at 32 successive
// two-clock offsets and the sample where the output changes must agree.
TEST(SpcDifferential, RegisterWritesLandOnTheSameSample) {
  REQUIRE_REFERENCE();
  struct WriteCase {
    int reg, value;
  };
  const WriteCase cases[] = {
      {0x5C, 0x01},  // KOFF voice 0: polled every other sample
      {0x0C, 0x40},  // MVOL (L)
      {0x1C, 0x40},  // MVOL (R)
      {0x00, 0x7F},  // voice 0 VOL (L)
      {0x71, 0x7F},  // voice 7 VOL (R)
      {0x37, 0x20},  // voice 3 GAIN
      {0x6C, 0x60},  // FLG mute
  };
  // The write falls in the instruction's last clock: MOV $F3,#imm takes 5, MOV $F3,A 4.
  for (const bool from_a : {false, true}) {
    for (const WriteCase& w : cases) {
      for (int nops = 0; nops < 32; ++nops) {
        auto image = empty_image();
        dsp_registers(image)[0x5D] = kDirectory >> 8;
        put_brr(image, 0, 0x1000, 1, 0, 10, 0, 1, false);
        for (int i = 1; i < 9; ++i) image[0x100 + 0x1000 + i] = 0x77;  // a constant
        for (int v = 0; v < 8; ++v) put_voice(image, v, {0x10, 0x10, 0x1000, 0, 0x00, 0x00, 0x7F});
        std::uint8_t* g = dsp_registers(image);
        g[0x0C] = 0x7F;
        g[0x1C] = 0x7F;
        g[0x6C] = 0x20;
        g[0x4C] = 0xFF;
        Assembler a(image);
        a.wait(10);
        for (int i = 0; i < nops; ++i) a.byte(0x00);  // NOP: 2 clocks
        if (from_a) {
          a.byte(0x8F), a.byte(w.reg), a.byte(0xF2);  // MOV $F2,#reg
          a.byte(0xE8), a.byte(w.value);              // MOV A,#value
          a.byte(0xC4), a.byte(0xF3);                 // MOV $F3,A
        } else {
          a.dsp(w.reg, w.value);
        }
        a.stop();
        auto change = [](const std::vector<std::int16_t>& v) {
          for (std::size_t i = 100; i + 2 < v.size(); ++i) {
            if (v[i + 2] != v[i]) return static_cast<long>(i / 2);
          }
          return -1L;
        };
        const long ours = change(as_reference(render_ours(image, 1), false));
        const long ref = change(render_reference(image, 1, false));
        EXPECT_EQ(ours, ref) << "register $" << std::hex << w.reg << std::dec << " after " << nops
                             << " NOPs" << (from_a ? ", MOV $F3,A" : ", MOV $F3,#imm");
        EXPECT_GT(ours, 0);
      }
    }
  }
}

TEST(SpcDifferential, EchoFirIsExact) {
  REQUIRE_REFERENCE();
  const auto image = echo_impulse_image();
  const Comparison c = render_both(image, 4, false);
  EXPECT_EQ(c.exact, c.samples) << c;
  // The impulse did pass: eight taps on each side.
  const auto ours = render_ours(image, 4);
  EXPECT_EQ(std::count(ours.begin(), ours.end(), 0), static_cast<long>(ours.size()) - 16);
}

TEST(SpcDifferential, OutputFilterIsExact) {
  REQUIRE_REFERENCE();
  const Comparison c = render_both(echo_impulse_image(), 4, true);
  EXPECT_EQ(c.exact, c.samples) << c;
}

TEST(SpcDifferential, EnvelopeRatesStepOnTheSameSample) {
  REQUIRE_REFERENCE();
  // A constant sample under a linear GAIN increase: the first non-zero output marks the first
  // envelope step, which the rate counters place.
  for (int rate = 1; rate < 32; ++rate) {
    auto image = empty_image();
    put_samples(image);
    put_voice(image, 3, {0x7F, 0x7F, 0x1000, 0, 0x00, 0x00, 0xC0 | rate});
    std::uint8_t* g = dsp_registers(image);
    g[0x0C] = 0x7F;
    g[0x1C] = 0x7F;
    g[0x6C] = 0x20;
    g[0x4C] = 0x08;  // KON from the image
    Assembler(image).stop();
    const auto ours = render_ours(image, 2);
    const auto ref = render_reference(image, 2, false);
    auto first_sound = [](const std::vector<std::int16_t>& v) {
      return std::find_if(v.begin(), v.end(), [](std::int16_t s) { return s != 0; }) - v.begin();
    };
    EXPECT_EQ(first_sound(ours), first_sound(ref)) << "rate " << rate;
  }
}

TEST(SpcDifferential, NoiseFollowsTheSameSequence) {
  REQUIRE_REFERENCE();
  for (int rate : {31, 26, 20}) {
    auto image = empty_image();
    put_samples(image);
    put_voice(image, 0, {0x80, 0x80, 0x1000, 0, 0x00, 0x00, 0x7F});
    std::uint8_t* g = dsp_registers(image);
    g[0x0C] = 0x80;  // volumes of -128 keep the voice sample unrounded
    g[0x1C] = 0x80;
    g[0x6C] = static_cast<std::uint8_t>(0x20 | rate);
    g[0x3D] = 0x01;
    g[0x4C] = 0x01;
    Assembler(image).stop();
    const Comparison c = render_both(image, 2, false);
    // The one-bit difference of the voice sample, times the gain.
    EXPECT_LE(c.max_difference, 2) << "noise rate " << rate << ": " << c;
  }
}

// Tolerance of the mixed programs: per voice up to 2 in the voice sample (the low bits the
// reference keeps) and 1 from its unrounded volume products, over up to eight voices, the main
// and echo volumes and the gain of 1.4. Measured largest differences stay well below this; a
// real fault (a step, tap or sample early or late) differs by hundreds.
constexpr int kMixTolerance = 24;

TEST(SpcDifferential, VoicesProgramMatchesWithinRounding) {
  REQUIRE_REFERENCE();
  const Comparison c = render_both(voices_image(), 40, false);
  EXPECT_GT(c.sounding, c.samples / 3) << c;
  EXPECT_LE(c.max_difference, kMixTolerance) << c;
  EXPECT_GT(c.exact, c.samples / 4) << c;
  EXPECT_LT(c.mean_difference, 4.0) << c;
}

TEST(SpcDifferential, EchoProgramMatchesWithinRounding) {
  REQUIRE_REFERENCE();
  const Comparison c = render_both(echo_image(), 40, false);
  EXPECT_GT(c.sounding, c.samples / 3) << c;
  EXPECT_LE(c.max_difference, kMixTolerance) << c;
  // The FIR (taps summing to 1.9) and the feedback loop (0.8 round it) spread the last-bit
  // differences over every sample without letting them grow: about 5.5 on average.
  EXPECT_LT(c.mean_difference, 8.0) << c;
}

TEST(SpcDifferential, ProgrammedSetUpMatchesWithinRounding) {
  REQUIRE_REFERENCE();
  const Comparison c = render_both(programmed_image(), 40, false);
  EXPECT_GT(c.sounding, c.samples / 3) << c;
  EXPECT_LE(c.max_difference, kMixTolerance) << c;
  EXPECT_LT(c.mean_difference, 8.0) << c;
}

TEST(SpcDifferential, FilteredProgramMatchesWithinRounding) {
  REQUIRE_REFERENCE();
  const Comparison c = render_both(voices_image(), 20, true);
  EXPECT_GT(c.sounding, c.samples / 3) << c;
  EXPECT_LE(c.max_difference, kMixTolerance) << c;
  EXPECT_LT(c.mean_difference, 4.0) << c;
}

}  // namespace
