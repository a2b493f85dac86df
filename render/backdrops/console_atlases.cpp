// The atlases that follow the console's own colours and tiles: the palette rings, the tinted
// faces and the cloud limb masked by BG2's tiles.
#include <cmath>
#include <stdexcept>

#include "render/backdrops/atlas_pixels.h"
#include "render/backdrops/backdrop_atlases.h"
#include "render/backdrops/backdrop_palette.h"
#include "render/backdrops/backdrop_regions.h"
#include "render/backdrops/bg2_tiles.h"

namespace zorvane::render {

namespace {

Rgb expanded(uint16_t colour) {
  return as_rgb(expand_bgr555(colour));
}

// A zero seal marks the image as unfinished. The cache tests in the image methods reject it, so if
// a rebuild is cut short by an exception, the next call starts again instead of returning
// half-drawn pixels.
void reset_black(BackdropImage& image) {
  image.seal = 0;
  image.width = kAtlasSide;
  image.height = kAtlasSide;
  image.pixels.assign(size_t{kAtlasSide} * kAtlasSide, kOpaqueBlack);
}

// Each disc takes its colours from the BG2 tile under its centre. The region's coordinates count
// as layer pixels, and the shift turns them into tiles of 8 or 16 pixels. Bits 10-12 of the map
// word choose the palette: a word of 0x1400 gives palette 5, so entries 81 to 94 of colour memory
// are copied.
FacePlanetAtlas::Ramps face_ramps(const simulation::TaviPpuState& ppu) {
  FacePlanetAtlas::Ramps ramps{};
  const uint32_t shift = ppu.bg2_large_tiles ? 4 : 3;
  for (size_t i = 0; i < kFaceDiscs; ++i) {
    const AtlasRect& r = kFacePlanetRegions[i];
    const auto cx = static_cast<uint32_t>((r.x0 + r.x1) / 2);
    const auto cy = static_cast<uint32_t>((r.y0 + r.y1) / 2);
    const uint16_t word = vram_word(ppu, bg2_map_word_index(ppu, cx >> shift, cy >> shift));
    const uint32_t palette = (word >> 10) & 7;
    // Entries 0 and 15 stay zero, so a change to those console colours does not cause a rebuild.
    for (uint32_t k = 1; k <= 14; ++k) ramps[i][k] = ppu.cgram[16 * palette + k];
  }
  return ramps;
}

// The forty tiles of the cloud limb, four map rows of ten: each tile's map word, then its 32
// bytes of character data.
std::vector<uint8_t> cloud_key(const simulation::TaviPpuState& ppu) {
  std::vector<uint8_t> key;
  key.reserve(CloudLimbAtlas::kKeyBytes);
  // 1300 is 1024 + 8 * 32 + 20, which is column 20, row 40 of a map 32 tiles wide. In a 64-wide
  // map the screen holding row 40 is the third instead of the second, hence another 1024 words.
  const uint32_t first = 1300 + ((ppu.bg2_map_size & 1) != 0 ? 1024 : 0);
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t column = 0; column < 10; ++column) {
      const uint16_t word = vram_word(ppu, ppu.bg2_map_base + first + 32 * row + column);
      key.push_back(static_cast<uint8_t>(word));
      key.push_back(static_cast<uint8_t>(word >> 8));
      const uint32_t base = bg2_character_base(ppu, word);
      for (uint32_t b = 0; b < 32; ++b) key.push_back(ppu.vram[(base + b) & 0xFFFF]);
    }
  }
  return key;
}

// Colour index 1 is solid cloud, 15 none, 0 transparent; 80 x 32 cells.
std::array<float, 80 * 32> cloud_mask(const std::vector<uint8_t>& key) {
  std::array<float, 80 * 32> mask{};
  for (uint32_t tile = 0; tile < 40; ++tile) {
    // A record is 34 bytes, two of map word and 32 of character, and must match the layout
    // cloud_key writes.
    const uint8_t* record = key.data() + tile * 34;
    const auto word = static_cast<uint16_t>(record[0] | record[1] << 8);
    const uint8_t* bytes = record + 2;
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        // Bits 14 and 15 of the map word mirror the tile horizontally and vertically, so the
        // source pixel is flipped while the target cell stays put.
        const uint32_t px = (word & 0x4000) != 0 ? 7 - x : x;
        const uint32_t py = (word & 0x8000) != 0 ? 7 - y : y;
        const uint32_t bit = 7 - px;
        const uint32_t c = ((bytes[2 * py] >> bit) & 1) | ((bytes[2 * py + 1] >> bit) & 1) << 1 |
                           ((bytes[16 + 2 * py] >> bit) & 1) << 2 |
                           ((bytes[17 + 2 * py] >> bit) & 1) << 3;
        const uint32_t gx = (tile % 10) * 8 + x;
        const uint32_t gy = (tile / 10) * 8 + y;
        // Index 1 gives 14 / 14 = 1, index 8 gives 7 / 14 = 0.5 and index 15 gives 0. Index 0
        // needs its own case, because 0 ^ 15 would give 15 / 14, above full cover.
        mask[gy * 80 + gx] = c == 0 ? 0.0F : static_cast<float>(c ^ 15) / 14;
      }
    }
  }
  return mask;
}

