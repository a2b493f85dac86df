/*
 * Runs coprocessor routines through the bridge's launch path and checks what they leave in
 * coprocessor RAM and in the bridge's own state. A test builds a cartridge kit that names the
 * routines and variables, makes a BridgeRig from it, sets variables, calls launch() and then
 * inspects the result. Leaving a symbol out of the kit, or moving it, shows how dispatch treats
 * absent and shared addresses. The table at the top covers routines one by one, later tests take
 * edge cases, and the last large test compares launches with direct calls of the implementation's
 * members.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "simulation/console/bridge_impl.h"
#include "simulation/console/traces.h"
#include "tests/assets/decrunch_test_encoder.h"
#include "tests/simulation/console/coprocessor_rig.h"
#include "tests/simulation/console/launch_rig.h"
#include "tests/support/forced_trace.h"

namespace zorvane::simulation::bridge_test {
namespace {

// Covers the whole 64 KiB, including the variables kept in it. Set variables after the fill, or it
// overwrites them with `value`.
void fill_voxtel_ram(Wdc65816& bridge, uint8_t value) {
  const std::vector<uint8_t> bytes(0x10000, value);
  bridge.write_bytes(kVoxtelRam, bytes);
}

// Offsets of coprocessor RAM in [from, to) not holding `value`.
int differing_between(const Wdc65816& bridge, uint32_t from, uint32_t to, uint8_t value) {
  int count = 0;
  for (uint32_t offset = from; offset < to; ++offset) {
    count += bridge.peek_ram8(kVoxtelRam + offset) != value ? 1 : 0;
  }
  return count;
}

// After a non-zero fill this counts the bytes a clear has not reached. A one-byte range next to
// the cleared area must give 1, which catches a clear that runs too far.
int nonzero_between(const Wdc65816& bridge, uint32_t from, uint32_t to) {
  return differing_between(bridge, from, to, 0);
}

// One launch per dispatch entry: what is set up before it and what it must leave behind.
struct DispatchCase {
  const char* routine;
  // Runs on a new bridge just before the launch. The lambdas in the table capture nothing, so they
  // convert to these plain function pointers.
  void (*prepare)(Wdc65816& bridge);
  void (*check)(const Wdc65816& bridge);
};

// The arithmetic entries use the same two variables as operands and put the result in M_X1: 1000
// and 7 give 142, and 1 of 3 gives 33 percent, both rounded down.
void cursor(Wdc65816& bridge, uint16_t x, uint16_t y) {
  set_voxtel_word(bridge, "M_X1", x);
  set_voxtel_word(bridge, "M_Y1", y);
}

// The pointer 0x8100 refers to the text that dispatch_kit() places there, so the bridge must be
// built from that kit.
void text_at(Wdc65816& bridge, uint16_t x, uint16_t y) {
  cursor(bridge, x, y);
  set_voxtel_word(bridge, "M_TXTDATA", 0x8100);  // "AB", colour 3
}

const DispatchCase kDispatchCases[] = {
    {"MCLRMAPSCREEN", [](Wdc65816& b) { fill_voxtel_ram(b, 0xA5); },
     [](const Wdc65816& b) {
       EXPECT_EQ(nonzero_between(b, kBitmap, kBitmap + 0x4000), 0);
       // The bytes on both sides of the bitmap must keep the fill value.
       EXPECT_EQ(nonzero_between(b, kBitmap - 1, kBitmap), 1);
       EXPECT_EQ(nonzero_between(b, kBitmap + 0x4000, kBitmap + 0x4001), 1);
     }},
    {"MCLRKESTOVSCREEN", [](Wdc65816& b) { fill_voxtel_ram(b, 0xA5); },
     [](const Wdc65816& b) {
       EXPECT_EQ(nonzero_between(b, kBitmap, kBitmap + 0x3000), 0);
       EXPECT_EQ(nonzero_between(b, kBitmap + 0x3000, kBitmap + 0x3001), 1);
     }},
    {"MDECCLEAR", [](Wdc65816& b) { fill_voxtel_ram(b, 0xA5); },
     [](const Wdc65816& b) {
       EXPECT_EQ(nonzero_between(b, 0x0200, 0x8000), 0);
       // The clear begins at 0x0200, so what lies below it keeps its value.
       EXPECT_EQ(nonzero_between(b, 0x01FF, 0x0200), 1);
       EXPECT_EQ(nonzero_between(b, 0x8000, 0x8001), 1);
     }},
    {"MCLRBITMAPS2",
     [](Wdc65816& b) {
       fill_voxtel_ram(b, 0xA5);
       // The two half clears depend on this flag. It is written after the fill, which has just put
       // 0xA5 in it.
       b.write8(variable("M_CLRBITMAPS"), 1);
     },
     [](const Wdc65816& b) {
       EXPECT_EQ(nonzero_between(b, kBitmap, kBitmap + 0x2A00), 0);
       EXPECT_EQ(nonzero_between(b, kBitmap + 0x2A00, kBitmap + 0x2A01), 1);
     }},
    {"MCLRBITMAPS3",
     [](Wdc65816& b) {
       fill_voxtel_ram(b, 0xA5);
       b.write8(variable("M_CLRBITMAPS"), 1);
     },
     [](const Wdc65816& b) {
       // This entry clears the second half of the 0x5400-byte bitmap, 0x2A00 to 0x53FF, and must
       // leave the last byte of the first half alone.
       EXPECT_EQ(nonzero_between(b, kBitmap + 0x2A00, kBitmap + 0x5400), 0);
       EXPECT_EQ(nonzero_between(b, kBitmap + 0x29FF, kBitmap + 0x2A00), 1);
       EXPECT_EQ(nonzero_between(b, kBitmap + 0x5400, kBitmap + 0x5401), 1);
     }},
    {"MPRINTSTR", [](Wdc65816& b) { text_at(b, 0, 0); },
     [](const Wdc65816& b) {
       EXPECT_EQ(voxtel_word(b, "M_TEXTRIGHTCLIP"), 224);
       EXPECT_EQ(pixel(b, 0, 0), 3) << "colour 0 takes the text's own colour";
       // Two characters of 6 by 12 coloured pixels each, 144 in all.
       EXPECT_EQ(coloured_pixels(b), 2 * 6 * 12);
     }},
    {"MGPRINTSTR",
     [](Wdc65816& b) {
       text_at(b, 0, 0);
       set_voxtel_word(b, "M_TEXTRIGHTCLIP", 224);
       set_voxtel_word(b, "M_TEXTCOLOUR", 5);
       // Limits the output to one character of "AB". M_LASTCHAR then ends as the glyph of B, the
       // character that comes next.
       set_voxtel_word(b, "M_TOTALCHARS", 1);
     },
     [](const Wdc65816& b) {
       EXPECT_EQ(pixel(b, 0, 0), 5);
       EXPECT_EQ(coloured_pixels(b), 6 * 12) << "one character typed so far";
       EXPECT_EQ(voxtel_word(b, "M_LASTCHAR"), glyph_of('B'));
     }},
    {"MDORLDIVU3115", [](Wdc65816& b) { cursor(b, 1000, 7); },
     [](const Wdc65816& b) { EXPECT_EQ(voxtel_word(b, "M_X1"), 142); }},
    {"MCALCPERC", [](Wdc65816& b) { cursor(b, 1, 3); },
     [](const Wdc65816& b) { EXPECT_EQ(voxtel_word(b, "M_X1"), 33); }},
    {"MPRTPERC",
     [](Wdc65816& b) {
       cursor(b, 40, 20);
       set_voxtel_word(b, "M_Z1", 7);
     },
     [](const Wdc65816& b) {
       // The cursor goes from 40 to 48, the digit is drawn there, and the digit's own width of 8
       // brings it to 56.
       EXPECT_EQ(voxtel_word(b, "M_X1"), 56) << "moved right by 8, then one digit";
       EXPECT_EQ(pixel(b, 48 + 14, 20 + 7 + 1), 14) << "digit 7 at the moved cursor";
     }},
    {"MPRT2ZEROS", [](Wdc65816& b) { cursor(b, 40, 20); },
     [](const Wdc65816& b) {
       // Two digits of width 8 are drawn, at 40 and at 48, with no move before the first.
       EXPECT_EQ(voxtel_word(b, "M_X1"), 56);
       EXPECT_EQ(pixel(b, 40 + 14, 21), 14);
       EXPECT_EQ(pixel(b, 48 + 14, 21), 14);
     }},
    {"MSHOWPERCGRAPH",
     [](Wdc65816& b) {
       cursor(b, 10, 10);
       set_voxtel_word(b, "M_XP2", 50);
     },
     [](const Wdc65816& b) {
       // The frame runs from (10, 10) to (113, 21) in colour 14, and the bar starts two pixels
       // inside it. At 50 percent the bar fills 50 columns, x 12 to 61, so column 62 is still
       // empty.
       EXPECT_EQ(pixel(b, 10, 10), 14);
       EXPECT_EQ(pixel(b, 113, 21), 14);
       EXPECT_EQ(pixel(b, 12, 12), 7);
       EXPECT_EQ(pixel(b, 61, 19), 7);
       EXPECT_EQ(pixel(b, 62, 19), 0);
     }},
    {"MBUMWIPE", [](Wdc65816& b) { set_voxtel_word(b, "M_WINTABPTR", 0x9000); },
     [](const Wdc65816& b) {
       // 0x42 is the first byte of the wipe frame that dispatch_kit() stores at $039000. The
       // 0xFFFF after that frame leaves 1 in the pointer instead of another address.
       EXPECT_EQ(voxtel_word(b, "M_WINWBGLOG"), 0x42);
       EXPECT_EQ(voxtel_word(b, "M_WINTABPTR"), 1) << "the last frame";
     }},
    {"MPRTDECSTOP",
     [](Wdc65816& b) {
       cursor(b, 40, 20);
       set_voxtel_word(b, "M_Z1", 40);
     },
     [](const Wdc65816& b) {
       // The two digits of 40 move the cursor by 16, and the number itself is used up: M_Z1 ends
       // at 0.
       EXPECT_EQ(voxtel_word(b, "M_X1"), 56);
       EXPECT_EQ(voxtel_word(b, "M_Z1"), 0);
     }},
    {"MPRINTCLIPPEDSTR",
     [](Wdc65816& b) {
       text_at(b, 0, 0);
       set_voxtel_word(b, "M_TEXTRIGHTCLIP", 6);  // room for "A" only
     },
     [](const Wdc65816& b) {
       // The caller's right edge is kept here, whereas MPRINTSTR sets its own edge of 224.
       EXPECT_EQ(voxtel_word(b, "M_TEXTRIGHTCLIP"), 6);
       EXPECT_EQ(pixel(b, 0, 0), 3);
       EXPECT_EQ(pixel(b, 0, 13), 3) << "B wraps to the next line";
       EXPECT_EQ(pixel(b, 6, 0), 0);
     }},
    {"MFPRINTSTR", [](Wdc65816& b) { text_at(b, 200, 0); },
     [](const Wdc65816& b) {
       EXPECT_EQ(voxtel_word(b, "M_TEXTRIGHTCLIP"), 0);
       EXPECT_EQ(coloured_pixels(b), 0) << "no room at all";
     }},
    {"MSPRINTSTR", [](Wdc65816& b) { text_at(b, 0xFFF6, 0); },
     [](const Wdc65816& b) {
       // 0xFFF6 is -10 as a signed number. "A" covers x -10 to -5 and is out of view; "B" starts
       // at -4, so just its last two columns show, at x 0 and 1.
       EXPECT_EQ(voxtel_word(b, "M_TEXTRIGHTCLIP"), 185);
       EXPECT_EQ(pixel(b, 0, 0), 9) << "B at x -4";
       EXPECT_EQ(pixel(b, 2, 0), 0);
     }},
    {"MSHOWTEAMMATE", [](Wdc65816& b) { cursor(b, 10, 10); },
     [](const Wdc65816& b) { EXPECT_EQ(coloured_pixels(b), 0) << "an empty meter is hidden"; }},
    {"MSHOWTEAMMATE2", [](Wdc65816& b) { cursor(b, 10, 10); },
     [](const Wdc65816& b) {
       // The outline is 44 wide and 12 high: two full rows of 44 and two sides of 10, with the
       // corners counted once. Its far corner is therefore (53, 21).
       EXPECT_EQ(coloured_pixels(b), 2 * 44 + 2 * 10) << "the outline only";
       EXPECT_EQ(pixel(b, 53, 21), 14);
     }},
    {"MCOPYFACE",
     [](Wdc65816& b) {
       b.write8(variable("MSG_COUNT1"), 3);
       b.write8(variable("MSG_COUNT2"), 5);
     },
     [](const Wdc65816& b) {
       // The argument selects one of two faces. A face whose routine has not been launched has no
       // answer yet, hence nullopt for the other one.
       EXPECT_EQ(b.dialogue_speaking(false), true);
       EXPECT_EQ(b.dialogue_speaking(true), std::nullopt);
     }},
    {"MCOPYFACE2",
     [](Wdc65816& b) {
       b.write8(variable("MSG_COUNT12"), 1);
       b.write8(variable("MSG_COUNT22"), 4);
     },
     [](const Wdc65816& b) {
       EXPECT_EQ(b.dialogue_speaking(true), false);
       EXPECT_EQ(b.dialogue_speaking(false), std::nullopt);
     }},
    {"MSHOWOBJ3",
     [](Wdc65816& b) {
       set_voxtel_word(b, "M_SHAPEPTR", 0x8123);
       set_voxtel_word(b, "M_BIGZ", 0xFF00);
     },
     [](const Wdc65816& b) {
       // A non-zero shape pointer makes the model active. The position word 0xFF00 is read as
       // signed, which gives -256.
       EXPECT_TRUE(b.native_model_draw().active);
       EXPECT_EQ(b.native_model_draw().shape, 0x8123);
       EXPECT_EQ(b.native_model_draw().z, -256);
     }},
    {"MDECRUNCH",
     [](Wdc65816& b) {
       // Address and bank together name $03A000, the end of the stream that dispatch_kit() stores.
       // Its three bytes go to 0x2000 to 0x2002, and M_DECEND is left one past the last.
       set_voxtel_word(b, "M_ENDDATA", 0xA000);
       b.write8(variable("M_ENDDATABNK"), 0x03);
       set_voxtel_word(b, "M_DECADDR", 0x2000);
     },
     [](const Wdc65816& b) {
       EXPECT_EQ(b.peek_ram8(kVoxtelRam + 0x2000), 0x01);
       EXPECT_EQ(voxtel_word(b, "M_DECEND"), 0x2003);
     }},
};

// The nothing-to-do entries: the renderers draw these from the game state.
const char* const kQuietRoutines[] = {"MCALC_CIRCLE", "MALLROTZSORT", "MDO_3D_DISPLAY",
                                      "MSHOWGRID"};

// A crunched stream of 01 02 03 that ends at $03A000.
std::vector<uint8_t> small_stream() {
  // The argument is the length of the unpacked data, as with the 0x2000-byte stream further down.
  return testing::crunch(std::vector<uint8_t>{0x01, 0x02, 0x03}).lay_out(3);
}

// Places the data that the table's pointers refer to: text at 0x8100, a wipe frame at $039000 and
// a crunched stream ending at $03A000. Moving one of them here means changing the rows that use
// it.
testing::CartridgeKit dispatch_kit() {
  testing::CartridgeKit kit = launch_kit();
  place_text(kit, 0x8100, 3, "AB");
  // Wipe frame: colour log $42, one segment, the end byte, then $FFFF: the last frame.
  kit.bytes(0x039000, {0x42, 10, 0, 10, 5, 0, 0xFF, 0xFF, 0xFF});
  const std::vector<uint8_t> stream = small_stream();
  // A launch gives the end of a stream, so the stream is placed by its end and its start depends
  // on its size.
  kit.bytes(0x03A000 - static_cast<uint32_t>(stream.size()), stream);
  return kit;
}

class LaunchDispatch : public ::testing::TestWithParam<DispatchCase> {};

// Every row gets its own bridge, so rows cannot affect each other. The empty list of unknown
// launches shows that the address was recognised, which matters for rows that expect little or
// nothing to be drawn.
TEST_P(LaunchDispatch, RunsItsRoutine) {
  BridgeRig rig(dispatch_kit());
  GetParam().prepare(rig.bridge);
  launch(rig.bridge, GetParam().routine);
  GetParam().check(rig.bridge);
  EXPECT_TRUE(rig.bridge.unknown_voxtel_launches().empty());
}

// Names each test after its routine. GoogleTest needs these names to be unique and made of
// letters, digits or underscores, so a routine can have just one row in the table.
INSTANTIATE_TEST_SUITE_P(Entries, LaunchDispatch, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& info) { return std::string(info.param.routine); });

TEST(LaunchDispatch, QuietEntriesChangeNothing) {
  for (const char* name : kQuietRoutines) {
    BridgeRig rig(dispatch_kit());
    // With a non-zero fill, a clear would show up as well as a draw. The whole 64 KiB must be
    // unchanged.
    fill_voxtel_ram(rig.bridge, 0x5A);
    launch(rig.bridge, name);
    EXPECT_TRUE(rig.bridge.unknown_voxtel_launches().empty()) << name;
    EXPECT_EQ(differing_between(rig.bridge, 0, 0x10000, 0x5A), 0) << name;
  }
}

TEST(LaunchDispatch, EarlierEntryWinsASharedAddress) {
  // "MDECCLEAR" comes before "MPRINTSTR" in the table; here both name one address.
  testing::CartridgeKit kit = launch_kit({"MPRINTSTR"});
  // Gives the second name the address of the first, after launch_kit() has been told to leave out
  // the usual one.
  kit.symbol("MPRINTSTR", routine("MDECCLEAR"));
  BridgeRig rig(kit);
  fill_voxtel_ram(rig.bridge, 0xA5);
  launch(rig.bridge, "MDECCLEAR");
  EXPECT_EQ(differing_between(rig.bridge, 0x0200, 0x8000, 0), 0);
  // The text routine would have replaced the fill value with a right edge of 224.
  EXPECT_EQ(voxtel_word(rig.bridge, "M_TEXTRIGHTCLIP"), 0xA5A5) << "the text did not run";
}

TEST(LaunchDispatch, UnknownLaunchesAreListedOnceInOrder) {
  BridgeRig rig(launch_kit());
  // The trace is on while the repeated launch happens, so the capture also shows that an address
  // is reported once and not once per launch.
  const testing::ForcedTrace trace(kTraceLaunch);
  diagnostics::ScopedCapture capture;
  launch(rig.bridge, 0x05A123);
  launch(rig.bridge, 0x05A123);
  launch(rig.bridge, 0x01F000);
  EXPECT_EQ(rig.bridge.unknown_voxtel_launches(), (std::vector<uint32_t>{0x05A123, 0x01F000}));
  EXPECT_THAT(capture.lines(), ::testing::ElementsAre("voxtel-launch: unknown address=$05A123",
                                                      "voxtel-launch: unknown address=$01F000"));
}

TEST(LaunchDispatch, AbsentRoutineNeverMatches) {
  // With "MDECCLEAR" absent its usual address is an unknown launch, even the address 0.
  BridgeRig rig(launch_kit({"MDECCLEAR"}));
  fill_voxtel_ram(rig.bridge, 0xA5);
  launch(rig.bridge, routine("MDECCLEAR"));
  // Address 0 has to be tried as well: a missing symbol must not be mistaken for a routine that
  // lives at 0.
  launch(rig.bridge, 0x000000);
  EXPECT_EQ(rig.bridge.unknown_voxtel_launches(),
            (std::vector<uint32_t>{routine("MDECCLEAR"), 0x000000}));
  // 0x7E00 is the full size of the range, 0x8000 - 0x0200, so not one byte was cleared.
  EXPECT_EQ(nonzero_between(rig.bridge, 0x0200, 0x8000), 0x7E00);
}

TEST(LaunchDispatch, HalfBitmapClearNeedsItsFlag) {
  for (const bool with_symbol : {true, false}) {
    BridgeRig rig(with_symbol ? launch_kit() : launch_kit({"M_CLRBITMAPS"}));
    fill_voxtel_ram(rig.bridge, 0xA5);
    // The fill has put a non-zero value in the flag, so it has to be cleared before the launches.
    if (with_symbol) rig.bridge.write8(variable("M_CLRBITMAPS"), 0);
    launch(rig.bridge, "MCLRBITMAPS2");
    launch(rig.bridge, "MCLRBITMAPS3");
    // Neither half is cleared when the flag is 0, and neither is when the flag's symbol is absent.
    EXPECT_EQ(nonzero_between(rig.bridge, kBitmap, kBitmap + 0x5400), 0x5400)
        << "with the symbol: " << with_symbol;
  }
}

TEST(LaunchDispatch, ClearsStopAtTheEndOfCoprocessorRam) {
  testing::CartridgeKit kit = launch_kit({"BITMAP1"});
  // Puts the bitmap 0x2000 bytes before the end of the RAM. A clear of 0x4000 bytes would then run
  // to 0x12000, but it must stop at 0x10000 and not go on from address 0.
  kit.symbol("BITMAP1", 0x70E000);
  BridgeRig rig(kit);
  fill_voxtel_ram(rig.bridge, 0xA5);
  rig.bridge.write8(0x700022, 1);  // M_CLRBITMAPS
  launch(rig.bridge, "MCLRMAPSCREEN");
  EXPECT_EQ(nonzero_between(rig.bridge, 0xE000, 0x10000), 0);
  EXPECT_EQ(nonzero_between(rig.bridge, 0x0000, 0xE000), 0xE000) << "nothing wrapped";
  // Restores the area cleared by the first launch. It also overwrites the flag, which is why the
  // flag is written again.
  fill_voxtel_ram(rig.bridge, 0xA5);
  rig.bridge.write8(0x700022, 1);
  launch(rig.bridge, "MCLRBITMAPS3");  // starts at $10A00: beyond the end
  // Every byte must still be non-zero, and the flag's own 1 counts as such.
  EXPECT_EQ(nonzero_between(rig.bridge, 0x0000, 0x10000), 0x10000);
}

TEST(LaunchDispatch, FaceSpeakingFollowsTheCounters) {
  struct Case {
    uint8_t first;
    uint8_t second;
    bool speaking;
  };
  // A face speaks when its first counter is not 0 and its second is at least 5: 3 and 4 give
  // false, 3 and 5 give true. The value 200 would be negative as a signed byte, so the row also
  // shows that the comparison is unsigned.
  const Case cases[] = {{0, 9, false}, {3, 5, true}, {3, 4, false}, {1, 200, true}};
  for (const Case& c : cases) {
    BridgeRig rig(launch_kit());
    rig.bridge.write8(variable("MSG_COUNT1"), c.first);
    rig.bridge.write8(variable("MSG_COUNT2"), c.second);
    launch(rig.bridge, "MCOPYFACE");
    EXPECT_EQ(rig.bridge.dialogue_speaking(false), c.speaking)
        << int(c.first) << " " << int(c.second);
    EXPECT_EQ(rig.bridge.dialogue_speaking(true), std::nullopt);
  }
  // One of the two counters missing is enough to leave the answer unset.
  BridgeRig rig(launch_kit({"MSG_COUNT22"}));
  launch(rig.bridge, "MCOPYFACE2");
  EXPECT_EQ(rig.bridge.dialogue_speaking(true), std::nullopt)
      << "a missing counter changes nothing";
}

TEST(LaunchDispatch, ModelCaptureResetsThenLoads) {
  // Without these two symbols the vanishing point takes the fixed values 112 and 96 checked below.
  BridgeRig rig(launch_kit({"M_VANISHX", "M_VANISHY"}));
  Wdc65816& bridge = rig.bridge;
  NativeModelDrawState shown;
  // Plants an old model that differs from what the launch should produce. No variable set below
  // supplies shape_key, so its 0 at the end shows that the old state was reset first.
  shown.active = true;
  shown.shape = 0x9000;
  shown.shape_key = 7;
  bridge.set_native_model_draw(shown);
  // A shape pointer of 0 makes the model inactive, yet position, rotation and frame are still
  // loaded.
  set_voxtel_word(bridge, "M_SHAPEPTR", 0);
  set_voxtel_word(bridge, "M_BIGX", 0xFFFE);
  set_voxtel_word(bridge, "M_BIGY", 300);
  set_voxtel_word(bridge, "M_ROTY", 0x0140);
  set_voxtel_word(bridge, "M_FRAMENUM", 3);
  set_voxtel_word(bridge, "M_COLFRAME", 9);
  launch(bridge, "MSHOWOBJ3");
  const NativeModelDrawState& model = bridge.native_model_draw();
  EXPECT_FALSE(model.active);
  EXPECT_EQ(model.shape, 0);
  EXPECT_EQ(model.x, -2);
  EXPECT_EQ(model.y, 300);
  EXPECT_EQ(model.rotation_y, 0x0140);
  EXPECT_EQ(model.frame, 3);
  EXPECT_EQ(model.colour_frame, 9);
  EXPECT_EQ(model.vanish_x, 112);
  EXPECT_EQ(model.vanish_y, 96);
  EXPECT_EQ(model.shape_key, 0);
}

TEST(LaunchDispatch, DecompressorLaunch) {
  struct Case {
    const char* name;
    uint16_t end;
    uint16_t destination;
    uint16_t offset;
    std::vector<uint8_t> stored;  // at the destination; empty: nothing stored
  };
  // An end address below 0x8000 starts no decompression. The word offset is added to 16-bit units:
  // bytes 01 02 form 0x0201, which becomes 0x0301 and is stored as 01 03. In the last row 0xFFFD +
  // 3 is 0x10000, so the output just fits and M_DECEND wraps to 0.
  const Case cases[] = {
      {"bit 15 clear", 0x2000, 0x2000, 0, {}},
      {"plain", 0xA000, 0x2000, 0, {0x01, 0x02, 0x03}},
      {"word offset", 0xA000, 0x2000, 0x0100, {0x01, 0x03, 0x03}},
      {"ends at the top", 0xA000, 0xFFFD, 0, {0x01, 0x02, 0x03}},
  };
  for (const Case& c : cases) {
    BridgeRig rig(dispatch_kit());
    Wdc65816& bridge = rig.bridge;
    set_voxtel_word(bridge, "M_ENDDATA", c.end);
    bridge.write8(variable("M_ENDDATABNK"), 0x03);
    set_voxtel_word(bridge, "M_DECADDR", c.destination);
    set_voxtel_word(bridge, "M_DECOFFSET", c.offset);
    // A marker value that shows whether the launch wrote M_DECEND at all.
    set_voxtel_word(bridge, "M_DECEND", 0x5555);
    launch(bridge, "MDECRUNCH");
    if (c.stored.empty()) {
      EXPECT_EQ(voxtel_word(bridge, "M_DECEND"), 0x5555) << c.name;
      EXPECT_EQ(voxtel_word(bridge, "M_ENDDATA"), c.end) << c.name;
      continue;
    }
    std::vector<uint8_t> stored(c.stored.size());
    bridge.read_bytes(kVoxtelRam + c.destination, stored);
    EXPECT_EQ(stored, c.stored) << c.name;
    EXPECT_EQ(voxtel_word(bridge, "M_DECEND"), static_cast<uint16_t>(c.destination + 3)) << c.name;
    // M_ENDDATA moves from the end of the stream back to its first byte, while the bank stays the
    // same.
    EXPECT_EQ(voxtel_word(bridge, "M_ENDDATA"), 0xA000 - small_stream().size()) << c.name;
    EXPECT_EQ(bridge.peek_ram8(variable("M_ENDDATABNK")), 0x03) << c.name;
  }
}

TEST(LaunchDispatch, DecompressorOutputPastTheRamEndIsDropped) {
  const std::vector<uint8_t> data(0x2000, 0x77);
  const std::vector<uint8_t> stream = testing::crunch(data).lay_out(0x2000);
  testing::CartridgeKit kit = launch_kit();
  kit.bytes(0x03A000 - static_cast<uint32_t>(stream.size()), stream);
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  set_voxtel_word(bridge, "M_ENDDATA", 0xA000);
  bridge.write8(variable("M_ENDDATABNK"), 0x03);
  // 0x2000 bytes from 0xF000 would reach 0x11000, past the end of the RAM.
  set_voxtel_word(bridge, "M_DECADDR", 0xF000);
  launch(bridge, "MDECRUNCH");
  // Even the half that would fit is not stored, and neither pointer variable is updated.
  EXPECT_EQ(nonzero_between(bridge, 0xF000, 0x10000), 0);
  // Wrapped output would land from address 0 on. The check starts at 0x0100 because variables such
  // as the one at 0x0022 lie below that.
  EXPECT_EQ(nonzero_between(bridge, 0x0100, 0x1000), 0) << "nothing wrapped";
  EXPECT_EQ(voxtel_word(bridge, "M_ENDDATA"), 0xA000);
  EXPECT_EQ(voxtel_word(bridge, "M_DECEND"), 0);
}

TEST(LaunchDispatch, FailedDecompressionChangesNothingAndIsTraced) {
  BridgeRig rig(launch_kit());  // zeroes where the stream should be: an output length of 0
  Wdc65816& bridge = rig.bridge;
  set_voxtel_word(bridge, "M_ENDDATA", 0xA000);
  bridge.write8(variable("M_ENDDATABNK"), 0x03);
  set_voxtel_word(bridge, "M_DECADDR", 0x2000);
  const testing::ForcedTrace trace(kTraceLaunch);
  diagnostics::ScopedCapture capture;
  launch(bridge, "MDECRUNCH");
  EXPECT_EQ(voxtel_word(bridge, "M_ENDDATA"), 0xA000);
  EXPECT_EQ(voxtel_word(bridge, "M_DECEND"), 0);
  // The routine itself was recognised; a failure inside it does not make the launch unknown.
  EXPECT_TRUE(bridge.unknown_voxtel_launches().empty());
  // Exactly one line is expected. Only its start is compared, since the error text follows.
  EXPECT_THAT(capture.lines(), ::testing::ElementsAre(::testing::StartsWith(
                                   "voxtel-launch: decrunch-failed end=$03A000 error=\"")));
}

TEST(LaunchDispatch, BitmapFrameClear) {
  struct Case {
    const char* name;
    std::set<std::string> omitted;
    uint8_t flag;
    int left;  // non-zero bytes left in the $5400-byte frame
  };
  // Here a missing flag symbol counts as set and the frame is cleared, the opposite of the
  // launched half clears. Without the bitmap symbol there is no address to clear.
  const Case cases[] = {
      {"flag set", {}, 1, 0},
      {"flag clear", {}, 0, 0x5400},
      {"no flag symbol", {"M_CLRBITMAPS"}, 0, 0},
      {"no bitmap symbol", {"BITMAP1"}, 1, 0x5400},
  };
  for (const Case& c : cases) {
    BridgeRig rig(launch_kit(c.omitted));
    fill_voxtel_ram(rig.bridge, 0xA5);
    // Written by address because one case has no symbol for it, and after the fill, which would
    // overwrite it.
    rig.bridge.write8(0x700022, c.flag);  // M_CLRBITMAPS' offset
    // Called directly on the bridge, with no launch. It clears both halves of the bitmap at once,
    // and the byte after them must survive.
    rig.bridge.begin_voxtel_bitmap_frame();
    EXPECT_EQ(nonzero_between(rig.bridge, kBitmap, kBitmap + 0x5400), c.left) << c.name;
    EXPECT_EQ(nonzero_between(rig.bridge, kBitmap + 0x5400, kBitmap + 0x5401), 1) << c.name;
  }
}

// The geometry, planet and raster launches: run through the launch registers on one bridge and
// by calling the member directly on another, they must leave the same RAM behind.
struct MemberCase {
  const char* routine;
  void (*run)(Wdc65816::Impl& impl);
};

const MemberCase kMemberCases[] = {
    {"MROTPLANET", [](Wdc65816::Impl& i) { i.generate_rotating_horizontal_offsets(); }},
    {"MNOGRAD", [](Wdc65816::Impl& i) { i.generate_constant_horizontal_offsets(); }},
    {"MTUNNELGRAD", [](Wdc65816::Impl& i) { i.generate_tunnel_horizontal_offsets(); }},
    {"MWIBBLETUNNEL", [](Wdc65816::Impl& i) { i.generate_water_horizontal_offsets(); }},
    {"MWATER", [](Wdc65816::Impl& i) { i.generate_flat_water_horizontal_offsets(); }},
    {"MBHOLE",
     [](Wdc65816::Impl& i) {
       // MBHOLE, MNOISE, MLACED and MZIGZAG share this member and differ only in the start and end
       // of the table they pass.
       i.generate_animated_table_horizontal_offsets(i.sym.bholetab, i.sym.bholetabend);
     }},
    {"MNOISE",
     [](Wdc65816::Impl& i) {
       i.generate_animated_table_horizontal_offsets(i.sym.noisetab, i.sym.noisetabend);
     }},
    {"MOSC", [](Wdc65816::Impl& i) { i.generate_oscillation_horizontal_offsets(); }},
    {"MLACED",
     [](Wdc65816::Impl& i) {
       i.generate_animated_table_horizontal_offsets(i.sym.lacedtab, i.sym.lacedtabend);
     }},
    {"MZIGZAG",
     [](Wdc65816::Impl& i) {
       i.generate_animated_table_horizontal_offsets(i.sym.zigzagtab, i.sym.zigzagtabend);
     }},
    {"MCALLARCTAN16", [](Wdc65816::Impl& i) { i.calculate_arctangent16(); }},
    {"MINITDUST", [](Wdc65816::Impl& i) { i.initialize_dust(); }},
    {"MCROTWMATZXY16", [](Wdc65816::Impl& i) { i.calculate_world_matrix(); }},
    {"MWMATROTP16", [](Wdc65816::Impl& i) { i.rotate_world_point(); }},
    {"MDRAWSPRITE32", [](Wdc65816::Impl& i) { i.draw_planet_sprite32(); }},
    {"MUSPRITE", [](Wdc65816::Impl& i) { i.draw_planet_scaled_sprite(); }},
    {"MDRAWSPHERE", [](Wdc65816::Impl& i) { i.draw_planet_sphere(); }},
};

testing::CartridgeKit member_kit() {
  testing::CartridgeKit kit = launch_kit();
  // Adds the symbols these routines need to those of launch_kit(). Addresses in bank $02 are
  // cartridge tables, and those at $70xxxx are coprocessor RAM. The variable addresses are
  // repeated as numbers in set_member_inputs(), so change both together.
  const std::pair<const char*, uint32_t> names[] = {
      {"ARCTANTAB", 0x029000},       {"SINTAB16", 0x029400},       {"WATERSINETAB", 0x029800},
      {"WATERSINETABEND", 0x029810}, {"WSCTAB", 0x029900},         {"BHOLETAB", 0x029A00},
      {"BHOLETABEND", 0x029A40},     {"NOISETAB", 0x029B00},       {"NOISETABEND", 0x029B40},
      {"LACEDTAB", 0x029C00},        {"LACEDTABEND", 0x029C40},    {"ZIGZAGTAB", 0x029D00},
      {"ZIGZAGTABEND", 0x029D40},    {"TEXTUREADDRTAB", 0x029E00}, {"BG_SCROLLBUFFER", 0x706400},
      {"M_VIEWPOSX", 0x700050},      {"M_SCROLLXOFF", 0x700052},   {"M_SINEOFFSET", 0x700054},
      {"TESTK", 0x700056},           {"TESTK2", 0x700058},         {"TESTK3", 0x70005A},
      {"TESTK4", 0x70005C},          {"M_CNT", 0x70005E},          {"M_RAND", 0x700060},
      {"M_DUSTPNTS", 0x706800},      {"M_WMAT11", 0x700070},       {"MSPRITE", 0x700090},
      {"MSPR_PAL", 0x700092},        {"M_XC", 0x700094},           {"M_YC", 0x700096},
      {"M_RADIUS", 0x700098},        {"M_SPRSIZE", 0x70009A},      {"M_SPRXSCALE", 0x70009C},
      {"M_LXPOS", 0x70009E},         {"M_LYPOS", 0x7000A0},        {"M_LZPOS", 0x7000A2},
      {"M_SCALE", 0x7000A4},
  };
  for (const auto& [name, address] : names) kit.symbol(name, address);
  // Seeded table contents.
  std::mt19937 random(1234);
  // The fixed seed gives the same bytes on every run. The loop stops before $029E00, where the
  // texture table needs real pointers and not random ones.
  for (uint32_t address = 0x029000; address < 0x029E00; ++address) {
    kit.byte(address, static_cast<uint8_t>(random()));
  }
  // Three bytes per texture (low, high, bank), all at the seeded bytes of $039000 on.
  for (uint32_t k = 0; k < 64; ++k) {
    // Texture k starts at 0x9000 + 0x40 * k in bank $03, so the last one, k = 63, starts at
    // $039FC0. The seeded area below goes on to $03BFFF.
    kit.word(0x029E00 + 3 * k, static_cast<uint16_t>(0x9000 + 0x40 * k))
        .byte(0x029E02 + 3 * k, 0x03);
  }
  for (uint32_t address = 0x039000; address < 0x03C000; ++address) {
    kit.byte(address, static_cast<uint8_t>(random()));
  }
  return kit;
}

// Inputs of moderate size, the same on both sides.
void set_member_inputs(const std::function<void(uint32_t, uint16_t)>& set) {
  // The setter is passed in because the two sides store words differently: one through the
  // bridge's bus, the other straight into the rig. Both must receive the same list, or the
  // comparison means nothing.
  const std::pair<uint32_t, uint16_t> inputs[] = {
      {0x700010, 30},     {0x700012, 40},     {0x700014, 50},     {0x700034, 100},
      {0x700036, 0xFFC0}, {0x700038, 0x0400}, {0x70003A, 0x1234}, {0x70003C, 0x0800},
      {0x70003E, 0xF000}, {0x700050, 0x0140}, {0x700052, 3},      {0x700054, 5},
      {0x70005A, 2},      {0x70005C, 1},      {0x700090, 1},      {0x700092, 2},
      {0x700094, 100},    {0x700096, 90},     {0x700098, 12},     {0x70009A, 16},
      {0x70009C, 0x0100}, {0x70009E, 0x0100}, {0x7000A0, 0xFF00}, {0x7000A2, 0x0080},
      {0x7000A4, 0x0100},
  };
  for (const auto& [address, value] : inputs) set(address, value);
}

// RAM after a run, or the message of the exception it threw.
struct RunOutcome {
  std::vector<uint8_t> voxtel_ram;
  // The lower 0x2000 bytes are left out because the launch itself uses them, so they may differ
  // from a direct call.
  std::vector<uint8_t> upper_work_ram;  // above the stack page and the launch target
  std::optional<std::string> error;
};

TEST(LaunchDispatch, NativeRoutinesMatchTheirMembers) {
  // Both sides are built from this one kit, so they see identical tables and symbols.
  const testing::CartridgeKit kit = member_kit();
  for (const MemberCase& c : kMemberCases) {
    RunOutcome launched;
    {
      BridgeRig rig(kit);
      set_member_inputs([&](uint32_t a, uint16_t v) { rig.bridge.write16(a, v); });
      // An exception is kept as text, so it can be compared with the other side and the loop can
      // go on to the next routine.
      try {
        launch(rig.bridge, c.routine);
      } catch (const std::exception& error) {
        launched.error = error.what();
      }
      EXPECT_TRUE(rig.bridge.unknown_voxtel_launches().empty()) << c.routine;
      launched.voxtel_ram.resize(0x10000);
      rig.bridge.read_bytes(kVoxtelRam, launched.voxtel_ram);
      // 0x1E000 is the 0x20000 bytes of work RAM less the 0x2000 skipped at the bottom.
      launched.upper_work_ram.resize(0x1E000);
      rig.bridge.read_bytes(0x7E2000, launched.upper_work_ram);
    }
    RunOutcome direct;
    std::vector<uint8_t> before;
    {
      CoprocessorRig rig(kit);
      set_member_inputs([&](uint32_t a, uint16_t v) { rig.set_word(a, v); });
      // Copied after the inputs are set, so that the inputs themselves do not count as a change.
      before = rig.impl->coprocessor_ram;
      try {
        c.run(*rig.impl);
      } catch (const std::exception& error) {
        direct.error = error.what();
      }
      direct.voxtel_ram = rig.impl->coprocessor_ram;
      direct.upper_work_ram.assign(rig.impl->work_ram.begin() + 0x2000, rig.impl->work_ram.end());
    }
    EXPECT_EQ(launched.error, direct.error) << c.routine;
    EXPECT_TRUE(launched.voxtel_ram == direct.voxtel_ram) << c.routine;
    EXPECT_TRUE(launched.upper_work_ram == direct.upper_work_ram) << c.routine;
    // Two equal errors would pass the first comparison, so this also demands that there was none.
    EXPECT_EQ(direct.error, std::nullopt) << c.routine;
    // Two routines that both do nothing would match as well. A change in coprocessor RAM shows
    // that the inputs really made the routine work.
    EXPECT_TRUE(direct.voxtel_ram != before) << c.routine << " changed nothing";
  }
}

TEST(LaunchDispatch, SubmittedBitmapRunsTheThreeTransferSteps) {
  BridgeRig rig(launch_kit());
  rig.bridge.write8(0x7E0000, 0);
  rig.bridge.submit_voxtel_bitmap();
  EXPECT_EQ(rig.bridge.peek_ram8(0x7E0000), 0) << "codes 10, 12 and 14 ran";
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
