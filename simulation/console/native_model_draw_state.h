#pragma once

#include <cstdint>

namespace zorvane::simulation {

// The model the game last asked the coprocessor to draw; the driver draws it itself.
struct NativeModelDrawState {
  bool active = false;  // a shape was captured
  uint16_t shape = 0;   // 16-bit shape pointer; 0 is no model
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  uint16_t rotation_x = 0;  // the low byte is an angle of 256 steps per turn
  uint16_t rotation_y = 0;
  uint16_t rotation_z = 0;
  int16_t vanish_x = 0;
  int16_t vanish_y = 0;
  uint16_t frame = 0;
  uint16_t colour_frame = 0;
  uint16_t shape_key = 0;  // the model cache keys on (shape << 16) | shape_key
};

}  // namespace zorvane::simulation
