/*
 * Checks the LoROM view of a cartridge image: which sizes are accepted, how console addresses
 * become file offsets, and what reads and failed loads give. Images are either zero-filled, when
 * just addresses and errors matter, or filled by patterned(), so that a read from a wrong offset
 * shows up as a wrong value. Expected errors go through failure_message, which returns the
 * exception's text, or "<no exception>" when nothing was thrown.
 */
#include "assets/rom_image.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/damage.h"
#include "tests/support/temp_folder.h"

namespace zorvane::assets {
namespace {

// Holds 32 banks of 32 KiB, so the last byte in the image is $1FFFFF and $208000 is the first ROM
// address past it.
constexpr size_t kOneMiB = 0x100000;

// Every byte differs from its neighbours and from the same spot in the next bank.
std::vector<uint8_t> patterned(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // The shift mixes the bank number in: offset 0 gives 0x5A, while offset 0x8000, whose product
    // has a zero low byte, gives 0x5B.
    bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 15) ^ 0x5A);
  }
  return bytes;
}

using zorvane::testing::failure_message;

TEST(RomImageTest, ConstructionChecksTheSize) {
  struct Case {
    size_t size;
    const char* message;  // nullptr: valid
  };
  // A single byte beyond whole 32 KiB banks is refused with the same message as a real 512-byte
  // header.
  const Case cases[] = {
      {0x8000, nullptr},
      {kOneMiB, nullptr},
      {0, "ROM image is empty"},
      {kOneMiB + 512, "ROM image must not include a copier header"},
      {0x8001, "ROM image must not include a copier header"},
  };
  for (const Case& c : cases) {
    if (c.message == nullptr) {
      EXPECT_EQ(RomImage(std::vector<uint8_t>(c.size)).size(), c.size);
    } else {
      EXPECT_EQ(
          failure_message<std::invalid_argument>([&] { RomImage(std::vector<uint8_t>(c.size)); }),
          c.message)
          << c.size;
    }
  }
}

TEST(RomImageTest, LoromAddressesMapToFileOffsets) {
  // Four MiB are 128 banks, so even bank $7F lies inside the image and no case fails for its size.
  const RomImage rom{std::vector<uint8_t>(4 * 0x100000)};
  struct Case {
    uint32_t address;
    uint32_t offset;
  };
  // The offset is (bank & 0x7F) * 0x8000 plus the low 15 address bits; bits above 24 are dropped.
  // For $81C123 that is 1 * 0x8000 + 0x4123 = 0xC123.
  const Case cases[] = {
      {0x008000, 0x0},      {0x00FFFF, 0x7FFF},   {0x018000, 0x8000},     {0x808000, 0x0},
      {0x1FFFFF, 0xFFFFF},  {0x7E8000, 0x3F0000}, {0xFF8000, 0x3F8000},   {0x01008000, 0x0},
      {0x7FFFFF, 0x3FFFFF}, {0x81C123, 0xC123},   {0x00FF8000, 0x3F8000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rom.lorom_offset(c.address), c.offset) << std::hex << c.address;
  }
}

TEST(RomImageTest, ReadsThroughTheLoromView) {
  const std::vector<uint8_t> bytes = patterned(kOneMiB);
  const RomImage rom(bytes);
  EXPECT_EQ(rom.read8(0x008000), bytes[0]);
  EXPECT_EQ(rom.read8(0x808000), rom.read8(0x008000));
  EXPECT_EQ(rom.read8(0x1FFFFF), bytes[0xFFFFF]);
  EXPECT_EQ(rom.read8(0x9FFFFF), bytes[0xFFFFF]);
  EXPECT_EQ(rom.read8(0x7E0000), 0);
  EXPECT_EQ(rom.read8(0x000000), 0);
  EXPECT_EQ(rom.read8(0x207FFF), 0);  // bit 15 clear: never an error, even beyond the image
  EXPECT_TRUE(std::equal(rom.bytes().begin(), rom.bytes().end(), bytes.begin(), bytes.end()));
}

TEST(RomImageTest, SixteenBitReadsTakeTheHighByteFromThePlainSuccessor) {
  std::vector<uint8_t> bytes = patterned(kOneMiB);
  bytes[0x100] = 0x34;
  bytes[0x101] = 0xF2;
  const RomImage rom(bytes);
  // The low byte comes first: 0x34 and 0xF2 make 0xF234, or 62004, which as a signed value is
  // 62004 - 65536 = -3532.
  EXPECT_EQ(rom.read16(0x008100), 0xF234);
  EXPECT_EQ(rom.read_i16(0x008100), -3532);
  // $00FFFF + 1 = $010000 has bit 15 clear, so the high byte is 0.
  EXPECT_EQ(rom.read16(0x00FFFF), bytes[0x7FFF]);
  // $017FFF itself reads 0; $018000 gives the high byte.
  EXPECT_EQ(rom.read16(0x017FFF), bytes[0x8000] << 8);
  EXPECT_EQ(rom.read16(0x1FFFFE), bytes[0xFFFFE] | (bytes[0xFFFFF] << 8));
}

TEST(RomImageTest, OutOfWindowAndBeyondImageMessages) {
  const RomImage rom{std::vector<uint8_t>(kOneMiB)};
  EXPECT_EQ(failure_message<std::out_of_range>([&] { rom.read8(0x208000); }),
            "LoROM address $208000 exceeds the supplied image");
  // The successor $200000 has bit 15 clear and reads 0, so a word starting on the last image byte
  // does not throw.
  EXPECT_EQ(failure_message<std::out_of_range>([&] { rom.read16(0x1FFFFF); }), "<no exception>");
  EXPECT_EQ(failure_message<std::out_of_range>([&] { rom.read16(0x20FFFF); }),
            "LoROM address $20ffff exceeds the supplied image");
  // lorom_offset throws for an address with bit 15 clear, where read8 returns 0.
  EXPECT_EQ(failure_message<std::out_of_range>([&] { rom.lorom_offset(0x1234); }),
            "LoROM address $1234 is outside the cartridge window");
  EXPECT_EQ(failure_message<std::out_of_range>([&] { rom.lorom_offset(0x7E8000); }),
            "LoROM address $7e8000 exceeds the supplied image");
  // The lookup uses the low 24 bits, offset 0x3FFFFF here, but the message prints the address as
  // the caller gave it.
  EXPECT_EQ(failure_message<std::out_of_range>([&] { rom.read_i16(0xFFFFFFFF); }),
            "LoROM address $ffffffff exceeds the supplied image");
}

TEST(RomImageTest, LoadsAFileAndChecksIt) {
  const zorvane::testing::TempFolder folder;
  const std::vector<uint8_t> bytes = patterned(0x10000);
  const RomImage rom = RomImage::load(folder.write("game.tvi", bytes));
  EXPECT_EQ(rom.size(), bytes.size());
  // Bank 1 starts at 0x8000, and 0x8000 + 0x2BCD is 0xABCD.
  EXPECT_EQ(rom.read8(0x01ABCD), bytes[0xABCD]);

  const std::vector<uint8_t> with_header(0x8000 + 512);
  const auto headed = folder.write("headed.tvi", with_header);
  EXPECT_EQ(failure_message<std::invalid_argument>([&] { RomImage::load(headed); }),
            "ROM image must not include a copier header");

  const auto missing = folder.path() / "missing.tvi";
  EXPECT_EQ(failure_message<std::runtime_error>([&] { RomImage::load(missing); }),
            "unable to open ROM image: " + missing.string());
}

}  // namespace
}  // namespace zorvane::assets
