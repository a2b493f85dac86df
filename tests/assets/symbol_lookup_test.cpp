/*
 * Checks how symbol addresses are sorted into spaces and how names are resolved through those
 * spaces. Text goes through SymbolMap::parse, and a lookup then filters a name's addresses by a
 * SymbolSpace. The ways of asking differ in how they report a miss: first gives an empty optional,
 * require throws, and bind_symbols fills a struct through member pointers and returns the names it
 * could not place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "assets/symbol_binding.h"
#include "assets/symbol_map.h"

namespace zorvane::assets {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(SymbolLookupTest, SpacesAcceptTheirAddresses) {
  struct Case {
    uint32_t address;
    bool any, rom, work_ram, ram, cartridge_ram, rom_below_bank70, bank_zero_rom;
  };
  // Many rows sit in pairs on either side of a boundary: $7FFF and $8000 split a bank, $6F and $70
  // end the range of kRomBelowBank70, $7D and $7E end that of kRom. The spaces overlap, so one
  // address can be true in several columns.
  const Case cases[] = {
      {0x000123, true, false, true, true, false, false, false},  // direct page
      {0x00FFFF, true, true, true, true, false, true, true},     // bank 0 upper half is both
      {0x008000, true, true, true, true, false, true, true},
      {0x007FFF, true, false, true, true, false, false, false},
      {0x018000, true, true, false, false, false, true, false},    // ROM bank 1
      {0x017FFF, true, false, false, false, false, false, false},  // lower half of a ROM bank
      {0x6F8000, true, true, false, false, false, true, false},
      {0x700010, true, false, false, true, true, false, false},  // cartridge RAM
      // Bank $70's upper half is below $7E, but the bridge maps coprocessor RAM there.
      {0x708010, true, true, false, true, true, false, false},
      {0x7D8000, true, true, false, false, false, false, false},
      {0x7E0000, true, false, true, true, false, false, false},
      {0x7E8000, true, false, true, true, false, false, false},  // work RAM, never ROM
      {0x7F1234, true, false, false, true, false, false, false},
      {0x808000, true, false, false, false, false, false, false},  // fast ROM mirror: not below $7E
  };
  for (const Case& c : cases) {
    // The trace prints the address in decimal, so a failure in the $008000 row shows 32768.
    SCOPED_TRACE(c.address);
    EXPECT_EQ(in_symbol_space(c.address, SymbolSpace::kAny), c.any);
    EXPECT_EQ(in_symbol_space(c.address, SymbolSpace::kRom), c.rom);
    EXPECT_EQ(in_symbol_space(c.address, SymbolSpace::kWorkRam), c.work_ram);
    EXPECT_EQ(in_symbol_space(c.address, SymbolSpace::kRam), c.ram);
    EXPECT_EQ(in_symbol_space(c.address, SymbolSpace::kCartridgeRam), c.cartridge_ram);
    EXPECT_EQ(in_symbol_space(c.address, SymbolSpace::kRomBelowBank70), c.rom_below_bank70);
    EXPECT_EQ(in_symbol_space(c.address, SymbolSpace::kBankZeroRom), c.bank_zero_rom);
  }
}

TEST(SymbolLookupTest, FirstTakesTheFirstAcceptableAddressInTextOrder) {
  const SymbolMap symbols = SymbolMap::parse("TWICE $7e0010\nTWICE $018000\nTWICE $028000\n");
  // $7e0010 comes first in the text but is not ROM, so it is passed over and $018000 wins over the
  // later $028000.
  EXPECT_EQ(symbols.first("TWICE", SymbolSpace::kRom), 0x018000u);
  EXPECT_EQ(symbols.first("twice", SymbolSpace::kWorkRam), 0x7E0010u);
  EXPECT_EQ(symbols.first("TWICE", SymbolSpace::kAny), 0x7E0010u);
  // A known name with no address in the space gives the same empty result as an unknown name.
  EXPECT_EQ(symbols.first("TWICE", SymbolSpace::kCartridgeRam), std::nullopt);
  EXPECT_EQ(symbols.first("ABSENT", SymbolSpace::kAny), std::nullopt);
  // The bridge's ROM rule passes over the coprocessor RAM window that kRom accepts.
  const SymbolMap bridge = SymbolMap::parse("FONT $708000\nFONT $038000\n");
  EXPECT_EQ(bridge.first("FONT", SymbolSpace::kRom), 0x708000u);
  EXPECT_EQ(bridge.first("FONT", SymbolSpace::kRomBelowBank70), 0x038000u);
  EXPECT_TRUE(symbols.contains("TWICE"));
  EXPECT_FALSE(symbols.contains("ABSENT"));
}

TEST(SymbolLookupTest, RequireNamesTheMissingSymbol) {
  const SymbolMap symbols = SymbolMap::parse("RAMONLY $7e0010\n");
  EXPECT_EQ(symbols.require("RAMONLY", SymbolSpace::kWorkRam, "missing RAM symbol: "), 0x7E0010u);
  // A name found only outside the space counts as missing.
  EXPECT_THAT([&] { symbols.require("RAMONLY", SymbolSpace::kRom, "missing ROM symbol: "); },
              ThrowsMessage<std::runtime_error>(StrEq("missing ROM symbol: RAMONLY")));
}

struct Bound {
  uint32_t routine = 0xDEAD;
  uint32_t variable = 0;
  // Not 0, so that a field wrongly cleared by a failed lookup would show.
  uint32_t absent = 7;
};

TEST(SymbolLookupTest, BindFillsFieldsKeepsDefaultsAndListsTheMissing) {
  // Two rows point at variable. The later one finds $7e0300, which is not ROM, so it must be
  // reported without overwriting the $7e0200 stored by the earlier row.
  static constexpr SymbolField<Bound> kTable[] = {
      {"ROUTINE", SymbolSpace::kRom, &Bound::routine},
      {"VARIABLE", SymbolSpace::kWorkRam, &Bound::variable},
      {"ABSENT", SymbolSpace::kAny, &Bound::absent},
      {"WRONGSPACE", SymbolSpace::kRom, &Bound::variable},
  };
  const SymbolMap symbols =
      SymbolMap::parse("ROUTINE $038123\nVARIABLE $7e0200\nWRONGSPACE $7e0300\n");
  Bound bound;
  // ElementsAre compares order too, so the missing names have to come in table order.
  EXPECT_THAT(bind_symbols(symbols, kTable, bound), ElementsAre("ABSENT", "WRONGSPACE"));
  EXPECT_EQ(bound.routine, 0x038123u);
  EXPECT_EQ(bound.variable, 0x7E0200u);
  EXPECT_EQ(bound.absent, 7u);
}

struct Narrow {
  uint16_t low = 0;
};

TEST(SymbolLookupTest, NarrowFieldsKeepTheLowBits) {
  // The second template argument is the field's type. Storing $7e1234 in 16 bits drops the bank
  // byte $7e, and that loss is not reported as a missing symbol.
  static constexpr SymbolField<Narrow, uint16_t> kTable[] = {
      {"VIEWBLK", SymbolSpace::kWorkRam, &Narrow::low}};
  Narrow narrow;
  EXPECT_TRUE(bind_symbols(SymbolMap::parse("VIEWBLK $7e1234\n"), kTable, narrow).empty());
  EXPECT_EQ(narrow.low, 0x1234);
}

}  // namespace
}  // namespace zorvane::assets
