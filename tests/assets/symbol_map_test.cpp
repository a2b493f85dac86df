/*
 * Checks the text grammar of symbol maps: which lines yield a name with an address, which are
 * skipped, and how the results are stored. Names are folded to upper case on the way in and
 * matched in any case by find, while entries exposes the stored form. Fixed texts, a file on disk
 * and seeded random texts all end up in the same kind of map.
 */
#include "assets/symbol_map.h"

#include <cctype>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/damage.h"
#include "tests/support/temp_folder.h"

namespace zorvane::assets {
namespace {

using Addresses = std::vector<uint32_t>;

TEST(SymbolMapTest, LinesAndTheAddressesTheyGive) {
  struct Case {
    const char* text;
    const char* name;
    Addresses addresses;
  };
  // What counts is the value, not the number of digits. $123456789 needs 33 bits and keeps its low
  // 32, $23456789. The first TOOBIG value is 2 to the power 64, too large even for 64 bits, so its
  // line is dropped and the next one still counts. Repeated addresses are kept, in text order.
  const Case cases[] = {
      {"GAMEFRAME\t$7e0123\n", "GAMEFRAME", {0x7E0123}},
      {"gunx $12cb\nGUNX\t$12CC\n", "GunX", {0x12CB, 0x12CC}},
      {"LAST $00801234", "LAST", {0x801234}},  // no final line feed
      {"CRLF\t$1234\r\nNEXT $5\r\n", "CRLF", {0x1234}},
      {"  INDENTED   $abc   and more words\n", "INDENTED", {0xABC}},
      {"ALONE\n", "ALONE", {}},
      {"BARE $\n", "BARE", {}},
      {"NODOLLAR 1234\n", "NODOLLAR", {}},
      {"LETTERS $xyz\n", "LETTERS", {}},
      {"MIXED $12zz\n", "MIXED", {0x12}},
      {"NINE $123456789\n", "NINE", {0x23456789}},
      {"SIXTEEN $FFFFFFFF00000001\n", "SIXTEEN", {0x1}},
      {"LEADINGZEROS $000000000000000000000042\n", "LEADINGZEROS", {0x42}},
      {"TOOBIG $10000000000000000\nTOOBIG $7\n", "TOOBIG", {0x7}},
      {"; $1 comment\n", ";", {0x1}},
      {"; just a comment\n", ";", {}},
      {"\n\n\t\n", "", {}},
      {"TWICE $1\nOTHER $2\nTWICE $1\n", "TWICE", {0x1, 0x1}},
  };
  for (const Case& c : cases) {
    const SymbolMap map = SymbolMap::parse(c.text);
    EXPECT_EQ(map.find(c.name), c.addresses) << c.text;
  }
}

TEST(SymbolMapTest, SkippedLinesAddNoNames) {
  // These checks go through entries because find gives an empty vector for an absent name and
  // could not reveal a name stored without addresses.
  const SymbolMap map = SymbolMap::parse("ALONE\nBARE $\nNODOLLAR 12\nLETTERS $q\n\nKEPT $1 x y\n");
  // Fatal on failure, since begin() must not be dereferenced on an empty map.
  ASSERT_EQ(map.entries().size(), 1U);
  EXPECT_EQ(map.entries().begin()->first, "KEPT");
  EXPECT_EQ(map.entries().begin()->second, Addresses{1});
}

TEST(SymbolMapTest, AbsentNamesShareOneEmptyVector) {
  const SymbolMap map = SymbolMap::parse("PRESENT $8000\n");
  const Addresses& first = map.find("ABSENT");
  // This map is destroyed at the end of the statement, so the reference stays usable only because
  // the empty vector belongs to no map.
  const Addresses& second = SymbolMap::parse("").find("OTHER");
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(&map.find("present"), &map.find("PRESENT"));
}

TEST(SymbolMapTest, NonAsciiNamesAreKeptAsBytes) {
  const SymbolMap map = SymbolMap::parse("\xe9t\xe9 $10\n");
  // The t is matched in either case, while the byte 0xE9 has to come through unchanged.
  EXPECT_EQ(map.find("\xe9T\xe9"), Addresses{0x10});
}

TEST(SymbolMapTest, LoadsAFile) {
  const zorvane::testing::TempFolder folder;
  const std::string text = "DO_STRAT_L\t$00c123\r\nALBLKS\t$7e2000\n";
  const auto file =
      folder.write("game.sym", {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  const SymbolMap map = SymbolMap::load(file);
  EXPECT_EQ(map.find("do_strat_l"), Addresses{0xC123});
  EXPECT_EQ(map.find("ALBLKS"), Addresses{0x7E2000});

  const auto missing = folder.path() / "missing.sym";
  EXPECT_EQ(zorvane::testing::failure_message([&] { SymbolMap::load(missing); }),
            "unable to open symbol map: " + missing.string());
}

// Seeded random texts from the characters the grammar cares about: parsing never fails, never
// reads past the text, and keeps every name upper-case with at least one address.
TEST(SymbolMapTest, SurvivesRandomText) {
  static constexpr char kAlphabet[] = "$$$0123456789abcdefABCDEFxyz_;gG \t\t\r\n\n\n\xe9";
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(31337);
  size_t names = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 200, ' ');
    // The subtraction leaves out the terminating zero byte of the literal.
    for (char& c : text) c = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
    const SymbolMap map = SymbolMap::parse(text);
    for (const auto& [name, addresses] : map.entries()) {
      EXPECT_FALSE(addresses.empty()) << name;
      for (const char c : name) {
        // toupper needs a value in the range of unsigned char, and 0xE9 is negative where char is
        // signed.
        EXPECT_EQ(c, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) << name;
      }
    }
    names += map.entries().size();
  }
  // Without this, a parser that returned nothing would pass, because the loops above would have
  // nothing to check.
  EXPECT_GT(names, 0U);
}

}  // namespace
}  // namespace zorvane::assets
