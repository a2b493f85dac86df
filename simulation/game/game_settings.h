// The kinds of the user's options that the simulation keeps in its host state. The widths are
// those of the save stream, so they never change.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::simulation {

// The presentation rates the options offer (frames per second); the settings file holds no other.
inline constexpr std::array<uint16_t, 8> kPresentationRates = {20, 30, 60, 90, 120, 240, 360, 480};

enum class TimingMode : uint32_t {
  kUnlocked = 0,  // every logic tick spans three video phases ("UNLOCKED 20 HZ")
  kOriginal = 1,  // the cartridge's own pacing for the current screen ("ORIGINAL")
};

// Canvas widths 256, 400, 360, 520 and 800; the last follows the window's shape.
enum class DisplayMode : uint32_t {
  kStandard4By3 = 0,
  kWide16By9 = 1,
  kWide16By10 = 2,
  kUltra21By9 = 3,
  kSuper32By9 = 4,
  kFitToScreen = 5,
};

enum class Experience : uint32_t {
  kOriginal = 0,  // the retail game
  kOv = 1,        // the enhanced edition
};

enum class AntiAliasingMode : uint8_t { kOff = 0, kLow = 1, kMedium = 2, kHigh = 3 };

// Numbered like the frame post-processing's filter selector.
enum class TwoDFilterMode : uint8_t {
  kOff = 0,
  kEdge = 1,
  kXbrz = 2,
  kSharpBilinear = 3,
  kCrt = 4,
  kScaleFx = 5,
};

enum class RendererMode : uint8_t { kGpu = 0, kSoftware = 1 };

enum class CrosshairColour : uint32_t {
  kGreen = 0,
  kWhite = 1,
  kBlue = 2,
  kRed = 3,
  kYellow = 4,
  kCyan = 5,
  kMagenta = 6,
  kOrange = 7,
};

// The internal render scale factor is the value plus one.
enum class RenderScale : uint8_t {
  kScale1 = 0,
  kScale2 = 1,
  kScale3 = 2,
  kScale4 = 3,
  kScale5 = 4,
  kScale6 = 5,
  kScale7 = 6,
  kScale8 = 7,
  kScale9 = 8,
  kScale10 = 9,
};

}  // namespace zorvane::simulation
