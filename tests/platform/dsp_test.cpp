// The S-DSP as a whole: key-on/off timing, ENDX, echo ring and FIR, noise, FLG and state copy.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/spc/dsp.h"

namespace {

// Global registers.
constexpr std::uint8_t kMainVolumeLeft = 0x0C;
constexpr std::uint8_t kMainVolumeRight = 0x1C;
constexpr std::uint8_t kEchoVolumeLeft = 0x2C;
constexpr std::uint8_t kEchoVolumeRight = 0x3C;
constexpr std::uint8_t kKon = 0x4C;
constexpr std::uint8_t kKoff = 0x5C;
constexpr std::uint8_t kFlg = 0x6C;
constexpr std::uint8_t kEndx = 0x7C;
constexpr std::uint8_t kEchoFeedback = 0x0D;
constexpr std::uint8_t kNon = 0x3D;
constexpr std::uint8_t kEon = 0x4D;
constexpr std::uint8_t kDir = 0x5D;
constexpr std::uint8_t kEsa = 0x6D;
constexpr std::uint8_t kEdl = 0x7D;

constexpr std::uint8_t voice_register(int voice, int index) {
  return static_cast<std::uint8_t>(voice * 0x10 + index);
}

constexpr int kDirectoryPage = 0x02;    // directory at $0200
constexpr int kSampleAddress = 0x1000;  // source 0
constexpr int kEndingSample = 0x1100;   // source 1: two blocks, the second with end, no loop

class DspTest : public ::testing::Test {
 protected:
  DspTest() : ram(0x10000, 0), dsp(ram.data()) {
    // Source 0: one block of a constant, looping on itself. Source 1: two blocks, then the end.
    put_source(0, kSampleAddress, kSampleAddress, 0xB3);
    put_source(1, kEndingSample, kEndingSample, 0xB0);
    put_block(kEndingSample + 9, 0xB1);
    dsp.write(kDir, kDirectoryPage);
    dsp.write(kMainVolumeLeft, 0x7F);
    dsp.write(kMainVolumeRight, 0x7F);
    dsp.write(kFlg, 0x20);  // running, unmuted, echo writes off
  }

  void put_source(int number, int start, int loop, int header) {
    const int entry = kDirectoryPage * 0x100 + number * 4;
    ram[entry] = static_cast<std::uint8_t>(start);
    ram[entry + 1] = static_cast<std::uint8_t>(start >> 8);
    ram[entry + 2] = static_cast<std::uint8_t>(loop);
    ram[entry + 3] = static_cast<std::uint8_t>(loop >> 8);
    put_block(start, header);
  }

  void put_block(int address, int header) {
    ram[address] = static_cast<std::uint8_t>(header);
    std::memset(&ram[address + 1], 0x77, 8);
  }

  // A voice playing a source at full direct gain.
  void set_voice(int voice, int source, int volume = 0x7F) {
    dsp.write(voice_register(voice, 0), static_cast<std::uint8_t>(volume));
    dsp.write(voice_register(voice, 1), static_cast<std::uint8_t>(volume));
    dsp.write(voice_register(voice, 2), 0x00);
    dsp.write(voice_register(voice, 3), 0x10);  // pitch $1000: one sample per output frame
    dsp.write(voice_register(voice, 4), static_cast<std::uint8_t>(source));
    dsp.write(voice_register(voice, 5), 0x00);  // GAIN mode
    dsp.write(voice_register(voice, 7), 0x7F);  // direct, level $7F0
  }

  std::array<std::int16_t, 2> frame() {
    std::array<std::int16_t, 2> out{};
    dsp.run_frame(out.data());
    return out;
  }

  void run(int frames) {
    for (int i = 0; i < frames; ++i) frame();
  }

  // Index of the first frame with non-zero output, or -1.
  int first_sound(int limit) {
    for (int i = 0; i < limit; ++i) {
      const auto out = frame();
      if (out[0] != 0 || out[1] != 0) return i;
    }
    return -1;
  }