// Cells outside the mask count as empty, so bilinear_mask can read one cell past an edge and the
// limb fades out there.
float mask_at(const std::array<float, 80 * 32>& mask, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= 80 || y >= 32) return 0;
  return mask[static_cast<size_t>(y * 80 + x)];
}

float bilinear_mask(const std::array<float, 80 * 32>& mask, float x, float y) {
  // Floor, not truncation, matters for negative positions: the first output column has x = -0.375,
  // which must give cell -1 and a weight of 0.625 for cell 0.
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  const auto x0 = static_cast<int64_t>(fx0);
  const auto y0 = static_cast<int64_t>(fy0);
  const float fx = x - fx0;
  const float fy = y - fy0;
  const float top = interpolate(mask_at(mask, x0, y0), mask_at(mask, x0 + 1, y0), fx);
  const float bottom = interpolate(mask_at(mask, x0, y0 + 1), mask_at(mask, x0 + 1, y0 + 1), fx);
  return interpolate(top, bottom, fy);
}

}  // namespace

const BackdropImage& RadialBackdrop::image(std::span<const uint16_t> palette) {
  if (palette.size() < 80) throw std::runtime_error("Radial backdrop palette is incomplete");
  std::array<uint16_t, 32> key;
  // Entries 48-79 form two ramps of 16 colours. Only these are compared, so changes elsewhere in
  // the palette keep the finished image.
  std::copy_n(palette.begin() + 48, 32, key.begin());
  if (output_.seal != 0 && key == key_) return output_;
  key_ = key;
  output_.seal = 0;
  output_.width = 1024;
  output_.height = 512;
  output_.pixels.assign(size_t{1024} * 512, kOpaqueBlack);
  // Periods of 992 columns and 496 rows: the image less the wrapped sampler's seam, so the
  // rings repeat without a visible seam.
  for (uint32_t i = 0; i < 512; ++i) {
    const double dy = std::remainder(i * 256.0 / 496 - 128, 256.0);
    for (uint32_t j = 0; j < 1024; ++j) {
      const double f = j * 512.0 / 992;
      // g numbers the nearest ring centre across and dx is the distance from it. Column 0 lies on
      // centre 0, column 496 on centre 1 and column 992 on centre 2; even centres use the first
      // ramp and odd ones the second, so column 992 matches column 0.
      const double g = std::floor((f + 128) / 256);
      const double dx = f - 256 * g;
      // One ramp step per 8 units of distance: at 20 units r is 2.5, halfway between entries 2 and
      // 3. The lower limit keeps entry 0 out of the rings, and the upper one holds the corners at
      // entry 15.
      const double r = std::clamp(std::sqrt(dx * dx + dy * dy) * 0.125, 1.0, 15.0);
      const auto k = static_cast<uint32_t>(r);
      const uint32_t ramp = static_cast<int64_t>(g) % 2 == 0 ? 0 : 16;
      const Rgb c =
          interpolate(expanded(key_[ramp + k]), expanded(key_[ramp + std::min(k + 1, 15U)]),
                      static_cast<float>(r - k));
      output_.pixels[size_t{i} * 1024 + j] = opaque(c);
    }
  }
  output_.seal_for_upload();
  return output_;
}

