// Native replacements of the coprocessor's planet drawers: a lit, textured sphere, a 32 by 32
// sprite and a scaled sprite, drawn into the 128 by 128 planet picture of the coprocessor
// bitmap. Textures are 32 rows of 256 bytes in the ROM, one colour per byte's high nibble (the
// sphere) or per nibble (the sprites).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>

#include "assets/rom_image.h"
#include "diagnostics/console_address.h"
#include "simulation/console/bridge_impl.h"

namespace zorvane::simulation {
namespace {

using diagnostics::console_address;

constexpr int32_t kPictureSize = 128;
// Bit plane k of a pixel row lives at these byte offsets from the row's base (8bpp tiles).
constexpr std::array<uint16_t, 8> kPlaneOffsets = {0, 1, 16, 17, 32, 33, 48, 49};
constexpr uint32_t kTextureRowBytes = 256;
constexpr uint32_t kLastTextureIndex = 31;  // the sprites read 32 rows of 32 texels
constexpr int32_t kSpriteSize = 32;
constexpr uint16_t kDitherTaps = 0xA63D;

bool on_picture(int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < kPictureSize && y < kPictureSize;
}

constexpr uint16_t dither_step(uint16_t state) {
  return static_cast<uint16_t>((state << 1) ^ ((state & 0x8000) != 0 ? kDitherTaps : 0));
}

// The dither step is linear over GF(2), so n steps are the product of its powers 2^k for the
// set bits of n. Each power is held as the images of the 16 single-bit states.
using DitherMap = std::array<uint16_t, 16>;

constexpr uint16_t apply_dither_map(const DitherMap& map, uint16_t state) {
  uint16_t result = 0;
  for (uint32_t bit = 0; bit < 16; ++bit) {
    if ((state >> bit) & 1) result ^= map[bit];
  }
  return result;
}

constexpr std::array<DitherMap, 32> kDitherPowers = [] {
  std::array<DitherMap, 32> powers{};
  for (uint32_t bit = 0; bit < 16; ++bit) {
    powers[0][bit] = dither_step(static_cast<uint16_t>(1u << bit));
  }
  for (uint32_t k = 1; k < powers.size(); ++k) {
    for (uint32_t bit = 0; bit < 16; ++bit) {
      powers[k][bit] = apply_dither_map(powers[k - 1], powers[k - 1][bit]);
    }
  }
  return powers;
}();

uint16_t advance_dither(uint16_t state, uint32_t steps) {
  for (uint32_t k = 0; steps != 0; ++k, steps >>= 1) {
    if ((steps & 1) != 0) state = apply_dither_map(kDitherPowers[k], state);
  }
  return state;
}

// The largest w with w^2 <= value (value >= 0).
int64_t integer_sqrt(int64_t value) {
  auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

// The 24-bit ROM address of a planet texture: three bytes (low, high, bank) per entry.
uint32_t texture_address(const Wdc65816::Impl& impl, uint32_t entry) {
  const uint32_t at = impl.sym.textureaddrtab + 3 * entry;
  const assets::RomImage& rom = impl.rom;
  return rom.read8(at) | (rom.read8(at + 1) << 8) | (rom.read8(at + 2) << 16);
}

// Sprites 52-56 and those with bit 7 set are planets: the sprite drawers show the sphere.
bool draw_sphere_instead(Wdc65816::Impl& impl) {
  const auto low = static_cast<uint8_t>(impl.coprocessor_word(impl.sym.msprite));
  if ((low & 0x80) == 0 && (low < 52 || low > 56)) return false;
  impl.set_coprocessor_word(impl.sym.msprite, low & 0x7F);
  impl.draw_planet_sphere();
  return true;
}

// The shade bits of a sphere pixel: the brightness (1.0 = 32768) plus up to eight units of
// dither, taken as a signed byte of 1/128 steps; the dither breaks the bands' edges up.
uint8_t sphere_shade(long brightness, uint16_t dither) {
  const auto level = static_cast<int8_t>(
      static_cast<uint8_t>((static_cast<uint64_t>(brightness) + 8u * (dither & 0xFF)) >> 8));
  const int32_t magnitude = std::abs(static_cast<int32_t>(level));
  if (magnitude >= 127) return 0;
  const auto band = static_cast<uint8_t>((2 * magnitude) & 0xF0);
  return band == 0 ? 0xE0 : static_cast<uint8_t>(band ^ 0xF0);
}

// The texture indices min(size x i / count, 31) that i = 0 .. count - 1 reaches, ascending.
struct TextureIndices {
  std::array<uint32_t, kLastTextureIndex + 1> values{};
  uint32_t count = 0;
};

uint32_t texture_index(int64_t size, int64_t count, int64_t i) {
  return static_cast<uint32_t>(std::min<int64_t>(size * i / count, kLastTextureIndex));
}

TextureIndices reached_indices(int64_t size, int64_t count) {
  TextureIndices reached;
  for (int64_t t = 0; t <= kLastTextureIndex; ++t) {
    const int64_t first = (t * count + size - 1) / size;  // the first i with size x i / count >= t
    if (first >= count) break;
    const uint32_t value = texture_index(size, count, first);
    if (reached.count == 0 || reached.values[reached.count - 1] != value) {
      reached.values[reached.count++] = value;
    }
  }
  return reached;
}

// Draws entry "MSPRITE" of the texture table scaled from `size` texels to `count` pixels per
// side, centred on "M_XC", "M_YC", in the palette "MSPR_PAL".
void draw_sprite(Wdc65816::Impl& impl, int32_t size, int32_t count) {
  const uint16_t sprite = impl.coprocessor_word(impl.sym.msprite);
  const uint32_t source = texture_address(impl, sprite);
  const uint8_t palette = impl.coprocessor_byte(impl.sym.mspr_pal);
  const uint32_t shift = (sprite & 0x20) != 0 ? 4 : 0;
  const int64_t left = static_cast<int16_t>(impl.coprocessor_word(impl.sym.m_xc)) - count / 2;
  const int64_t top = static_cast<int16_t>(impl.coprocessor_word(impl.sym.m_yc)) - count / 2;

  // The coprocessor read a texel for every pixel, drawn or not, so a bad texture address fails
  // even when the sprite is off the picture. Reading each texel the sprite can reach, in the
  // order the pixels reach them, fails with the same texel first; the drawing below then only
  // visits the pixels on the picture, however large the scale.
  const TextureIndices rows = reached_indices(size, count);
  const TextureIndices columns = reached_indices(size, count);
  for (uint32_t r = 0; r < rows.count; ++r) {
    for (uint32_t c = 0; c < columns.count; ++c) {
      impl.texture_byte(sprite, source, rows.values[r] * kTextureRowBytes + columns.values[c]);
    }
  }

  const int64_t first_row = std::max<int64_t>(0, -top);
  const int64_t last_row = std::min<int64_t>(count - 1, kPictureSize - 1 - top);
  const int64_t first_column = std::max<int64_t>(0, -left);
  const int64_t last_column = std::min<int64_t>(count - 1, kPictureSize - 1 - left);
  for (int64_t i = first_row; i <= last_row; ++i) {
    const uint32_t row = texture_index(size, count, i) * kTextureRowBytes;
    for (int64_t k = first_column; k <= last_column; ++k) {
      const uint8_t texel = impl.texture_byte(sprite, source, row + texture_index(size, count, k));
      const uint8_t nibble = (texel >> shift) & 0x0F;
      if (nibble == 0) continue;
      impl.plot_planet_pixel(static_cast<int32_t>(left + k), static_cast<int32_t>(top + i),
                             static_cast<uint8_t>((palette << 4) | nibble));
    }
  }
}

// The coprocessor's signed size variables: anything below 2 counts as 1.
int32_t size_at_least_one(uint16_t word) {
  const int32_t value = static_cast<int16_t>(word);
  return value < 2 ? 1 : value;
}

}  // namespace

uint8_t Wdc65816::Impl::texture_byte(uint16_t sprite, uint32_t source, uint32_t offset) const {
  try {
    return rom.read8(source + offset);
  } catch (const std::out_of_range& error) {
    throw std::out_of_range(
        std::string(error.what()) + " (texture sprite=" + console_address(sprite) +
        ", source=" + console_address(source) + ", offset=" + console_address(offset) + ")");
  }
}

void Wdc65816::Impl::plot_planet_pixel(int32_t x, int32_t y, uint8_t colour) {
  if (!on_picture(x, y)) return;
  // 8 by 8 tiles of 64 bytes, 16 tiles down each column of tiles; two bytes per pixel row.
  const uint32_t tile = static_cast<uint32_t>((x >> 3) * 16 + (y >> 3));
  const uint32_t row_base = sym.bitmap1 + tile * 64 + static_cast<uint32_t>(y & 7) * 2;
  const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
  for (uint32_t plane = 0; plane < kPlaneOffsets.size(); ++plane) {
    uint8_t& byte = coprocessor_ram[(row_base + kPlaneOffsets[plane]) & 0xFFFF];
    byte = ((colour >> plane) & 1) != 0 ? (byte | bit) : (byte & ~bit);
  }
}

void Wdc65816::Impl::draw_planet_sphere() {
  const uint16_t sprite = coprocessor_byte(sym.msprite) & 0x7F;
  const uint32_t source = texture_address(*this, sprite);
  const int64_t xc = static_cast<int16_t>(coprocessor_word(sym.m_xc));
  const int64_t yc = static_cast<int16_t>(coprocessor_word(sym.m_yc));
  const int64_t radius = size_at_least_one(coprocessor_word(sym.m_radius));
  const double scale = static_cast<double>(radius);

  const auto signed_word = [this](uint32_t symbol) {
    return static_cast<double>(static_cast<int16_t>(coprocessor_word(symbol)));
  };
  double lx = signed_word(sym.m_lxpos) - signed_word(sym.m_bigx);
  double ly = signed_word(sym.m_lypos) - signed_word(sym.m_bigy);
  double lz = signed_word(sym.m_lzpos) - signed_word(sym.m_bigz);
  const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
  if (length == 0) {
    lx = 0, ly = 0, lz = 1;
  } else {
    lx /= length, ly /= length, lz /= length;
  }
  const double brightness = std::min(1.0, coprocessor_word(sym.m_scale) / 32768.0);

  const auto turn = [this](uint32_t symbol) {
    return coprocessor_word(symbol) * (2 * std::numbers::pi / 65536);
  };
  const double ax = turn(sym.m_rotx), ay = turn(sym.m_roty), az = turn(sym.m_rotz);
  const double sx = std::sin(ax), cx = std::cos(ax);
  const double sy = std::sin(ay), cy = std::cos(ay);
  const double sz = std::sin(az), cz = std::cos(az);
  const std::array<double, 3> u = {cx * cz, sz * cx, -sx};
  const std::array<double, 3> v = {sy * sz * sx + cy * cz, sy * cz * sx - cy * sz, cx * sy};

  // The texel of in-circle pixel (i, j) and its height s on the unit sphere.
  struct Surface {
    double p, q, s;
    uint8_t texel;
  };
  const auto surface = [&](int64_t i, int64_t j) {
    const double p = static_cast<double>(j) / scale;
    const double q = static_cast<double>(-i) / scale;
    const double s = std::sqrt(std::max(0.0, 1 - p * p - q * q));
    const auto row = static_cast<int64_t>(std::floor((u[2] * s + u[1] * p + u[0] * q) * 32 + 16));
    const auto column =
        static_cast<int64_t>(std::floor((v[2] * s + v[0] * p + v[1] * q) * 32 + 16));
    const auto offset = static_cast<uint32_t>((row & 31) * kTextureRowBytes + (column & 63));
    return Surface{p, q, s, texture_byte(sprite, source, offset)};
  };

  // The coprocessor walked every pixel of the circle, reading the texture, however far off the
  // picture; a damaged radius made that billions of pixels. Only rows and columns on the
  // picture are visited here. Its first texture read (the top of the circle) is still made, so
  // a bad texture address fails the same way whether or not the planet is visible.
  surface(-radius, 0);
  const int64_t first_row = std::max(-radius, -yc);
  const int64_t last_row = std::min(radius, kPictureSize - 1 - yc);
  for (int64_t i = first_row; i <= last_row; ++i) {
    const int64_t y = yc + i;
    const int64_t half_width = integer_sqrt(radius * radius - i * i);
    const int64_t first_column = std::max(-half_width, -xc);
    const int64_t last_column = std::min(half_width, kPictureSize - 1 - xc);
    if (first_column > last_column) continue;
    // The dither state steps once per in-circle pixel from its row's seed; skip the pixels left
    // of the picture in one jump.
    auto dither = static_cast<uint16_t>(y * 10240 + xc - radius);
    dither = advance_dither(dither, static_cast<uint32_t>(first_column + half_width));
    for (int64_t j = first_column; j <= last_column; ++j) {
      const Surface point = surface(i, j);
      dither = dither_step(dither);
      const double light = point.p * lx + point.q * ly + point.s * lz;
      const uint8_t shade = sphere_shade(std::lround(light * brightness * 32768), dither);
      const auto colour = static_cast<uint8_t>(shade | (point.texel >> 4));
      if (colour != 0) {
        plot_planet_pixel(static_cast<int32_t>(xc + j), static_cast<int32_t>(y), colour);
      }
    }
  }
}

void Wdc65816::Impl::draw_planet_sprite32() {
  if (draw_sphere_instead(*this)) return;
  draw_sprite(*this, kSpriteSize, kSpriteSize);
}

void Wdc65816::Impl::draw_planet_scaled_sprite() {
  if (draw_sphere_instead(*this)) return;
  draw_sprite(*this, size_at_least_one(coprocessor_word(sym.m_sprsize)),
              size_at_least_one(coprocessor_word(sym.m_sprxscale)));
}

void Wdc65816::draw_planet_sphere(uint16_t sprite) {
  impl_->set_coprocessor_word(impl_->sym.msprite, sprite);
  impl_->draw_planet_sphere();
}

}  // namespace zorvane::simulation
