// The demo cartridge's text renderer, trigonometry and panel texts for the overlay tests, built
// once per test program, and small framebuffer helpers.
#pragma once

#include <cstdint>
#include <optional>

#include "app/driver/frame/presentation_symbols.h"
#include "render/software/framebuffer.h"
#include "render/software/software_renderer.h"
#include "render/sprites/sprite_renderer.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/math/trig_tables.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app::overlay_test {

struct OverlayKit {
  explicit OverlayKit(bool ov)
      : edition(testing::demo_edition(ov)),
        symbols(bind_presentation_symbols(edition.symbols, ov, false)),
        text(edition.rom, edition.symbols) {
    // The tables are filled here, after all members exist; a kit is complete only once its
    // constructor has returned.
    trig.load(edition.rom, edition.symbols);
  }

  // This must stay ahead of symbols and text: members are initialised in declaration order, and
  // both are built from the edition.
  testing::DemoEdition edition;
  PresentationSymbols symbols;
  render::ScaledTextRenderer text;
  simulation::TrigTables trig;
  render::SoftwareRenderer models{render::RenderSettings{}};
  render::SpriteRenderer sprites;
};

// Built on the first call and then shared by all tests of the program, so it is handed out as
// const.
inline const OverlayKit& retail_kit() {
  static const OverlayKit kit(false);
  return kit;
}

inline const OverlayKit& ov_kit() {
  static const OverlayKit kit(true);
  return kit;
}

// The point must lie inside the framebuffer. Rows follow one another, so (3, 2) at width 256 is
// index 515.
inline uint8_t at(const render::Framebuffer& fb, int32_t x, int32_t y) {
  return fb.pixels[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)];
}

inline bool blank(const render::Framebuffer& fb) {
  for (const uint8_t p : fb.pixels) {
    if (p != 0) return false;
  }
  return true;
}

// The smallest box around the pixels where two framebuffers of one size differ.
struct Box {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;  // exclusive
  int32_t bottom = 0;
  bool operator==(const Box&) const = default;
};

// Returns no box when the pixels are equal. The loops run over the size of a, so b must have the
// same size.
inline std::optional<Box> difference_box(const render::Framebuffer& a,
                                         const render::Framebuffer& b) {
  std::optional<Box> box;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      if (at(a, int32_t(x), int32_t(y)) == at(b, int32_t(x), int32_t(y))) continue;
      const auto xi = static_cast<int32_t>(x);
      const auto yi = static_cast<int32_t>(y);
      if (!box) {
        // The first difference seeds the box; a single pixel at (4, 7) gives {4, 7, 5, 8}.
        box = Box{xi, yi, xi + 1, yi + 1};
        continue;
      }
      box->left = std::min(box->left, xi);
      box->top = std::min(box->top, yi);
      box->right = std::max(box->right, xi + 1);
      box->bottom = std::max(box->bottom, yi + 1);
    }
  }
  return box;
}

}  // namespace zorvane::app::overlay_test
