// The sound processor behind the spc_* calls: ports, CONTROL, timers, DSP access, SPC images,
// state streaming, output buffers and frame timing, each driven by a few bytes of SPC700 code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/spc/spc.h"

namespace {

using Emulator = std::unique_ptr<SpcEmulator, decltype(&spc_delete)>;

constexpr std::uint16_t kEmulatorProgram = 0x0400;

// An SPC image under construction: code at $0400, SP $EF, DSP muted as after a reset.
class SpcImage {
 public:
  SpcImage() : bytes_(spc_file_size) {
    spc_init_header(bytes_.data());
    bytes_[0x25] = kEmulatorProgram & 0xFF;
    bytes_[0x26] = kEmulatorProgram >> 8;
    bytes_[0x2B] = 0xEF;
    dsp(0x6C) = 0xE0;
  }
  std::uint8_t& ram(std::uint16_t address) { return bytes_[0x100 + address]; }
  std::uint8_t& dsp(int address) { return bytes_[0x10100 + address]; }
  void code(std::initializer_list<std::uint8_t> bytes, std::uint16_t at = kEmulatorProgram) {
    for (std::uint8_t byte : bytes) ram(at++) = byte;
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

  // Eight voices looping a square-wave BRR sample at different pitches, with echo.
  void add_song() {
    dsp(0x5D) = 0x02;  // DIR: directory at $0200, entry 0 = $0300, loop $0300
    ram(0x200) = 0x00;
    ram(0x201) = 0x03;
    ram(0x202) = 0x00;
    ram(0x203) = 0x03;
    for (int block = 0; block < 2; ++block) {
      const int base = 0x300 + 9 * block;
      ram(static_cast<std::uint16_t>(base)) = block == 0 ? 0xB0 : 0xB3;  // range 11, loop + end
      for (int i = 1; i < 9; ++i) ram(static_cast<std::uint16_t>(base + i)) = i <= 4 ? 0x77 : 0x99;
    }
    for (int voice = 0; voice < 8; ++voice) {
      const int base = voice * 0x10;
      dsp(base + 0x0) = 0x20;                                     // VOL (L)
      dsp(base + 0x1) = 0x18;                                     // VOL (R)
      dsp(base + 0x3) = static_cast<std::uint8_t>(0x08 + voice);  // pitch high
      dsp(base + 0x5) = 0x8F;                                     // ADSR on, fast attack
      dsp(base + 0x6) = 0xE0;                                     // sustain level 7
    }
    dsp(0x0C) = dsp(0x1C) = 0x60;  // main volume
    dsp(0x2C) = dsp(0x3C) = 0x30;  // echo volume
    dsp(0x0D) = 0x40;              // echo feedback
    dsp(0x4D) = 0xFF;              // echo on for all voices
    dsp(0x6D) = 0x60;              // echo buffer at $6000
    dsp(0x7D) = 0x02;              // 4 KiB of echo delay
    dsp(0x0F) = 0x7F;              // FIR tap 0
    dsp(0x6C) = 0x00;              // FLG: running, echo writes on
    // KON all voices, then a driver-like loop: wait for timer 0, bump voice 0's pitch.
    code({0x8F, 0x20, 0xFA,  // MOV $FA,#$20
          0x8F, 0x01, 0xF1,  // MOV $F1,#$01
          0x8F, 0x4C, 0xF2,  // MOV $F2,#$4C
          0x8F, 0xFF, 0xF3,  // MOV $F3,#$FF
          0xEB, 0xFD,        // wait: MOV Y,$FD
          0xF0, 0xFC,        //       BEQ wait
          0x8F, 0x02, 0xF2,  //       MOV $F2,#$02
          0xE4, 0xF3,        //       MOV A,$F3
          0x88, 0x10,        //       ADC A,#$10
          0xC4, 0xF3,        //       MOV $F3,A
          0x2F, 0xF1});      //       BRA wait
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

Emulator load(SpcImage& image) {
  Emulator emulator(spc_new(), &spc_delete);
  EXPECT_NE(emulator, nullptr);
  EXPECT_EQ(spc_load_spc(emulator.get(), image.bytes().data(), spc_file_size), nullptr);
  return emulator;
}

std::vector<std::uint8_t> save_image(SpcEmulator* emulator) {
  std::vector<std::uint8_t> image(spc_file_size);
  spc_save_spc(emulator, image.data());
  return image;
}

// --- Ports -----------------------------------------------------------------------------------

struct PortCase {
  std::int32_t write_time;
  int value;
  std::int32_t read_time;
  int expected;  // port 1 as the CPU side reads it
};

TEST(SpcPorts, TheProgramSeesInputPortsAndAnswersOnOutputPorts) {
  // loop: MOV A,$F4 / INC A / MOV $F5,A / BRA loop (13 clocks a turn)
  const PortCase cases[] = {
      {0, 0x41, 100, 0x42},
      {1000, 0xFF, 1100, 0x00},
      {5000, 0x10, 5000, 0x01},  // read at the write's own time: the program has not seen it yet
      {5000, 0x10, 5013, 0x11},
  };
  for (const PortCase& test : cases) {
    SpcImage image;
    image.code({0xE4, 0xF4, 0xBC, 0xC4, 0xF5, 0x2F, 0xF9});
    Emulator emulator = load(image);
    spc_write_port(emulator.get(), test.write_time, 0, test.value);
    EXPECT_EQ(spc_read_port(emulator.get(), test.read_time, 1), test.expected)
        << "value " << test.value << " read at " << test.read_time;
    EXPECT_EQ(spc_read_port(emulator.get(), test.read_time, 0), 0) << "port 0 never written";
    std::uint8_t ports[4];
    spc_get_input_ports(emulator.get(), ports);
    EXPECT_EQ(ports[0], test.value);
  }
}

TEST(SpcPorts, InputPortsComeFromTheImageAndCanBeReplaced) {
  SpcImage image;
  for (int port = 0; port < 4; ++port)
    image.ram(static_cast<std::uint16_t>(0xF4 + port)) = 0x10 + port;
  Emulator emulator = load(image);
  std::uint8_t ports[4];
  spc_get_input_ports(emulator.get(), ports);
  EXPECT_EQ(std::vector<int>(ports, ports + 4), (std::vector<int>{0x10, 0x11, 0x12, 0x13}));
  const std::uint8_t replaced[4] = {1, 2, 3, 4};
  spc_set_input_ports(emulator.get(), replaced);
  spc_get_input_ports(emulator.get(), ports);
  EXPECT_EQ(std::vector<int>(ports, ports + 4), (std::vector<int>{1, 2, 3, 4}));
}

// --- CONTROL ($F1) -----------------------------------------------------------------------------

struct ControlCase {
  std::uint8_t control;
  std::vector<int> ports_after;
};

TEST(SpcControl, PortClearBitsClearTheirPairOfInputPorts) {
  const ControlCase cases[] = {
      {0x00, {0xA0, 0xA1, 0xA2, 0xA3}},
      {0x10, {0x00, 0x00, 0xA2, 0xA3}},
      {0x20, {0xA0, 0xA1, 0x00, 0x00}},
      {0x30, {0x00, 0x00, 0x00, 0x00}},
  };
  for (const ControlCase& test : cases) {
    SpcImage image;
    // MOV $F1,#control, then copy each input port to its output port, then STOP.
    image.code({0x8F, test.control, 0xF1, 0xFA, 0xF4, 0xF4, 0xFA, 0xF5, 0xF5, 0xFA, 0xF6, 0xF6,
                0xFA, 0xF7, 0xF7, 0xFF});
    Emulator emulator = load(image);
    const std::uint8_t ports[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    spc_set_input_ports(emulator.get(), ports);
    std::vector<int> seen;
    for (int port = 0; port < 4; ++port) seen.push_back(spc_read_port(emulator.get(), 200, port));
    EXPECT_EQ(seen, test.ports_after) << "CONTROL " << int{test.control};
  }
}

// There is no boot ROM: $FFC0-$FFFF read RAM whatever CONTROL bit 7 says; the write-only
// registers read 0; $F8/$F9 hold what was written.
TEST(SpcControl, RegisterPageAndTopOfMemoryReads) {
  SpcImage image;
  image.ram(0xFFC0) = 0x5A;
  image.ram(0xFFFF) = 0xA5;
  image.code({0x8F, 0x80, 0xF1,  // MOV $F1,#$80 (IPL bit)
              0xE5, 0xC0, 0xFF,  // MOV A,!$FFC0
              0xC4, 0xF4,        // MOV $F4,A
              0xE5, 0xFF, 0xFF,  // MOV A,!$FFFF
              0xC4, 0xF5,        // MOV $F5,A
              0x8F, 0x77, 0xF8,  // MOV $F8,#$77
              0xFA, 0xF8, 0xF6,  // MOV $F6,$F8
              0xFA, 0xF1, 0xF7,  // MOV $F7,$F1 (write-only: 0)
              0xFF});
  Emulator emulator = load(image);
  EXPECT_EQ(spc_read_port(emulator.get(), 500, 0), 0x5A);
  EXPECT_EQ(spc_read_port(emulator.get(), 500, 1), 0xA5);
  EXPECT_EQ(spc_read_port(emulator.get(), 500, 2), 0x77);
  EXPECT_EQ(spc_read_port(emulator.get(), 500, 3), 0x00);
}

// --- Timers ------------------------------------------------------------------------------------

struct TimerCase {
  int timer;
  std::uint8_t target;
  std::int32_t run_to;
  int expected;  // 4-bit output counter
};

TEST(SpcTimers, CountersFollowTheirRateAndTarget) {
  // Timers 0 and 1 tick every 128 clocks, timer 2 every 16; the program enables the timer at
  // clock 5 and the first tick of every timer falls on its first period boundary.
  const TimerCase cases[] = {
      {0, 1, 1000, 7},        // ticks at 128..896
      {1, 2, 1000, 3},        // 7 ticks / 2
      {2, 1, 1000, 62 & 15},  // ticks at 16..992, wrapped to 4 bits
      {2, 3, 1000, 20 & 15},
      {0, 0, 128 * 256 + 10, 1},  // target 0 counts 256 ticks
      {2, 0, 16 * 256 * 3 + 10, 3},
  };
  for (const TimerCase& test : cases) {
    SpcImage image;
    image.code({0x8F, test.target, static_cast<std::uint8_t>(0xFA + test.timer),  // target
                0x8F, static_cast<std::uint8_t>(1 << test.timer), 0xF1,           // enable
                0x2F, 0xFE});                                                     // BRA $
    Emulator emulator = load(image);
    spc_end_frame(emulator.get(), test.run_to);
    const std::vector<std::uint8_t> saved = save_image(emulator.get());
    EXPECT_EQ(saved[0x100 + 0xFD + test.timer], test.expected)
        << "timer " << test.timer << " target " << int{test.target};
  }
}

TEST(SpcTimers, ReadingACounterClearsItAndReEnablingRestartsIt) {
  SpcImage image;
  image.code({0x8F, 0x01, 0xFA,  // MOV $FA,#1
              0x8F, 0x01, 0xF1,  // MOV $F1,#1
              0xCD, 0x64,        // MOV X,#100
              0x1D, 0xD0, 0xFD,  // delay: DEC X / BNE delay (600 clocks)
              0xFA, 0xFD, 0xF4,  // MOV $F4,$FD
              0xFA, 0xFD, 0xF5,  // MOV $F5,$FD (just cleared)
              0xCD, 0x64,        // MOV X,#100
              0x1D, 0xD0, 0xFD,  // delay again
              0x8F, 0x00, 0xF1,  // disable
              0x8F, 0x01, 0xF1,  // re-enable: counters restart
              0xFA, 0xFD, 0xF6,  // MOV $F6,$FD
              0xFF});
  Emulator emulator = load(image);
  EXPECT_EQ(spc_read_port(emulator.get(), 2000, 0), 4);  // ticks at 128..512 before clock ~616
  EXPECT_EQ(spc_read_port(emulator.get(), 2000, 1), 0);
  EXPECT_EQ(spc_read_port(emulator.get(), 2000, 2), 0);
}

// The stage-2 counter is 8 bits: a target lowered below its count is met only after it wraps.
// Timer 2 ticks every 16 clocks; 8 ticks have passed when the target drops from 16 to 2.
TEST(SpcTimers, ATargetBelowTheCountWaitsForTheWrap) {
  SpcImage image;
  image.code({0x8F, 0x10, 0xFC,  // MOV $FC,#16
              0x8F, 0x04, 0xF1,  // MOV $F1,#4: timer 2 on at clock 5
              0xCD, 0x14,        // MOV X,#20
              0x1D, 0xD0, 0xFD,  // delay: ends at clock 130
              0x8F, 0x02, 0xFC,  // MOV $FC,#2
              0x2F, 0xFE});      // BRA $
  Emulator emulator = load(image);
  spc_end_frame(emulator.get(), 4100);  // the 250th tick after the change falls at 4128
  EXPECT_EQ(save_image(emulator.get())[0x100 + 0xFF], 0);
  spc_end_frame(emulator.get(), 100);  // ticks at 4128..4192 across the frame boundary
  EXPECT_EQ(save_image(emulator.get())[0x100 + 0xFF], 3);
}

// Stores read their target first, so a store to a counter clears it like a load.
TEST(SpcTimers, AStoreToACounterClearsIt) {
  SpcImage image;
  image.code({0x8F, 0x01, 0xFA,  // MOV $FA,#1
              0x8F, 0x01, 0xF1,  // MOV $F1,#1
              0xCD, 0x64,        // MOV X,#100
              0x1D, 0xD0, 0xFD,  // delay: ends at clock 610, after 4 ticks
              0xC4, 0xFD,        // MOV $FD,A
              0xFA, 0xFD, 0xF4,  // MOV $F4,$FD at clock 614, before the next tick
              0xFF});
  Emulator emulator = load(image);
  EXPECT_EQ(spc_read_port(emulator.get(), 1000, 0), 0);
}

// --- DSP register access ($F2/$F3) --------------------------------------------------------------

TEST(SpcDspAccess, WritesReachTheDspAndTheUpperHalfIsAReadOnlyMirror) {
  SpcImage image;
  image.code({0x8F, 0x0C, 0xF2,  // MOV $F2,#$0C (MVOLL)
              0x8F, 0x55, 0xF3,  // MOV $F3,#$55
              0x8F, 0x8C, 0xF2,  // MOV $F2,#$8C (mirror of $0C)
              0x8F, 0x66, 0xF3,  // MOV $F3,#$66: ignored
              0xFA, 0xF3, 0xF4,  // MOV $F4,$F3: reads $0C
              0xFA, 0xF2, 0xF5,  // MOV $F5,$F2: the address itself
              0xFF});
  Emulator emulator = load(image);
  EXPECT_EQ(spc_read_port(emulator.get(), 200, 0), 0x55);
  EXPECT_EQ(spc_read_port(emulator.get(), 200, 1), 0x8C);
  EXPECT_EQ(save_image(emulator.get())[0x10100 + 0x0C], 0x55);
}

// --- SPC images ---------------------------------------------------------------------------------

TEST(SpcImageTest, HeaderCarriesTheFormatMarkers) {
  std::vector<std::uint8_t> image(spc_file_size, 0);
  spc_init_header(image.data());
  EXPECT_EQ(image[0x21], 26);
  EXPECT_EQ(image[0x22], 26);
  EXPECT_EQ(image[0x24], 30);
}

TEST(SpcImageTest, LoadThenSaveKeepsRegistersRamAndDspRegisters) {
  std::mt19937 random(7);
  SpcImage image;
  for (int address = 0; address < 0x10000; ++address) {
    if ((address & 0xFFF0) != 0x00F0)
      image.ram(static_cast<std::uint16_t>(address)) = random() & 0xFF;
  }
  image.ram(0xF1) = 0x03;  // timers 0 and 1 on
  image.ram(0xF2) = 0x2C;
  image.ram(0xFA) = 0x10;
  image.ram(0xFE) = 0x05;
  const std::uint8_t registers[] = {0x34, 0x12, 0xAA, 0xBB, 0xCC, 0x2B, 0x7F};  // pc a x y psw sp
  std::copy(std::begin(registers), std::end(registers), image.bytes().begin() + 0x25);
  for (int address = 0; address < 0x80; ++address) image.dsp(address) = random() & 0x7F;
  image.dsp(0x4C) = 0;  // no key-on pending
  image.dsp(0x6C) = 0xE0;
  Emulator emulator = load(image);
  const std::vector<std::uint8_t> first = save_image(emulator.get());
  EXPECT_TRUE(std::equal(first.begin() + 0x25, first.begin() + 0x2C, image.bytes().begin() + 0x25));
  for (int address = 0; address < 0x10000; ++address) {
    if ((address & 0xFFF0) == 0x00F0) continue;
    ASSERT_EQ(first[0x100 + address], image.ram(static_cast<std::uint16_t>(address)))
        << "RAM $" << std::hex << address;
  }
  for (int offset : {0xF1, 0xF2, 0xFA, 0xFE}) EXPECT_EQ(first[0x100 + offset], image.ram(offset));
  EXPECT_TRUE(
      std::equal(first.begin() + 0x101C0, first.end(), image.bytes().begin() + 0x100 + 0xFFC0));
  EXPECT_EQ(first[0x10100 + 0x0C], image.dsp(0x0C));

  Emulator again(spc_new(), &spc_delete);
  ASSERT_EQ(spc_load_spc(again.get(), first.data(), spc_file_size), nullptr);
  EXPECT_EQ(save_image(again.get()), first);
}

TEST(SpcImageTest, RejectsWhatIsNotAnImage) {
  SpcImage image;
  Emulator emulator(spc_new(), &spc_delete);
  EXPECT_STREQ(spc_load_spc(emulator.get(), image.bytes().data(), spc_file_size - 1),
               "Not an SPC file");
  image.bytes()[0x21] = 0;
  EXPECT_STREQ(spc_load_spc(emulator.get(), image.bytes().data(), spc_file_size),
               "Not an SPC file");
}

// --- Output and frame timing ---------------------------------------------------------------------

TEST(SpcOutput, OnePeriodOf51200ClocksGives1600StereoFrames) {
  SpcImage image;
  image.add_song();
  Emulator emulator = load(image);
  std::vector<spc_sample_t> buffer(3200);
  bool heard = false;
  for (int period = 0; period < 4; ++period) {
    spc_set_output(emulator.get(), buffer.data(), 3200);
    spc_end_frame(emulator.get(), 51200);
    EXPECT_EQ(spc_sample_count(emulator.get()), 3200) << "period " << period;
    EXPECT_EQ(spc_output_clocks(emulator.get()), 51200);
    heard =
        heard || std::any_of(buffer.begin(), buffer.end(), [](spc_sample_t s) { return s != 0; });
  }
  EXPECT_TRUE(heard) << "the test song should be audible";
}

// SLEEP halts the CPU for good; time and sound go on.
TEST(SpcOutput, AHaltedProcessorStillPlays) {
  SpcImage image;
  image.add_song();
  image.code({0x8F, 0x4C, 0xF2, 0x8F, 0xFF, 0xF3, 0xEF});  // KON all voices, SLEEP
  Emulator emulator = load(image);
  std::vector<spc_sample_t> buffer(3200);
  for (int period = 0; period < 2; ++period) {
    spc_set_output(emulator.get(), buffer.data(), 3200);
    spc_end_frame(emulator.get(), 51200);
    EXPECT_EQ(spc_sample_count(emulator.get()), 3200);
  }
  EXPECT_TRUE(std::any_of(buffer.begin(), buffer.end(), [](spc_sample_t s) { return s != 0; }));
  const std::vector<std::uint8_t> saved = save_image(emulator.get());
  EXPECT_EQ(saved[0x25] | (saved[0x26] << 8), kEmulatorProgram + 7);
}

struct FrameSplitCase {
  std::vector<std::int32_t> frames;
  int expected_samples;
};

TEST(SpcOutput, SamplesFallEvery32ClocksAcrossFrameBoundaries) {
  const FrameSplitCase cases[] = {
      {{32}, 2},           {{31}, 0}, {{31, 1}, 2}, {{16, 16, 16, 16}, 4},
      {{1000, 1000}, 124},  // 2000 / 32 = 62 frames
  };
  for (const FrameSplitCase& test : cases) {
    SpcImage image;
    image.add_song();
    Emulator emulator = load(image);
    std::vector<spc_sample_t> buffer(256);
    spc_set_output(emulator.get(), buffer.data(), 256);
    for (std::int32_t frame : test.frames) spc_end_frame(emulator.get(), frame);
    EXPECT_EQ(spc_sample_count(emulator.get()), test.expected_samples);
  }
}

TEST(SpcOutput, OverflowIsHeldOverForTheNextBufferUpToSixteenSamples) {
  SpcImage image;
  image.add_song();
  Emulator reference = load(image);
  Emulator emulator = load(image);
  std::vector<spc_sample_t> whole(3200);
  spc_set_output(reference.get(), whole.data(), 3200);
  spc_end_frame(reference.get(), 51200);

  std::vector<spc_sample_t> first(3000);
  spc_set_output(emulator.get(), first.data(), 3000);
  spc_end_frame(emulator.get(), 51200);
  EXPECT_EQ(spc_sample_count(emulator.get()), 3000);
  spc_sample_t extra[16];
  ASSERT_EQ(spc_extra_samples(emulator.get(), extra), spc_extra_max);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
  EXPECT_TRUE(std::equal(extra, extra + 16, whole.begin() + 3000));

  std::vector<spc_sample_t> second(100);
  spc_set_output(emulator.get(), second.data(), 100);
  EXPECT_EQ(spc_sample_count(emulator.get()), 16);
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 16, whole.begin() + 3000));
  EXPECT_EQ(spc_extra_samples(emulator.get(), extra), 0);

  // A null buffer discards what is produced.
  spc_set_output(emulator.get(), nullptr, 0);
  spc_end_frame(emulator.get(), 51200);
  EXPECT_EQ(spc_sample_count(emulator.get()), 0);
  EXPECT_EQ(spc_extra_samples(emulator.get(), extra), 0);
}

// --- State streaming ----------------------------------------------------------------------------

void save_bytes(unsigned char** cursor, void* field, size_t size) {
  std::memcpy(*cursor, field, size);
  *cursor += size;
}

void load_bytes(unsigned char** cursor, void* field, size_t size) {
  std::memcpy(field, *cursor, size);
  *cursor += size;
}

struct HostState {
  std::vector<unsigned char> core = std::vector<unsigned char>(spc_state_size);
  std::size_t core_size = 0;
  std::uint8_t ports[4] = {};
  std::int32_t clocks = 0;
  spc_sample_t extra[16] = {};
  int extra_count = 0;
};

HostState save_state(SpcEmulator* emulator) {
  HostState state;
  unsigned char* cursor = state.core.data();
  spc_copy_state(emulator, &cursor, save_bytes);
  state.core_size = static_cast<std::size_t>(cursor - state.core.data());
  spc_get_input_ports(emulator, state.ports);
  state.clocks = spc_output_clocks(emulator);
  state.extra_count = spc_extra_samples(emulator, state.extra);
  return state;
}

void load_state(SpcEmulator* emulator, HostState& state) {
  unsigned char* cursor = state.core.data();
  spc_copy_state(emulator, &cursor, load_bytes);
  EXPECT_EQ(static_cast<std::size_t>(cursor - state.core.data()), state.core_size);
  spc_set_input_ports(emulator, state.ports);
  spc_set_output_clocks(emulator, state.clocks);
  spc_set_extra_samples(emulator, state.extra, state.extra_count);
}

TEST(SpcState, SaveLoadSaveIsIdenticalAndBothRunOnAlike) {
  SpcImage image;
  image.add_song();
  Emulator original = load(image);
  std::vector<spc_sample_t> buffer(3000);
  for (int period = 0; period < 3; ++period) {
    spc_set_output(original.get(), buffer.data(), 3000);  // short: leaves held-over samples
    spc_write_port(original.get(), 777, 2, 0x40 + period);
    spc_end_frame(original.get(), 51200);
  }
  HostState first = save_state(original.get());
  EXPECT_LE(first.core_size, static_cast<std::size_t>(spc_state_size));
  EXPECT_GT(first.extra_count, 0);

  Emulator copy(spc_new(), &spc_delete);
  load_state(copy.get(), first);
  HostState second = save_state(copy.get());
  ASSERT_EQ(second.core_size, first.core_size);
  EXPECT_EQ(second.core, first.core);
  EXPECT_EQ(second.clocks, first.clocks);
  EXPECT_EQ(second.extra_count, first.extra_count);

  std::vector<spc_sample_t> left(3200);
  std::vector<spc_sample_t> right(3200);
  for (int period = 0; period < 3; ++period) {
    spc_set_output(original.get(), left.data(), 3200);
    spc_set_output(copy.get(), right.data(), 3200);
    spc_end_frame(original.get(), 51200);
    spc_end_frame(copy.get(), 51200);
    ASSERT_EQ(left, right) << "period " << period;
    EXPECT_EQ(spc_read_port(original.get(), 0, 1), spc_read_port(copy.get(), 0, 1));
  }
  EXPECT_EQ(save_image(original.get()), save_image(copy.get()));
}

// An emulator left mid-frame (a stem waiting for a new upload stops ending its frames) holds a
// clock beyond the range a loaded state is clamped to; saving it must change nothing.
TEST(SpcState, SavingAnEmulatorLeftMidFrameLeavesItUnchanged) {
  SpcImage image;
  image.add_song();
  Emulator saved = load(image);
  Emulator untouched = load(image);
  for (SpcEmulator* emulator : {saved.get(), untouched.get()}) {
    spc_set_output(emulator, nullptr, 0);
    spc_write_port(emulator, 30000, 1, 0x20);
  }

  HostState first = save_state(saved.get());
  HostState second = save_state(saved.get());
  ASSERT_EQ(second.core_size, first.core_size);
  EXPECT_EQ(second.core, first.core);

  std::vector<spc_sample_t> left(3200);
  std::vector<spc_sample_t> right(3200);
  spc_set_output(saved.get(), left.data(), 3200);
  spc_set_output(untouched.get(), right.data(), 3200);
  spc_end_frame(saved.get(), 51200);
  spc_end_frame(untouched.get(), 51200);
  EXPECT_EQ(left, right);
  EXPECT_EQ(save_image(saved.get()), save_image(untouched.get()));
}

}  // namespace