const BackdropImage& FacePlanetAtlas::image(const BackdropImage& face,
                                            const simulation::TaviPpuState& ppu) {
  const Ramps ramps = face_ramps(ppu);
  // The face's seal stands for its pixels, so a face changed without a new seal would keep the old
  // atlas.
  if (output_.seal != 0 && ramps == ramps_ && face_seal_ == face.seal) return output_;
  ramps_ = ramps;
  face_seal_ = face.seal;
  reset_black(output_);
  for (size_t i = 0; i < kFaceDiscs; ++i) {
    const AtlasRect& r = kFacePlanetRegions[i];
    // The disc is drawn at four times the region's size. Its width sets both dimensions, so
    // regions have to be square.
    const auto n = static_cast<uint32_t>(4 * (r.x1 - r.x0));
    const auto left = static_cast<uint32_t>(4 * r.x0);
    const auto top = static_cast<uint32_t>(4 * r.y0);
    for (uint32_t row = 0; row < n; ++row) {
      const float v =
          interpolate(0.034F, 0.947F, (static_cast<float>(row) + 0.5F) / static_cast<float>(n));
      for (uint32_t k = 0; k < n; ++k) {
        const float u =
            interpolate(0.037F, 0.963F, (static_cast<float>(k) + 0.5F) / static_cast<float>(n));
        const float red = flat(face, u, v)[0] / 240;
        // Bright red near entry 1, dark near entry 14.
        const float t = (red < 0 ? 1 : 1 - std::min(red, 1.0F)) * 13 + 1;
        // t runs from 1 to 14: a red of 120 gives 0.5 * 13 + 1 = 7.5, halfway between entries 7
        // and 8. The cap at 14 keeps the blend off entry 15, which face_ramps leaves at zero.
        const auto q = static_cast<uint32_t>(t);
        const Rgb c = interpolate(expanded(ramps_[i][q]), expanded(ramps_[i][std::min(q + 1, 14U)]),
                                  t - static_cast<float>(q));
        output_.pixels[size_t{top + row} * kAtlasSide + left + k] = opaque(c);
      }
    }
  }
  output_.seal_for_upload();
  return output_;
}

const BackdropImage& CloudLimbAtlas::image(const BackdropImage& first, const BackdropImage& second,
                                           const simulation::TaviPpuState& ppu) {
  // The key holds the tile data itself, so the mask is later decoded from key_ without reading
  // video memory again.
  std::vector<uint8_t> key = cloud_key(ppu);
  if (output_.seal != 0 && key == key_ && first_seal_ == first.seal && second_seal_ == second.seal)
    return output_;
  key_ = std::move(key);
  first_seal_ = first.seal;
  second_seal_ = second.seal;
  reset_black(output_);
  // Region A: the textured cloud disc, 192 pixels square at (320, 1056).
  for (uint32_t i = 0; i < 192; ++i) {
    const float v = (72 + 1115 * (static_cast<float>(i) + 0.5F) / 192) / kSourceSpan;
    for (uint32_t j = 0; j < 192; ++j) {
      const float u = (45 + 1175 * (static_cast<float>(j) + 0.5F) / 192) / kSourceSpan;
      output_.pixels[size_t{1056 + i} * kAtlasSide + 320 + j] = opaque(flat(first, u, v));
    }
  }
  // Region B: the limb, 320 x 128 pixels at (640, 1280), shaped by the console's tiles.
  const std::array<float, 80 * 32> mask = cloud_mask(key_);
  for (uint32_t y_out = 0; y_out < 128; ++y_out) {
    // Four output pixels cover one mask cell, with positions measured from cell centres.
    const float y = (static_cast<float>(y_out) + 0.5F) * 0.25F - 0.5F;
    for (uint32_t x_out = 0; x_out < 320; ++x_out) {
      const float x = (static_cast<float>(x_out) + 0.5F) * 0.25F - 0.5F;
      const float m = bilinear_mask(mask, x, y);
      const float texture = flat(second, (31 + 1185 * (x + 0.5F) / 80) / kSourceSpan,
                                 (29 + 1180 * (y + 0.5F) / 80) / kSourceSpan)[0];
      // The factor (1 - m) * m lets the texture show only on soft edges. It vanishes at m = 0 and
      // m = 1 and peaks at m = 0.5, where it shifts the value by at most 0.01875, about 5 grey
      // levels.
      const float value = clamp_unit(m + (texture / 255 - 0.5F) * 0.15F * (1 - m) * m);
      output_.pixels[size_t{1280 + y_out} * kAtlasSide + 640 + x_out] =
          opaque_grey(static_cast<uint32_t>(value * 255 + 0.5F));
    }
  }
  output_.seal_for_upload();
  return output_;
}

}  // namespace zorvane::render
