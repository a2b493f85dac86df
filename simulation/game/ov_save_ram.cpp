// The enhanced edition's cartridge save RAM, prepared once at construction.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

// A prepared save RAM ends with these four letters.
constexpr std::array<uint8_t, 4> kSignature = {'Z', 'K', 'O', 'V'};
constexpr uint32_t kSignatureOffset = 0xFFFC;
constexpr uint32_t kCartridgeRamBase = 0x710000;
// A new save RAM is cleared from here to its end before it is signed.
constexpr uint32_t kClearedFrom = 0x71EFFD;
constexpr uint32_t kCartridgeRamEnd = 0x71FFFF;
constexpr uint64_t kSaveRoutineLimit = 5'000'000;

}  // namespace

void GameSimulation::initialize_ov_save_ram(std::span<const uint8_t> image) {
  Wdc65816& console = map_vm.bridge();
  if (!image.empty() && !console.load_cartridge_ram(image)) {
    throw std::invalid_argument("Zorvane OV cartridge RAM must be exactly 65536 bytes");
  }
  const std::span<const uint8_t> ending = console.cartridge_ram().subspan(kSignatureOffset);
  if (std::equal(kSignature.begin(), kSignature.end(), ending.begin(), ending.end())) {
    map_vm.write_native_word(memi_address, 0);
    call_routine(loaddata_address, kSaveRoutineLimit, true);
    return;
  }
  for (uint32_t address = kClearedFrom; address <= kCartridgeRamEnd; ++address) {
    map_vm.write_native_byte(address, 0);
  }
  for (uint32_t i = 0; i < kSignature.size(); ++i) {
    map_vm.write_native_byte(kCartridgeRamBase + kSignatureOffset + i, kSignature[i]);
  }
  call_routine(triggerdefaults_address, kSaveRoutineLimit, true);
}

}  // namespace zorvane::simulation
