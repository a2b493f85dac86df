/*
 * Checks that the bridge's save state is complete and exact, and that a refused load changes
 * nothing. A small routine on a synthetic cartridge fills the RAMs, the picture unit, the port
 * queues and a suspended task. Its saved payload is then loaded into a second bridge, either
 * untouched, edited at chosen offsets or with random bits flipped. Layout locates the fields
 * behind the variable-length lists, payload_of takes a section apart, and section_of seals an
 * edited payload again so that the loader gets as far as its field checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "assets/crc32.h"
#include "state/container.h"
#include "tests/simulation/console/bridge_rig.h"
#include "tests/simulation/failure.h"

namespace zorvane::simulation::bridge_test {
namespace {

using simulation::test::failure_of;
using simulation::test::put_le;

constexpr size_t kHeader = 20;  // container header before the payload
constexpr size_t kChecksum = 4;

// Where the fields after the sound-port queue begin in one payload.
struct Layout {
  // Everything before this queue has a fixed size, so its offset is a constant. The offsets below
  // depend on list lengths and stay 0 until layout_of fills them in.
  size_t apu_queue = 263'141;
  size_t msu_queue = 0;
  size_t generation = 0;
  size_t launches = 0;
  size_t task_active = 0;
  size_t task_routine = 0;
  size_t task_sentinel = 0;
  size_t ppu = 0;
  size_t mode = 0;
  size_t core = 0;
  size_t speaking = 0;
};

// There is no bounds check, so at + 4 must lie within bytes. The top byte is widened first because
// shifting it by 24 as an int could reach the sign bit.
uint32_t get_le32(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

// Steps over each list by its stored count: six bytes per sound-port write, seven per MSU-1 write,
// four per launch. With one entry in each queue and no launches, msu_queue is 263141 + 4 + 6 =
// 263151, launches is 263178, ppu is 263196 and speaking is 330831. The counts are used as they
// stand, so the payload must be undamaged.
Layout layout_of(std::span<const uint8_t> payload) {
  Layout l;
  l.msu_queue = l.apu_queue + 4 + 6 * get_le32(payload, l.apu_queue);
  const size_t msu_registers = l.msu_queue + 4 + 7 * get_le32(payload, l.msu_queue);
  l.generation = msu_registers + 8;
  l.launches = l.generation + 8;
  l.task_active = l.launches + 4 + 4 * get_le32(payload, l.launches) + 4;
  l.task_routine = l.task_active + 1;
  l.task_sentinel = l.task_routine + 4;
  l.ppu = l.task_sentinel + 4 + 1;
  l.mode = l.ppu + 67'528 + 25;
  l.core = l.mode + 4;
  l.speaking = l.core + 78;
  return l;
}

// Offsets inside the picture-unit record and the core registers.
constexpr size_t kBgMode = 66'592;
// The map sizes count from Layout::ppu, the three offsets after them from Layout::core.
constexpr size_t kBg1MapSize = 66'604;
constexpr size_t kBg2MapSize = 66'613;
constexpr size_t kBg3MapSize = 66'620;
constexpr size_t kPcBase = 34;
constexpr size_t kDbBase = 38;
constexpr size_t kPendingInterrupts = 58;

// The section must hold at least the 24 bytes of header and checksum, or the two iterators would
// cross.
std::vector<uint8_t> payload_of(const std::vector<uint8_t>& section) {
  return {section.begin() + kHeader, section.end() - kChecksum};
}

// Uses a fresh checksum and the CRC of this rig's own image, so the container's checks pass and
// the result of a load depends on the payload alone.
std::vector<uint8_t> section_of(const BridgeRig& rig, std::span<const uint8_t> payload) {
  return state::pack(state::kCpuSection, assets::crc32(rig.rom.bytes()), payload);
}

// A cartridge whose first routine touches registers, all three RAMs, the picture unit, DMA, the
// sound ports and the MSU-1, then jumps to $018000, where a task stops with 16-bit registers; the
// rest runs on resume.
testing::CartridgeKit busy_cartridge() {
  // With $2115 at $80 the VRAM address moves on after each high byte. $AA and $BB fill word $1234,
  // so the DMA starts at word $1235, which is byte $246A, and copies the four bytes at $7E2000.
  testing::CartridgeKit kit;
  place(kit, 0x008000,
        "LDA #$09\nSTA $2105\nLDA #$12\nSTA $210D\nLDA #$34\nSTA $210D\n"
        "LDA #$80\nSTA $2115\nLDA #$34\nSTA $2116\nLDA #$12\nSTA $2117\n"
        "LDA #$AA\nSTA $2118\nLDA #$BB\nSTA $2119\nLDA #$05\nSTA $2121\nLDA #$1F\nSTA $2122\n"
        "LDA #$77\nSTA $2140\nSTA $2005\nLDA #$42\nSTA $7E0123\nSTA $700010\nSTA $710020\n"
        "LDA #$01\nSTA $4300\nLDA #$18\nSTA $4301\nLDA #$00\nSTA $4302\nLDA #$20\nSTA $4303\n"
        "LDA #$7E\nSTA $4304\nLDA #$04\nSTA $4305\nLDA #$00\nSTA $4306\nLDA #$01\nSTA $420B\n"
        "LDX #$33\nLDY #$44\nINC $10\nREP #$30\nJMP $018000");
  // REP #$30 runs before the jump here, so the text must be assembled with 16-bit immediates to
  // match the width the processor reads.
  place(kit, 0x018000, "INC $10\nLDA #$1234\nSTA $7E0200\nSEP #$30\nJMP $018100",
        testing::CpuMode::kNative16);
  // $0E completes the palette word whose low byte, $1F, was written before the stop. A resumed
  // copy gets the right colour only if the half-written word is part of the state.
  place(kit, 0x018100, "LDA #$99\nSTA $2141\nSTA $2006\nLDA #$0E\nSTA $2122\nRTL");
  return kit;
}

constexpr std::array<uint32_t, 1> kStops = {0x018000};

// Runs the busy routine up to its stop, after some direct uploads.
void run_to_stop(Wdc65816& bridge) {
  // These bytes must be in place before the task starts, as its DMA reads them.
  bridge.write_bytes(0x7E2000, std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44});
  bridge.set_apu_clock_offset(9);
  bridge.set_apu_output_ports({1, 2, 3, 4});
  bridge.write_cgram(250, std::array<uint16_t, 2>{0x7FFF, 0x1234});
  bridge.set_bg2_scroll(-5, 300);
  bridge.capture_bg2_horizontal_offsets(0x2000, true);
  NativeModelDrawState draw;
  draw.active = true;
  draw.shape = 0x4321;
  draw.x = -7;
  bridge.set_native_model_draw(draw);
  Wdc65816Registers registers = small_registers();
  registers.a = 0x5A;
  const Wdc65816TaskResult result = bridge.begin_long_task(0x008000, registers, kStops, 200, false);
  // A failed ASSERT_EQ leaves this helper only; the calling test goes on.
  ASSERT_EQ(result.stop_pc, 0x018000u);
}

TEST(BridgeState, SaveLoadSaveGivesTheSameBytes) {
  const testing::CartridgeKit kit = busy_cartridge();
  BridgeRig original(kit);
  BridgeRig copy(kit);
  const std::vector<uint8_t> fresh = original.bridge.save_state();
  run_to_stop(original.bridge);
  const std::vector<uint8_t> saved = original.bridge.save_state();
  // Proves that the run changed the state, so the round trip below is not a comparison of two
  // untouched bridges.
  EXPECT_NE(saved, fresh);
  EXPECT_EQ(original.bridge.save_state(), saved) << "saving changes nothing";

  const std::vector<uint8_t> payload = payload_of(saved);
  const Layout layout = layout_of(payload);
  EXPECT_EQ(get_le32(payload, layout.apu_queue), 1u) << "one queued sound-port write";
  EXPECT_EQ(get_le32(payload, layout.msu_queue), 1u);
  EXPECT_EQ(payload.size(), layout.speaking + 2) << "both speaking flags absent";
  EXPECT_EQ(saved.size(), kHeader + 263'141 + 4 + 6 + 4 + 7 + 8 + 8 + 4 + 4 + 1 + 4 + 4 + 1 +
                              67'528 + 25 + 4 + 78 + 2 + kChecksum);

  copy.bridge.load_state(saved);
  EXPECT_EQ(copy.bridge.save_state(), saved);
  EXPECT_EQ(copy.bridge.ppu_state().bg_mode, 1);
  // Two writes to $210D form one value: $12 becomes the low byte and $34 the high byte.
  EXPECT_EQ(copy.bridge.ppu_state().bg1_hofs, 0x3412);
  EXPECT_EQ(copy.bridge.ppu_state().vram[0x246A], 0x11) << "the DMA's first byte";
  EXPECT_EQ(copy.bridge.peek_ram8(0x710020), 0x42);
  EXPECT_EQ(copy.bridge.native_model_draw().shape, 0x4321);
}

TEST(BridgeState, LoadedCopyRunsOnLikeTheOriginal) {
  const testing::CartridgeKit kit = busy_cartridge();
  BridgeRig original(kit);
  BridgeRig copy(kit);
  run_to_stop(original.bridge);
  copy.bridge.load_state(original.bridge.save_state());

  // Neither set is filled in, so the $33 expected in X can only come from the suspended task,
  // which loaded it before the stop.
  Wdc65816Registers first;
  Wdc65816Registers second;
  const Wdc65816TaskResult a = original.bridge.resume_task(first, kStops, 100, false);
  const Wdc65816TaskResult b = copy.bridge.resume_task(second, kStops, 100, false);
  EXPECT_TRUE(a.finished);
  EXPECT_EQ(a.instructions, b.instructions);
  EXPECT_TRUE(b.finished);
  EXPECT_EQ(std::tie(first.a, first.x, first.y, first.d, first.sp, first.db, first.p),
            std::tie(second.a, second.x, second.y, second.d, second.sp, second.db, second.p));
  EXPECT_EQ(second.x, 0x33);
  EXPECT_EQ(copy.bridge.peek_ram16(0x7E0200), 0x1234);
  // One INC ran before the stop and one after it, so 2 means the first was carried over and not
  // repeated.
  EXPECT_EQ(copy.bridge.peek_ram8(0x7E0010), 2);
  // The queues below are taken from the copy alone, so the two states are compared first.
  EXPECT_EQ(copy.bridge.save_state(), original.bridge.save_state());
  const std::vector<ApuPortWrite> writes = copy.bridge.take_apu_port_writes();
  // The $77 for $2140 was queued before the save and $99 for $2141 after the load, so the queue
  // itself travels with the state.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].port, 1);
  EXPECT_EQ(writes[1].value, 0x99);
  EXPECT_EQ(copy.bridge.take_msu_register_writes().size(), 2u);
}

// The tail is a presence byte for each flag, followed by a value byte if the flag is present, and
// it may be missing as a whole. {1, 1, 1, 0} reads as true and false, {0, 1, 0} as absent and
// false. {0} ends before the second flag's presence byte, and {0, 0, 0} has one byte left over.
TEST(BridgeState, SpeakingFlagsAreOptionalAtTheEnd) {
  BridgeRig source;
  const std::vector<uint8_t> full = payload_of(source.bridge.save_state());
  const size_t end = layout_of(full).speaking;
  struct Case {
    std::vector<uint8_t> tail;
    const char* message;  // null: loads
    std::optional<bool> first;
    std::optional<bool> second;
  };
  const Case cases[] = {
      {{}, nullptr, std::nullopt, std::nullopt},
      {{0}, "truncated save state", std::nullopt, std::nullopt},
      {{0, 0}, nullptr, std::nullopt, std::nullopt},
      {{1, 1, 1, 0}, nullptr, true, false},
      {{0, 1, 0}, nullptr, std::nullopt, false},
      {{1, 2, 0}, "invalid save-state boolean", std::nullopt, std::nullopt},
      {{0, 0, 0}, "save state has trailing fields", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> payload(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(end));
    payload.insert(payload.end(), c.tail.begin(), c.tail.end());
    BridgeRig target;
    const std::string failure = failure_of<std::runtime_error>(
        [&] { target.bridge.load_state(section_of(target, payload)); });
    if (c.message != nullptr) {
      EXPECT_EQ(failure, c.message) << c.tail.size();
      continue;
    }
    EXPECT_EQ(failure, "<no exception>") << c.tail.size();
    EXPECT_EQ(target.bridge.dialogue_speaking(false), c.first);
    EXPECT_EQ(target.bridge.dialogue_speaking(true), c.second);
  }
}

// One edit to a good payload and the message its load must fail with. The offsets handed to apply
// are those of the undamaged payload.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>& payload, const Layout& at)> apply;
  const char* message;  // null: the damaged state still loads
};

void set_core(std::vector<uint8_t>& p, const Layout& at, size_t field, uint32_t value) {
  put_le(p, at.core + field, value, 4);
}

// Several limits are tried from both sides: WRAM port address $1FFFF loads and $20000 does not,
// MSU register $2000 loads while $1FFF and $2008 do not. The bytes from at.mode on are the 6502,
// emulation, wide accumulator and wide index flags, and emulation is accepted only with both
// widths at 8 bits. Queue edits add 4 to step over the count and reach the first entry, so the
// source must have a write queued in each.
const Damage kDamages[] = {
    {"emulation with a wide accumulator",
     [](auto& p, const Layout& at) { p[at.mode + 1] = 1, p[at.mode + 2] = 1, p[at.mode + 3] = 0; },
     "invalid saved CPU mode"},
    {"emulation with wide index registers",
     [](auto& p, const Layout& at) { p[at.mode + 1] = 1, p[at.mode + 2] = 0, p[at.mode + 3] = 1; },
     "invalid saved CPU mode"},
    {"6502 mode", [](auto& p, const Layout& at) { p[at.mode] = 1; }, "invalid saved CPU mode"},
    {"emulation with 8-bit widths",
     [](auto& p, const Layout& at) { p[at.mode + 1] = 1, p[at.mode + 2] = 0, p[at.mode + 3] = 0; },
     nullptr},
    {"program bank with low bits",
     [](auto& p, const Layout& at) { set_core(p, at, kPcBase, 0x7E0001); },
     "invalid saved CPU address"},
    {"program bank $7E", [](auto& p, const Layout& at) { set_core(p, at, kPcBase, 0x7E0000); },
     nullptr},
    {"data bank above bit 23",
     [](auto& p, const Layout& at) { set_core(p, at, kDbBase, 0x01000000); },
     "invalid saved CPU address"},
    {"WRAM port past 128 KiB", [](auto& p, const Layout&) { put_le(p, 263'130, 0x20000, 4); },
     "invalid saved CPU address"},
    {"WRAM port at its last byte", [](auto& p, const Layout&) { put_le(p, 263'130, 0x1FFFF, 4); },
     nullptr},
    {"task routine past 24 bits",
     [](auto& p, const Layout& at) { put_le(p, at.task_routine, 0x1000000, 4); },
     "invalid saved CPU address"},
    {"task sentinel past 24 bits",
     [](auto& p, const Layout& at) { put_le(p, at.task_sentinel, 0x1000000, 4); },
     "invalid saved CPU address"},
    {"sound port 4", [](auto& p, const Layout& at) { p[at.apu_queue + 4] = 4; },
     "invalid saved APU port"},
    {"MSU register $2008",
     [](auto& p, const Layout& at) { put_le(p, at.msu_queue + 4, 0x2008, 2); },
     "invalid saved MSU register"},
    {"MSU register $1FFF",
     [](auto& p, const Layout& at) { put_le(p, at.msu_queue + 4, 0x1FFF, 2); },
     "invalid saved MSU register"},
    {"MSU register $2000",
     [](auto& p, const Layout& at) { put_le(p, at.msu_queue + 4, 0x2000, 2); }, nullptr},
    {"IRQ line asserted", [](auto& p, const Layout& at) { set_core(p, at, kPendingInterrupts, 2); },
     "invalid saved CPU interrupts"},
    {"NMI line asserted", [](auto& p, const Layout& at) { set_core(p, at, kPendingInterrupts, 4); },
     "invalid saved CPU interrupts"},
    {"unknown interrupt bit",
     [](auto& p, const Layout& at) { set_core(p, at, kPendingInterrupts, 8); },
     "invalid saved CPU interrupts"},
    {"background mode 8", [](auto& p, const Layout& at) { p[at.ppu + kBgMode] = 8; },
     "invalid saved PPU state"},
    {"background mode 7", [](auto& p, const Layout& at) { p[at.ppu + kBgMode] = 7; }, nullptr},
    {"BG1 map size 4", [](auto& p, const Layout& at) { p[at.ppu + kBg1MapSize] = 4; },
     "invalid saved PPU state"},
    {"BG2 map size 255", [](auto& p, const Layout& at) { p[at.ppu + kBg2MapSize] = 255; },
     "invalid saved PPU state"},
    {"BG3 map size 4", [](auto& p, const Layout& at) { p[at.ppu + kBg3MapSize] = 4; },
     "invalid saved PPU state"},
    {"extreme scrolls and bases",
     [](auto& p, const Layout& at) {
       // This range includes the three map sizes, which are refused at 255, so they are set to 3
       // after the fill and not before it.
       for (size_t field = 66'600; field < 66'624; ++field) p[at.ppu + field] = 0xFF;
       p[at.ppu + kBg1MapSize] = 3, p[at.ppu + kBg2MapSize] = 3, p[at.ppu + kBg3MapSize] = 3;
     },
     nullptr},
    {"boolean 2", [](auto& p, const Layout&) { p[262'156] = 2; }, "invalid save-state boolean"},
    {"task flag 2", [](auto& p, const Layout& at) { p[at.task_active] = 2; },
     "invalid save-state boolean"},
    {"launch list longer than the input",
     [](auto& p, const Layout& at) { put_le(p, at.launches, 0xFFFFFFFF, 4); },
     "invalid save-state vector length"},
    {"ends inside work RAM", [](auto& p, const Layout&) { p.resize(1000); },
     "truncated save state"},
    {"ends inside coprocessor RAM", [](auto& p, const Layout&) { p.resize(0x20000 + 5); },
     "truncated save state"},
    {"ends inside the core registers", [](auto& p, const Layout& at) { p.resize(at.core + 40); },
     "truncated save state"},
    {"a byte after the speaking flags", [](auto& p, const Layout&) { p.push_back(0); },
     "save state has trailing fields"},
};

TEST(BridgeState, DamagedStatesAreRefusedAndChangeNothing) {
  const testing::CartridgeKit kit = busy_cartridge();
  BridgeRig source(kit);
  run_to_stop(source.bridge);
  const std::vector<uint8_t> good = payload_of(source.bridge.save_state());
  const Layout layout = layout_of(good);

  BridgeRig target(kit);
  run_to_stop(target.bridge);
  // Makes the target differ from the source. Otherwise a refused load that had already copied some
  // fields could leave the same bytes behind and go unnoticed.
  target.bridge.write8(0x7E0300, 0x5C);
  const std::vector<uint8_t> before = target.bridge.save_state();
  ASSERT_NE(payload_of(before), good);

  for (const Damage& damage : kDamages) {
    std::vector<uint8_t> payload = good;
    damage.apply(payload, layout);
    const std::string failure = failure_of<std::runtime_error>(
        [&] { target.bridge.load_state(section_of(target, payload)); });
    if (damage.message == nullptr) {
      EXPECT_EQ(failure, "<no exception>") << damage.name;
      // A state that loads must come back byte for byte, with no field adjusted or dropped. The
      // target is then reset, so the next refusal is again measured against the same starting
      // state.
      EXPECT_EQ(payload_of(target.bridge.save_state()), payload) << damage.name;
      target.bridge.load_state(before);
      continue;
    }
    EXPECT_EQ(failure, damage.message) << damage.name;
    EXPECT_EQ(target.bridge.save_state(), before) << damage.name;
  }
}

// Single-bit flips past the RAM blocks: a state that loads saves back to exactly its own bytes,
// and one that is refused leaves the bridge as it was.
TEST(BridgeState, FlippedBitsLoadExactlyOrNotAtAll) {
  const testing::CartridgeKit kit = busy_cartridge();
  BridgeRig source(kit);
  run_to_stop(source.bridge);
  const std::vector<uint8_t> good = payload_of(source.bridge.save_state());
  BridgeRig target(kit);
  const std::vector<uint8_t> before = target.bridge.save_state();
  // Every field past the RAM blocks except the picture unit's memories.
  const Layout layout = layout_of(good);
  // The picture unit's memories take up its record as far as kBgMode, 66592 bytes. Left in, they
  // would draw nearly all the picks; without them 2097 positions remain.
  std::vector<size_t> positions;
  for (size_t at = 262'144; at < good.size(); ++at) {
    if (at < layout.ppu || at >= layout.ppu + kBgMode) positions.push_back(at);
  }
  // The fixed seed repeats the same flips with the same standard library. The distribution's
  // algorithm is left to the library, so another one may pick other positions; a failure prints
  // the position.
  std::mt19937 random(104);
  std::uniform_int_distribution<size_t> pick(0, positions.size() - 1);
  int loaded = 0;
  for (int i = 0; i < 64; ++i) {
    std::vector<uint8_t> payload = good;
    const size_t at = positions[pick(random)];
    payload[at] ^= static_cast<uint8_t>(1u << (random() % 8));
    // Only std::runtime_error counts as a refusal; an exception of another type escapes and fails
    // the test.
    try {
      target.bridge.load_state(section_of(target, payload));
    } catch (const std::runtime_error&) {
      ASSERT_EQ(target.bridge.save_state(), before) << at;
      continue;
    }
    ++loaded;
    ASSERT_EQ(payload_of(target.bridge.save_state()), payload) << at;
    target.bridge.load_state(before);
  }
  // If every flip were refused, the exact comparison above would never have run.
  EXPECT_GT(loaded, 0);
}

TEST(BridgeState, ContainerFaultsAreRefused) {
  BridgeRig source;
  const std::vector<uint8_t> saved = source.bridge.save_state();
  testing::CartridgeKit other_kit;
  // One differing byte gives this image another CRC, so the intact state in saved belongs to a
  // different cartridge.
  other_kit.byte(0x008000, 0xEA);
  BridgeRig other(other_kit);
  const std::vector<uint8_t> before = other.bridge.save_state();
  std::vector<uint8_t> flipped = before;
  flipped[kHeader + 7] ^= 1;
  // Payload, checksum and cartridge all match here, which leaves the section as the one thing to
  // refuse.
  const std::vector<uint8_t> map_section =
      state::pack(state::kMapSection, assets::crc32(other.rom.bytes()), payload_of(before));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> extended = before;
  extended.push_back(0);
  const Case cases[] = {
      {"one byte too many", extended, "truncated or extended save state"},
      {"another cartridge", saved, "save state belongs to another format or cartridge"},
      {"another section", map_section, "save state belongs to another format or cartridge"},
      {"damaged byte", flipped, "save-state checksum mismatch"},
      {"too short", std::vector<uint8_t>(10, 0), "invalid save-state length"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of<std::runtime_error>([&] { other.bridge.load_state(c.bytes); }), c.message)
        << c.name;
    // All cases share one target, so a refusal that changed it would also spoil the cases after
    // it.
    EXPECT_EQ(other.bridge.save_state(), before) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
