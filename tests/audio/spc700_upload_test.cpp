// The stems' upload follower: the boot-ROM handshake as the CPU drives it, the driver start,
// upload restarts and the priming of the boot writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "audio/spc700_audio.h"
#include "spc_fixtures.h"

namespace zorvane::audio {
namespace {

using testing::all_zero;
using testing::ApuPortWrite;
using testing::Bytes;
using testing::UploadScript;

TEST(Spc700UploadTest, SilentWithPortsZeroBeforeTheFirstCompleteUpload) {
  Spc700Audio audio;
  const Bytes program = testing::mark_program(0x66);
  // The block arrives over several periods; the final jump comes last.
  const std::vector<ApuPortWrite> upload = testing::program_upload(program);
  const size_t jump_at = upload.size() - 4;
  for (size_t start = 0; start < jump_at; start += 7) {
    const size_t end = std::min(start + 7, jump_at);
    const std::vector<int16_t> mixed =
        audio.render_logic_tick(std::span(upload).subspan(start, end - start));
    ASSERT_EQ(mixed.size(), Spc700Audio::kPeriodSamples);
    EXPECT_TRUE(all_zero(mixed));
    EXPECT_EQ(audio.output_ports(), 0u);
    EXPECT_FALSE(audio.driver_loaded());
    EXPECT_EQ(audio.state().pc, 0);
  }
  EXPECT_EQ(audio.uploaded_bytes(), program.size());
  audio.render_logic_tick(std::span(upload).subspan(jump_at));
  EXPECT_TRUE(audio.driver_loaded());
  EXPECT_EQ(audio.output_ports(), 0x00006666u);
}

TEST(Spc700UploadTest, UploadedBytesLandInTheShadowRam) {
  Spc700Audio audio;
  Bytes long_block(300);
  for (size_t i = 0; i < long_block.size(); ++i) long_block[i] = static_cast<uint8_t>(i * 7 + 1);
  // The 256th byte's index is $FF on port 0: an ordinary upload write.
  const UploadScript script = UploadScript().block(0x1000, long_block).block(0x2000, {0x5A, 0xA5});
  audio.render_logic_tick(script.writes());
  const std::vector<uint8_t> ram = audio.music_ram();
  ASSERT_EQ(ram.size(), 0x10000u);
  for (size_t i = 0; i < long_block.size(); ++i) {
    ASSERT_EQ(ram[0x1000 + i], long_block[i]) << "at $" << std::hex << 0x1000 + i;
  }
  EXPECT_EQ(ram[0x2000], 0x5A);
  EXPECT_EQ(ram[0x2001], 0xA5);
  EXPECT_EQ(ram[0x0FFF], 0xFF);  // untouched RAM keeps its fill
  EXPECT_EQ(ram[0x2002], 0xFF);
  EXPECT_EQ(audio.uploaded_bytes(), 302u);
  EXPECT_FALSE(audio.driver_loaded());
}

TEST(Spc700UploadTest, DataAtFfffContinuesAtZero) {
  Spc700Audio audio;
  audio.render_logic_tick(UploadScript().block(0xFFFE, {0x11, 0x22, 0x33, 0x44}).writes());
  const std::vector<uint8_t> ram = audio.music_ram();
  EXPECT_EQ(ram[0xFFFE], 0x11);
  EXPECT_EQ(ram[0xFFFF], 0x22);
  EXPECT_EQ(ram[0x0000], 0x33);
  EXPECT_EQ(ram[0x0001], 0x44);
}

// Two programs in RAM; the final jump decides which one runs.
struct JumpCase {
  const char* name;
  std::vector<ApuPortWrite> tail;  // writes after both programs are uploaded
  uint32_t ports;
};

void PrintTo(const JumpCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<ApuPortWrite> two_programs() {
  const Bytes first = testing::mark_program(0x55);
  const Bytes second = testing::mark_program(0x66);
  return UploadScript().block(0x0500, first).block(0x0600, second).writes();
}

class Spc700JumpTest : public ::testing::TestWithParam<JumpCase> {};

TEST_P(Spc700JumpTest, DriverStartsAtTheLastAddress) {
  std::vector<ApuPortWrite> writes = two_programs();
  writes.insert(writes.end(), GetParam().tail.begin(), GetParam().tail.end());
  Spc700Audio audio;
  audio.render_logic_tick(writes);
  EXPECT_TRUE(audio.driver_loaded());
  EXPECT_EQ(audio.output_ports(), GetParam().ports);
  EXPECT_EQ(audio.uploaded_bytes(), 16u);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, Spc700JumpTest,
    ::testing::Values(
        // Address, port 1 = 0, kick: the kick in state 3 jumps.
        JumpCase{"KickAfterZeroPortOne", {{2, 0x00}, {3, 0x06}, {1, 0x00}, {0, 0x09}}, 0x6666},
        JumpCase{"KickAfterZeroPortOneFirstProgram",
                 {{2, 0x00}, {3, 0x05}, {1, 0x00}, {0, 0x09}},
                 0x5555},
        // A port-0 write straight after the address (state 2) jumps as well.
        JumpCase{"PortZeroAfterAddress", {{2, 0x00}, {3, 0x06}, {0, 0x09}}, 0x6666},
        // A new low byte in state 2 goes back to the address state; the high byte is ORed in.
        JumpCase{
            "AddressRewritten", {{2, 0x00}, {3, 0x05}, {2, 0x00}, {3, 0x06}, {0, 0x09}}, 0x6666},
        // Port 3 before any port-2 write in the data state changes nothing.
        JumpCase{
            "StrayPortThree", {{3, 0x07}, {2, 0x00}, {3, 0x05}, {1, 0x00}, {0, 0x09}}, 0x5555}),
    [](const ::testing::TestParamInfo<JumpCase>& info) { return info.param.name; });

TEST(Spc700UploadTest, RestartOutsideAnUploadFollowsANewUpload) {
  const Bytes echo = testing::echo_program();
  Spc700Audio audio = testing::primed_audio(echo);
  ASSERT_TRUE(audio.driver_loaded());
  audio.render_logic_tick(std::vector<ApuPortWrite>{{1, 0x42, 100}});
  EXPECT_EQ(audio.output_ports(), 0x00004200u);

  // $FF on port 0 outside an upload restarts both stems; the driver's RAM becomes the image
  // the new upload writes into.
  audio.render_logic_tick(std::vector<ApuPortWrite>{{0, 0xFF, 100}});
  EXPECT_FALSE(audio.driver_loaded());
  EXPECT_EQ(audio.output_ports(), 0u);
  EXPECT_EQ(audio.uploaded_bytes(), 0u);
  std::vector<uint8_t> ram = audio.music_ram();
  EXPECT_EQ(ram[0x50], 0xAB);  // written by the running driver
  EXPECT_EQ(ram[testing::kProgramAddress], echo[0]);
  EXPECT_TRUE(all_zero(audio.render_logic_tick({})));

  // A further $FF during the upload is an ordinary upload write.
  audio.render_logic_tick(std::vector<ApuPortWrite>{{0, 0xFF, 0}});
  EXPECT_FALSE(audio.driver_loaded());
  const Bytes marker = testing::mark_program(0x77);
  audio.render_logic_tick(testing::program_upload(marker, 0x0700));
  EXPECT_TRUE(audio.driver_loaded());
  EXPECT_EQ(audio.output_ports(), 0x00007777u);
  EXPECT_EQ(audio.uploaded_bytes(), marker.size());
  ram = audio.music_ram();
  EXPECT_EQ(ram[0x50], 0xAB);
}

TEST(Spc700UploadTest, SecondDriverOfOnePeriodStartsWithASilentBuffer) {
  // The tone driver starts and plays, then a restart and a muted driver follow in the same
  // period: the first driver's period is finished and its sound dropped.
  std::vector<ApuPortWrite> writes = testing::tone_upload();
  writes.push_back({0, 0xFF, 20000});
  const Bytes marker = testing::mark_program(0x66);
  const std::vector<ApuPortWrite> again = testing::program_upload(marker, 0x0600);
  writes.insert(writes.end(), again.begin(), again.end());
  Spc700Audio audio;
  EXPECT_TRUE(all_zero(audio.render_logic_tick(writes)));
  EXPECT_TRUE(audio.driver_loaded());
  EXPECT_EQ(audio.output_ports(), 0x00006666u);
  // Without the restart the same tone sounds.
  Spc700Audio tone;
  EXPECT_FALSE(all_zero(tone.render_logic_tick(testing::tone_upload())));
}

TEST(Spc700UploadTest, PrimingWithNoWritesKeepsWaiting) {
  Spc700Audio audio;
  audio.prime_upload_sequence({});
  EXPECT_FALSE(audio.driver_loaded());
  EXPECT_TRUE(audio.music_stem_buffer().empty());
  EXPECT_TRUE(audio.effect_stem_buffer().empty());
  EXPECT_EQ(audio.output_ports(), 0u);
  const std::vector<uint8_t> ram = audio.music_ram();
  EXPECT_EQ(std::count(ram.begin(), ram.end(), 0xFF), 0x10000);
}

TEST(Spc700UploadTest, PrimingRunsTheDriverAndDiscardsItsSound) {
  const std::vector<ApuPortWrite> upload = testing::tone_upload();
  Spc700Audio audio;
  audio.prime_upload_sequence(upload);
  EXPECT_TRUE(audio.driver_loaded());
  EXPECT_TRUE(audio.music_stem_buffer().empty());
  EXPECT_TRUE(audio.effect_stem_buffer().empty());
  // The driver ran one period: the voice is keyed on.
  EXPECT_EQ(audio.state().dsp_flg, 0x20);
  EXPECT_EQ(audio.state().dsp_kon, 0x01);
  EXPECT_FALSE(all_zero(audio.render_logic_tick({})));
}

TEST(Spc700UploadTest, PrimingFinishesAPeriodAtEveryRestart) {
  // Boot uploads a driver, restarts and uploads another: each driver run is one period, the
  // same on both stems.
  const Bytes first = testing::mark_program(0x55);
  const Bytes second = testing::mark_program(0x66);
  std::vector<ApuPortWrite> writes = testing::program_upload(first);
  writes.push_back({0, 0xFF, 0});
  const std::vector<ApuPortWrite> again = testing::program_upload(second, 0x0600);
  writes.insert(writes.end(), again.begin(), again.end());
  Spc700Audio audio;
  audio.prime_upload_sequence(writes);
  EXPECT_TRUE(audio.driver_loaded());
  EXPECT_EQ(audio.output_ports(), 0x00006666u);
}

}  // namespace
}  // namespace zorvane::audio