  std::vector<std::uint8_t> ram;
  tavi_spc::Dsp dsp;
};

TEST_F(DspTest, ResetLeavesFlgSoftResetMutedAndEchoOff) {
  dsp.reset();
  EXPECT_EQ(dsp.read(kFlg), 0xE0);
  EXPECT_EQ(dsp.read(kKon), 0x00);
  EXPECT_EQ(dsp.read(static_cast<std::uint8_t>(kFlg | 0x80)), 0xE0);  // $80-$FF mirror $00-$7F
  dsp.write(static_cast<std::uint8_t>(kKon | 0x80), 0xFF);            // writes there are ignored
  EXPECT_EQ(dsp.read(kKon), 0x00);
}

struct KeyOnCase {
  int voice;
  int frames_before_write;
  int first_sound;  // frame index counted from the KON write
};

// KON is polled every other sample; a keyed voice then waits five samples (silent, decoding its
// first groups) before its envelope starts, and sounds in the sample after that.
const KeyOnCase kKeyOnCases[] = {
    {1, 0, 7}, {1, 1, 8}, {1, 2, 7}, {0, 0, 7}, {0, 1, 8}, {7, 0, 7}, {7, 3, 8},
};

TEST_F(DspTest, KeyOnStartsTheVoiceAfterThePollAndTheFiveSampleDelay) {
  for (const KeyOnCase& c : kKeyOnCases) {
    dsp.reset();
    dsp.write(kDir, kDirectoryPage);
    dsp.write(kMainVolumeLeft, 0x7F);
    dsp.write(kMainVolumeRight, 0x7F);
    dsp.write(kFlg, 0x20);
    set_voice(c.voice, 0);
    run(c.frames_before_write);
    dsp.write(kKon, static_cast<std::uint8_t>(1 << c.voice));
    EXPECT_EQ(first_sound(32), c.first_sound)
        << "voice " << c.voice << ", KON after " << c.frames_before_write << " frames";
    EXPECT_EQ(dsp.read(voice_register(c.voice, 8)), 0x7F) << "ENVX of voice " << c.voice;
  }
}

TEST_F(DspTest, KeyOffReleasesByEightPerSample) {
  set_voice(2, 0);
  dsp.write(kKon, 0x04);
  run(20);
  EXPECT_EQ(dsp.read(voice_register(2, 8)), 0x7F);
  EXPECT_NE(dsp.read(voice_register(2, 9)), 0x00);  // OUTX
  dsp.write(kKoff, 0x04);
  run(4);
  const int level_after_poll = dsp.read(voice_register(2, 8));
  EXPECT_LT(level_after_poll, 0x7F);
  // $7F0 / 8 = 254 samples to silence.
  run(254);
  EXPECT_EQ(dsp.read(voice_register(2, 8)), 0x00);
  EXPECT_EQ(dsp.read(voice_register(2, 9)), 0x00);
  const auto out = frame();
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

TEST_F(DspTest, EndWithoutLoopSetsEndxAndSilencesTheVoice) {
  set_voice(3, 1);
  dsp.write(kKon, 0x08);
  run(12);
  EXPECT_EQ(dsp.read(kEndx) & 0x08, 0);
  EXPECT_NE(dsp.read(voice_register(3, 8)), 0);
  // 16 samples per block at pitch $1000: once the ending block is current the voice is cut at
  // once, and ENDX follows when that block has been decoded.
  run(36);
  EXPECT_EQ(dsp.read(kEndx) & 0x08, 0x08);
  EXPECT_EQ(dsp.read(voice_register(3, 8)), 0);
  EXPECT_EQ(dsp.read(voice_register(3, 9)), 0);
  // Any write clears ENDX.
  dsp.write(kEndx, 0xFF);
  EXPECT_EQ(dsp.read(kEndx), 0x00);
}

TEST_F(DspTest, EndWithLoopSetsEndxAndKeepsPlaying) {
  set_voice(4, 0);
  dsp.write(kKon, 0x10);
  run(40);
  EXPECT_EQ(dsp.read(kEndx) & 0x10, 0x10);
  EXPECT_EQ(dsp.read(voice_register(4, 8)), 0x7F);
  // A new key-on clears the voice's ENDX bit.
  dsp.write(kKon, 0x10);
  run(4);
  EXPECT_EQ(dsp.read(kEndx) & 0x10, 0x00);
}

TEST_F(DspTest, MuteSilencesTheOutputButNotTheVoices) {
  set_voice(0, 0);
  dsp.write(kKon, 0x01);
  run(20);
  EXPECT_NE(frame()[0], 0);
  dsp.write(kFlg, 0x60);
  const auto out = frame();
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_NE(dsp.read(voice_register(0, 9)), 0);
}

TEST_F(DspTest, SoftResetSilencesEveryVoice) {
  set_voice(0, 0);
  set_voice(5, 0);
  dsp.write(kKon, 0x21);
  run(20);
  dsp.write(kFlg, 0xA0);
  run(3);  // ENVX shows the level of the sample before
  EXPECT_EQ(dsp.read(voice_register(0, 8)), 0);
  EXPECT_EQ(dsp.read(voice_register(5, 8)), 0);
}

TEST_F(DspTest, VolumesScaleAndInvertTheOutput) {
  set_voice(1, 0, 0x7F);
  dsp.write(kKon, 0x02);
  run(20);
  const auto full = frame();
  ASSERT_GT(full[0], 1000);
  dsp.write(voice_register(1, 1), 0x80);  // right voice volume -128
  dsp.write(kMainVolumeLeft, 0x40);
  run(1);
  const auto changed = frame();
  EXPECT_NEAR(changed[0], full[0] * 64 / 127, 1);
  EXPECT_LT(changed[1], -full[1]);
}

TEST_F(DspTest, EchoWritesStayInsideTheRing) {
  std::memset(&ram[0x3F00], 0xAA, 0x1000);
  set_voice(1, 0);
  dsp.write(kEon, 0x02);
  dsp.write(kEsa, 0x40);
  dsp.write(kEdl, 0x01);  // 2 KiB: 512 stereo samples
  dsp.write(kFlg, 0x00);
  dsp.write(kKon, 0x02);
  run(600);
  for (int address = 0x4000; address < 0x4800; address += 2) {
    ASSERT_FALSE(ram[address] == 0xAA && ram[address + 1] == 0xAA) << "address " << address;
  }
  for (int address = 0x3F00; address < 0x4000; ++address) ASSERT_EQ(ram[address], 0xAA);
  for (int address = 0x4800; address < 0x4F00; ++address) ASSERT_EQ(ram[address], 0xAA);
}

TEST_F(DspTest, EchoWriteDisableLeavesTheRingAlone) {
  std::memset(&ram[0x4000], 0xAA, 0x800);
  set_voice(1, 0);
  dsp.write(kEon, 0x02);
  dsp.write(kEsa, 0x40);
  dsp.write(kEdl, 0x01);
  dsp.write(kKon, 0x02);
  run(600);  // FLG bit 5 is set by the fixture
  for (int address = 0x4000; address < 0x4800; ++address) ASSERT_EQ(ram[address], 0xAA);
}

TEST_F(DspTest, FirTapsWeighTheEchoFromOldestToNewest) {
  const std::int8_t taps[8] = {10, 20, 30, 40, 50, 60, 70, -64};
  for (int i = 0; i < 8; ++i) {
    dsp.write(static_cast<std::uint8_t>(0x0F + i * 0x10), static_cast<std::uint8_t>(taps[i]));
  }
  dsp.write(kMainVolumeLeft, 0);
  dsp.write(kMainVolumeRight, 0);
  dsp.write(kEchoVolumeLeft, 0x7F);
  dsp.write(kEchoVolumeRight, 0x7F);
  dsp.write(kEsa, 0x40);
  dsp.write(kEdl, 0x01);
  // One left echo sample of $4000 in ring slot 5, which the sixth frame reads.
  ram[0x4000 + 5 * 4] = 0x00;
  ram[0x4000 + 5 * 4 + 1] = 0x40;
  std::vector<int> left;
  for (int i = 0; i < 16; ++i) {
    const auto out = frame();
    left.push_back(out[0]);
    EXPECT_EQ(out[1], 0) << "frame " << i;
  }
  // The sample enters the FIR at half scale (8192): tap t gives 8192 * t / 64 = 128 t, then the
  // echo volume 127/128.
  for (int i = 0; i < 16; ++i) {
    const int expected = (i >= 5 && i < 13) ? 127 * taps[7 - (i - 5)] : 0;
    EXPECT_EQ(left[i], expected) << "frame " << i;
  }
}

TEST_F(DspTest, EchoFeedbackRepeatsTheSampleAroundTheRing) {
  dsp.write(0x7F, 0x7F);  // FIR tap 7 = 127/64: the newest sample at about double
  dsp.write(kMainVolumeLeft, 0);
  dsp.write(kEchoVolumeLeft, 0x7F);
  dsp.write(kEchoFeedback, 0x40);  // half fed back
  dsp.write(kEsa, 0x40);
  dsp.write(kEdl, 0x00);  // EDL 0: a ring of a single sample
  dsp.write(kFlg, 0x00);
  ram[0x4000] = 0x00;
  ram[0x4001] = 0x20;
  frame();  // ESA is latched at the end of a sample; this one still read page 0
  std::vector<int> left;
  for (int i = 0; i < 6; ++i) left.push_back(frame()[0]);
  // Read $2000 -> 4096 in the FIR -> 4096*127/64 = 8128; fed back: 8128/2 = 4064 is written;
  // next read 4064 -> 2032 -> 4032, ... each pass about halves (1/2 feedback * ~1 FIR gain).
  EXPECT_EQ(left[0], (8128 * 127) >> 7);
  for (int i = 1; i < 6; ++i) {
    EXPECT_GT(left[i], 0);
    EXPECT_LT(left[i], left[i - 1]);
  }
}

// The noise generator: a 15-bit shift register whose new bit 14 is bit 0 XOR bit 1.
std::vector<int> noise_sequence(int length) {
  std::vector<int> out;
  int noise = 0x4000;
  for (int i = 0; i < length; ++i) {
    out.push_back(noise);
    const int bit = (noise ^ (noise >> 1)) & 1;
    noise = (noise >> 1) | (bit << 14);
  }
  return out;
}

TEST_F(DspTest, NoiseFollowsTheShiftRegister) {
  set_voice(1, 0);
  dsp.write(kNon, 0x02);
  dsp.write(kFlg, 0x3F);  // noise clocked every sample
  dsp.write(kKon, 0x02);
  run(12);
  std::vector<int> outx;
  for (int i = 0; i < 100; ++i) {
    frame();
    outx.push_back(dsp.read(voice_register(1, 9)));
  }
  // OUTX shows the high byte of (noise * 2, as 16 bits) * level $7F0 / 2048.
  const auto sequence = noise_sequence(400);
  auto expected_outx = [&](int noise) {
    const int sample = static_cast<std::int16_t>(noise * 2);
    return (((sample * 0x7F0) >> 11) & ~1) >> 8 & 0xFF;
  };
  bool aligned = false;
  for (int shift = 0; shift < 200 && !aligned; ++shift) {
    aligned = true;
    for (int i = 0; i < 100 && aligned; ++i) {
      aligned = outx[i] == expected_outx(sequence[shift + i]);
    }
  }
  EXPECT_TRUE(aligned) << "OUTX does not follow the noise register at any shift";
}

TEST_F(DspTest, NoiseRateZeroHoldsTheRegister) {
  set_voice(1, 0);
  dsp.write(kNon, 0x02);
  dsp.write(kKon, 0x02);
  run(12);
  const int first = dsp.read(voice_register(1, 9));
  for (int i = 0; i < 50; ++i) {
    frame();
    EXPECT_EQ(dsp.read(voice_register(1, 9)), first);
  }
}

// State streams into a byte vector and back.
struct StateBuffer {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(tavi_spc::Dsp::kMaxStateBytes);
};

void save_field(unsigned char** cursor, void* field, size_t size) {
  std::memcpy(*cursor, field, size);
  *cursor += size;
}

void load_field(unsigned char** cursor, void* field, size_t size) {
  std::memcpy(field, *cursor, size);
  *cursor += size;
}

TEST_F(DspTest, StateCopyRoundTripContinuesIdentically) {
  put_source(2, 0x1200, 0x1200, 0x93);
  ram[0x1201] = 0x1F;
  ram[0x1205] = 0xE2;
  set_voice(0, 2);
  set_voice(1, 0);
  dsp.write(voice_register(1, 5), 0x8A);  // ADSR
  dsp.write(voice_register(1, 6), 0x51);
  dsp.write(0x2D, 0x02);  // PMON: voice 1 by voice 0
  dsp.write(kEon, 0x03);
  dsp.write(kEsa, 0x60);
  dsp.write(kEdl, 0x02);
  dsp.write(kEchoFeedback, 0x30);
  dsp.write(0x7F, 0x40);
  dsp.write(kEchoVolumeLeft, 0x30);
  dsp.write(kFlg, 0x05);
  dsp.write(kKon, 0x03);
  run(700);

  StateBuffer saved;
  unsigned char* cursor = saved.bytes.data();
  dsp.copy_state(&cursor, save_field);
  const auto size = static_cast<std::size_t>(cursor - saved.bytes.data());
  EXPECT_LE(size, tavi_spc::Dsp::kMaxStateBytes);
  const std::vector<std::uint8_t> ram_copy = ram;

  std::vector<std::array<std::int16_t, 2>> expected;
  for (int i = 0; i < 1500; ++i) expected.push_back(frame());

  std::vector<std::uint8_t> other_ram = ram_copy;
  tavi_spc::Dsp other(other_ram.data());
  other.write(kKon, 0xFF);  // state before loading must not matter
  std::array<std::int16_t, 2> scratch{};
  other.run_frame(scratch.data());
  cursor = saved.bytes.data();
  other.copy_state(&cursor, load_field);
  EXPECT_EQ(static_cast<std::size_t>(cursor - saved.bytes.data()), size);
  for (int i = 0; i < 1500; ++i) {
    std::array<std::int16_t, 2> out{};
    other.run_frame(out.data());
    ASSERT_EQ(out, expected[i]) << "frame " << i;
  }
  EXPECT_EQ(other_ram, ram);
}

TEST_F(DspTest, DamagedStateNeverReadsOutOfRange) {
  // Bytes from a seeded generator as a "state": the DSP must keep running within bounds.
  StateBuffer junk;
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20; ++round) {
    for (auto& byte : junk.bytes) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<unsigned char>(seed >> 24);
    }
    unsigned char* cursor = junk.bytes.data();
    dsp.copy_state(&cursor, load_field);
    run(64);
  }
}

}  // namespace

namespace {

TEST(DspWriteLead, StaysWithinTheBoundsTheSoundProcessorTrailsBy) {
  for (int address = 0; address < 0x80; ++address) {
    const int lead = tavi_spc::Dsp::write_lead(static_cast<std::uint8_t>(address));
    EXPECT_GE(lead, tavi_spc::Dsp::kMinWriteLead) << "register " << address;
    EXPECT_LE(lead, tavi_spc::Dsp::kMaxWriteLead) << "register " << address;
  }
}

TEST(DspWriteLead, LaterReadsLeaveLaterWrites) {
  // Voice 7 reads its volume 11 clocks before voice 0 does; KON is polled at clock 30, the main
  // volume read at clock 26.
  EXPECT_EQ(tavi_spc::Dsp::write_lead(0x70) - tavi_spc::Dsp::write_lead(0x00), 11);
  EXPECT_EQ(tavi_spc::Dsp::write_lead(kMainVolumeLeft) - tavi_spc::Dsp::write_lead(kKon), 4);
}

}  // namespace
