// The control codes of the map bytecode: the first byte of every record. All codes in use are
// even; a code missing here is an unsupported control.
#pragma once

#include <cstdint>

namespace zorvane::simulation {

enum class MapControl : uint8_t {
  kSpawn = 0,  // table spawn: wait, x, y, z offset, shape index, strategy index
  kEnd = 2,
  kLoop = 4,
  kNoEffect6 = 6,
  kNoEffect8 = 8,
  kSpawnLinked = 10,  // direct spawn with a linked object
  kRemoveShape = 12,
  kSetStageCount = 14,
  kRequestBackground = 16,
  kWait = 18,
  kMusic = 20,
  kDotsZero = 22,
  kDotsOne = 24,
  kDotsMinusOne = 26,
  kControl28 = 28,  // keeps its operand byte, nothing more
  kScriptFlag1On = 30,
  kScriptFlag1Off = 32,
  kScriptFlag2On = 34,
  kScriptFlag2Off = 36,
  kSpawnRotated = 38,  // table spawn with a z rotation
  kCall = 40,
  kReturn = 42,
  kCondition = 44,
  kJump = 46,
  kSetRotX = 48,
  kSetRotY = 50,
  kSetRotZ = 52,
  kSetBaseByte = 54,
  kSetBaseWord = 56,
  kSetBaseLong = 58,
  kSetPathByte = 60,
  kSetPathWord = 62,
  kSetPathWordAndByte = 64,
  kFadeIn = 66,
  kFadeOut = 68,
  kCopyBaseByte = 70,  // base byte = a console byte
  kCopyBaseWord = 72,
  kStoreObjectPointer = 74,
  kWaitForFadeOut = 76,
  kFastFadeIn = 78,
  kFastFadeOut = 80,
  kDisplayOff = 82,
  kDisplayOn = 84,
  kScriptFlag3Off = 86,
  kScriptFlag3On = 88,
  kSetStrategyFlag0 = 90,
  kWriteByte = 92,
  kWriteTwoBytes = 94,
  kWriteThreeBytes = 96,
  kSetBackground = 98,
  kWaitForBackground = 100,
  kSetBackgroundFlag3 = 102,
  kAddBaseByte = 104,  // base byte += a console byte
  kAddBaseWord = 106,
  kNoEffect108 = 108,
  kNoEffect110 = 110,
  kSpawnPacked = 112,  // table spawn, wait and z in sixteenths, x and y in quarters
  kSpawnDefaultShape = 116,
  kSpawnPackedDefaultShape = 118,
  kInline65816 = 120,
  kMapCodeCall = 122,
  kBranchIfBelow = 124,
  kBranchIfAbove = 126,
  kBranchIfEqual = 128,
  kSendMessage = 130,
  kSetStrategyFlag3 = 132,
  kSpawnDirect = 134,
  kSkipped = 136,
  kWaitSixteenths = 138,
  kSetStrategyWord2 = 140,
  kSendMessage2 = 142,
  kSendMessageX = 144,
  kSendMessageX2 = 146,
};

}  // namespace zorvane::simulation
