// Height-field terrain in place of the console's flat ground: square patches of 4 x 4 cells of
// 128 units (5 x 5 vertices) generated as ordinary models, cached while the frame driver keeps
// requesting them, and concatenated into batch models of up to ten patches so fewer draws are
// needed. The y axis points down: heights are zero or negative.
//
// Patches far from the camera are asked for at a lower detail: 2 x 2 cells of 256 units (detail
// 1) or one cell of 512 (detail 0), sampling the same heights at every other or every fourth
// vertex, so a coarse patch's corners meet its finer neighbours' exactly.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "assets/shape.h"

namespace zorvane::render {

class EnhancedTerrain {
 public:
  static constexpr uint32_t kFullDetail = 2;

  struct Key {
    int32_t x = 0;
    int32_t z = 0;
    uint32_t kind = 0;
    uint32_t detail = kFullDetail;
    auto operator<=>(const Key&) const = default;
  };

  struct Patch {
    assets::Shape shape;
    Key key;
  };

  struct Batch {
    assets::Shape shape;
    int32_t x = 0;  // grid position of the first patch
    int32_t z = 0;
    uint64_t count = 0;

    // False when the patch would pass the byte-index vertex budget or has other colours.
    bool append(const Patch& patch);
  };

  // The cached patch (built on first use) with its four colour words rewritten: word k holds
  // the low four bits of colours[k] in both halves, a solid undithered colour. Details above
  // kFullDetail count as kFullDetail.
  Patch& patch(int32_t x, int32_t z, uint32_t kind, uint32_t detail,
               const std::array<uint8_t, 4>& colours);
  static assets::Shape make_shape(int32_t x, int32_t z, uint32_t kind,
                                  uint32_t detail = kFullDetail);
  static double height(int32_t cell_x, int32_t cell_z, double fraction_x, double fraction_z,
                       uint32_t kind);

  void begin_frame();
  // Drops every cached patch not requested since begin_frame.
  void end_frame();

  size_t cached_patches() const { return cache_.size(); }

 private:
  std::map<Key, Patch> cache_;
  std::vector<Key> touched_;
};

}  // namespace zorvane::render
