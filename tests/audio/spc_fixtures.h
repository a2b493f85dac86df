#pragma once

// Small SPC700 programs and the CPU side of the boot-ROM upload handshake, as the game's
// 65C816 code drives it through $2140-$2143.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "audio/spc700_audio.h"
#include "simulation/console/apu_port_write.h"

namespace zorvane::audio::testing {

using simulation::ApuPortWrite;
using Bytes = std::vector<uint8_t>;

// Appends the port writes of an upload: each block's address on ports 2 (low) and 3 (high),
// port 1 non-zero and a kick on port 0, then every byte on port 1 with its index on port 0;
// the final jump gives the entry address with port 1 = 0.
class UploadScript {
 public:
  UploadScript& block(uint16_t address, std::span<const uint8_t> bytes) {
    header(address, 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
      put(1, bytes[i]);
      counter_ = static_cast<uint8_t>(i);
      put(0, counter_);
    }
    return *this;
  }
  UploadScript& block(uint16_t address, std::initializer_list<uint8_t> bytes) {
    const Bytes copy(bytes);
    return block(address, std::span<const uint8_t>(copy));
  }
  UploadScript& jump(uint16_t entry) {
    header(entry, 0);
    return *this;
  }
  UploadScript& write(uint8_t port, uint8_t value, uint32_t clock = 0) {
    writes_.push_back({port, value, clock});
    return *this;
  }
  const std::vector<ApuPortWrite>& writes() const { return writes_; }

 private:
  void header(uint16_t address, uint8_t transfer) {
    put(2, static_cast<uint8_t>(address));
    put(3, static_cast<uint8_t>(address >> 8));
    put(1, transfer);
    // The first kick is $CC; later ones step the counter by 2 (3 when that would give 0).
    uint8_t kick = 0xCC;
    if (started_) {
      kick = static_cast<uint8_t>(counter_ + 2);
      if (kick == 0) kick = 1;
    }
    started_ = true;
    put(0, kick);
    counter_ = kick;
  }
  void put(uint8_t port, uint8_t value) { writes_.push_back({port, value, 0}); }

  std::vector<ApuPortWrite> writes_;
  uint8_t counter_ = 0;
  bool started_ = false;
};

inline constexpr uint16_t kProgramAddress = 0x0400;

// MOV $F2,#register; MOV $F3,#value
inline void dsp_write(Bytes& code, uint8_t reg, uint8_t value) {
  code.insert(code.end(), {0x8F, reg, 0xF2, 0x8F, value, 0xF3});
}

// loop: MOV A,$F4+i; MOV $F4+i,A for every port; BRA loop. The CPU reads back what it wrote.
inline void echo_ports_loop(Bytes& code) {
  code.insert(code.end(), {0xE4, 0xF4, 0xC4, 0xF4, 0xE4, 0xF5, 0xC4, 0xF5, 0xE4, 0xF6, 0xC4, 0xF6,
                           0xE4, 0xF7, 0xC4, 0xF7, 0x2F, 0xEE});
}

// Marks RAM $50 with $AB, then echoes the ports.
inline Bytes echo_program() {
  Bytes code = {0x8F, 0xAB, 0x50};  // MOV $50,#$AB
  echo_ports_loop(code);
  return code;
}

// Writes `value` to output ports 0 and 1 and stops.
inline Bytes mark_program(uint8_t value) {
  return {0x8F, value, 0xF4, 0x8F, value, 0xF5, 0x2F, 0xFE};
}

// Counts loop turns (15 clocks each) in $10/$11 until input port 0 is non-zero, then shows
// the count on output ports 1 (low) and 2 (high) and stops.
inline Bytes counter_program() {
  return {0x8F, 0x00, 0x10,  //       MOV $10,#0
          0x8F, 0x00, 0x11,  //       MOV $11,#0
          0xE4, 0xF4,        // wait: MOV A,$F4
          0xD0, 0x04,        //       BNE seen
          0x3A, 0x10,        //       INCW $10
          0x2F, 0xF8,        //       BRA wait
          0xE4, 0x10,        // seen: MOV A,$10
          0xC4, 0xF5,        //       MOV $F5,A
          0xE4, 0x11,        //       MOV A,$11
          0xC4, 0xF6,        //       MOV $F6,A
          0x2F, 0xFE};       //       BRA $
}

// Voice 0 loops a square-wave BRR sample (directory at $0200, sample at $0300) at full volume,
// then the ports are echoed.
inline constexpr uint16_t kDirectoryAddress = 0x0200;
inline constexpr uint16_t kSampleAddress = 0x0300;

inline Bytes tone_directory() {
  return {0x00, 0x03, 0x00, 0x03};  // entry 0: start $0300, loop $0300
}

inline Bytes tone_sample() {
  // One block: range 11, filter 0, loop and end flags; eight nibbles up, eight down.
  return {0xB3, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99};
}

inline Bytes tone_program() {
  Bytes code;
  dsp_write(code, 0x5D, 0x02);  // DIR: $0200
  dsp_write(code, 0x00, 0x7F);  // voice 0 volume left
  dsp_write(code, 0x01, 0x7F);  // voice 0 volume right
  dsp_write(code, 0x02, 0x00);  // pitch low
  dsp_write(code, 0x03, 0x10);  // pitch high: 1.0
  dsp_write(code, 0x04, 0x00);  // source 0
  dsp_write(code, 0x05, 0x8F);  // ADSR on, fastest attack
  dsp_write(code, 0x06, 0xE0);  // sustain level 7, no sustain decay
  dsp_write(code, 0x0C, 0x7F);  // main volume left
  dsp_write(code, 0x1C, 0x7F);  // main volume right
  dsp_write(code, 0x6C, 0x20);  // FLG: running, unmuted, echo writes off
  dsp_write(code, 0x4C, 0x01);  // KON voice 0
  echo_ports_loop(code);
  return code;
}

inline std::vector<ApuPortWrite> program_upload(std::span<const uint8_t> program,
                                                uint16_t entry = kProgramAddress) {
  return UploadScript().block(entry, program).jump(entry).writes();
}

inline std::vector<ApuPortWrite> tone_upload() {
  const Bytes directory = tone_directory();
  const Bytes sample = tone_sample();
  const Bytes program = tone_program();
  return UploadScript()
      .block(kDirectoryAddress, directory)
      .block(kSampleAddress, sample)
      .block(kProgramAddress, program)
      .jump(kProgramAddress)
      .writes();
}

// A stem pair that has taken an upload during boot and runs `program`.
inline Spc700Audio primed_audio(std::span<const uint8_t> program) {
  Spc700Audio audio;
  audio.prime_upload_sequence(program_upload(program));
  return audio;
}

inline bool all_zero(std::span<const int16_t> samples) {
  for (const int16_t sample : samples) {
    if (sample != 0) return false;
  }
  return true;
}

}  // namespace zorvane::audio::testing
