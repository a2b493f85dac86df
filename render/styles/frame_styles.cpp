#include "render/styles/frame_styles.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/styles/colour_kernel_kit.h"
#include "render/styles/colour_styles.h"
#include "render/styles/distortions.h"
#include "render/styles/special_fx.h"
#include "render/styles/style_frame.h"
#include "render/styles/style_kernels.h"
#include "render/styles/style_planes.h"

namespace zorvane::render {
namespace {

enum class StylePath : uint8_t { kNone, kColour, kDistortion, kSpecial };

StylePath path_of(uint8_t id) {
  // OFF, the retired CROSSHATCH and the reflective materials never draw here; the persistence
  // modes belong to their own pass; ids past the catalogue draw nothing.
  if (id == 0 || id == 26 || is_reflective_material(id) || id == 46 || id == 47 ||
      id >= kEffectCount) {
    return StylePath::kNone;
  }
  if (is_sampled_special_effect(id)) return StylePath::kSpecial;
  if (is_remapping_distortion(id)) return StylePath::kDistortion;
  return StylePath::kColour;
}

// One class's style: its id, strength and forms (none when it draws nothing).
struct ClassStyle {
  uint8_t id = 0;
  int strength = 0;
  StyleRun run = nullptr;
  StyledPixel pixel = nullptr;
  StyleProgram program;

  bool draws() const { return run != nullptr; }
};

ClassStyle settle(Effect effect, uint8_t strength) {
  const uint8_t id = effect_id(effect);
  if (strength == 0) return {};
  ClassStyle style;
  style.id = id;
  style.strength = std::min<int>(strength, 100);
  switch (path_of(id)) {
    case StylePath::kColour:
      style.run = colour_style_run(id);
      style.pixel = colour_styled_pixel(id);
      style.program = colour_style_program(id);
      return style;
    case StylePath::kDistortion:
      style.run = distortion_run(id);
      style.pixel = distortion_styled_pixel(id);
      style.program = distortion_program(id);
      return style;
    case StylePath::kSpecial:
      style.run = special_fx_run(id);
      style.pixel = special_fx_styled_pixel(id);
      style.program = special_fx_program(id);
      return style;
    case StylePath::kNone:
      break;
  }
  return {};
}

// The plain pass: each row cut into runs of one class; HUD runs and classes without a style are
// skipped.
struct PlainPass {
  StyleFrame frame;
  uint8_t* target;
  ClassStyle model;
  ClassStyle world;
  float time;

  void rows(uint32_t first, uint32_t end) const {
    for (int64_t y = first; y < end; ++y) {
      const uint8_t* tags = frame.tags + frame.index(0, y);
      int64_t x = 0;
      while (x < frame.width) {
        const PixelClass own = pixel_class(tags[x]);
        int64_t run_end = x + 1;
        while (run_end < frame.width && pixel_class(tags[run_end]) == own) ++run_end;
        const ClassStyle& style = own == PixelClass::kWorld ? world : model;
        if (own != PixelClass::kHud && style.draws()) {
          style.run(frame, y, x, run_end, own, style.strength, time, target);
        }
        x = run_end;
      }
    }
  }
};

// The fast pass: each row span styled by the kernels of the classes present in it, then blended.
// Unless the planes were built for the whole frame first, each chunk builds them as it goes,
// `around` rows ahead of the row it styles; the `around` rows at either end of every chunk were
// built first (a neighbouring chunk reads them while this one may be styling them).
struct FastPass {
  StyleRowInput model_input;
  StyleRowInput world_input;
  const ClassStyle* model;
  const ClassStyle* world;
  uint8_t* target;
  const uint8_t* tags;
  const WritablePlanes* planes;
  bool planes_ready;
  int64_t around;

  void build(int64_t first, int64_t end) const {
    if (first < end) {
      build_style_rows(target, tags, model_input.frame.width, static_cast<uint32_t>(first),
                       static_cast<uint32_t>(end), nullptr, *planes);
    }
  }

  // The rows a chunk's neighbours read: its first and last `around` rows.
  void build_chunk_ends(uint32_t first, uint32_t end) const {
    const int64_t head = std::min<int64_t>(first + around, end);
    build(first, head);
    build(std::max<int64_t>(end - around, head), end);
  }

  void rows(uint32_t first, uint32_t end) const {
    const StyleFrame& f = model_input.frame;
    uint32_t model_styled[colour_kernels::kSpan];
    uint32_t world_styled[colour_kernels::kSpan];
    StyleRowCache model_cache, world_cache;
    StyleRowInput model_in = model_input, world_in = world_input;
    model_in.cache = &model_cache;
    world_in.cache = &world_cache;
    // Spans of equal width, so none is narrower than the kernels' groups.
    const int64_t spans = (f.width + colour_kernels::kSpan - 1) / colour_kernels::kSpan;
    const int64_t span = (f.width + spans - 1) / spans;
    int64_t built = around == 0 ? first : std::min<int64_t>(first + around, end);
    const int64_t tail = std::max<int64_t>(int64_t{end} - around, built);
    for (int64_t y = first; y < end; ++y) {
      if (!planes_ready) {
        const int64_t ahead = std::min(std::max(y + around + 1, built), tail);
        build(built, ahead);
        built = ahead;
      }
      for (int64_t x = 0; x < f.width; x += span) {
        const int64_t stop = std::min(f.width, x + span);
        const size_t at = f.index(x, y);
        const uint8_t* classes = model_input.planes.classes + at;
        const auto present = [&](PixelClass c) {
          return std::memchr(classes, static_cast<int>(c), static_cast<size_t>(stop - x)) !=
                 nullptr;
        };
        const uint32_t* model_row = nullptr;
        const uint32_t* world_row = nullptr;
        const bool models = model->draws() && present(PixelClass::kModel);
        const bool worlds = world->draws() && present(PixelClass::kWorld);
        if (models || (worlds && world->id == model->id)) {
          model->program.kernel(model_in, y, x, stop, model_styled);
          model_row = model_styled;
        }
        if (worlds) {
          if (world->id == model->id && model_row != nullptr) {
            world_row = model_row;
          } else {
            world->program.kernel(world_in, y, x, stop, world_styled);
            world_row = world_styled;
          }
        }
        if (!models) model_row = nullptr;
        blend_styled_span(target + 4 * at, classes, model_row, model->strength, world_row,
                          world->strength, stop - x, target + 4 * at);
      }
    }
  }
};

// Runs `rows` over the frame's rows, on the pool when there is one.
template <typename Rows>
void over_rows(RowWorkers* workers, uint32_t height, const Rows& rows) {
  if (workers != nullptr) {
    workers->parallel_rows(height, rows);
  } else {
    rows(0, height);
  }
}

bool nothing_to_draw(const ClassStyle& model, const ClassStyle& world, const Framebuffer& frame,
                     const std::vector<uint8_t>& rgba) {
  return (!model.draws() && !world.draws()) || !frame_matches(frame, rgba.size()) || rgba.empty();
}

}  // namespace

void apply_effect(Effect model_effect, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                  std::vector<uint8_t>& scratch, uint8_t model_strength, Effect world_effect,
                  uint8_t world_strength, float time, RowWorkers* workers) {
  ClassStyle model = settle(model_effect, model_strength);
  ClassStyle world = settle(world_effect, world_strength);
  if (nothing_to_draw(model, world, frame, rgba)) return;
  // The scratch holds the two classes' tables, then the copy of the frame (when a kernel needs
  // one) and the planes. It never shrinks, so a frame of the same size reuses it as it is.
  const size_t pixels = size_t{frame.width} * frame.height;
  std::vector<uint8_t> own_work;
  std::vector<uint8_t>& work = &scratch == &rgba ? own_work : scratch;
  const size_t most = 2 * sizeof(StyleTables) + rgba.size() +
                      style_plane_bytes(pixels, model.program.planes | world.program.planes);
  if (work.size() < most) work.resize(most);
  auto* model_tables = new (work.data()) StyleTables;
  auto* world_tables = new (work.data() + sizeof(StyleTables)) StyleTables;
  const StyleFrame sized{nullptr, frame.layer_tags.data(), frame.width, frame.height, frame.scale};
  // A style whose tables cannot hold this frame takes its plain row.
  const auto prepare = [&](ClassStyle& style, StyleTables* tables) {
    if (!style.draws() || style.program.prepare == nullptr) return;
    if (!style.program.prepare(style.id, sized, time, *tables)) style.program = plain_program();
  };
  prepare(model, model_tables);
  prepare(world, world_tables);
  // A class without a style borrows the other's kernel so the pass has one to hand; its strength
  // stays 0 and it never draws.
  if (!model.draws()) model.program = world.program, model.pixel = world.pixel;
  if (!world.draws()) world.program = model.program, world.pixel = model.pixel;

  // Kernels read the pixels they style from the frame itself, each span before it is blended.
  // Kernels that read other pixels' colours get a copy of the frame, with the planes, finished
  // before any row is styled; the others get the planes, built as the rows are styled.
  const uint32_t planes = model.program.planes | world.program.planes;
  const bool whole_copy =
      model.program.needs_copy || world.program.needs_copy || frame.width < 16 || frame.scale > 16;
  const int64_t around =
      int64_t{std::max(model.program.cells_around, world.program.cells_around)} * frame.scale;
  uint8_t* copy = work.data() + 2 * sizeof(StyleTables);
  const WritablePlanes writable =
      carve_style_planes(copy + (whole_copy ? rgba.size() : 0), pixels, planes);
  uint8_t* source = whole_copy ? copy : rgba.data();
  if (whole_copy) {
    over_rows(workers, frame.height, [&](uint32_t first, uint32_t end) {
      build_style_rows(rgba.data(), frame.layer_tags.data(), frame.width, first, end, source,
                       writable);
    });
  }

  const StyleFrame view{source, frame.layer_tags.data(), frame.width, frame.height, frame.scale};
  const FastPass pass{{view, writable.view(), model_tables, model.pixel, time},
                      {view, writable.view(), world_tables, world.pixel, time},
                      &model,
                      &world,
                      rgba.data(),
                      frame.layer_tags.data(),
                      &writable,
                      whole_copy,
                      around};
  // The pool cuts the rows into the same chunks on every call with the same row count.
  if (!whole_copy && around != 0) {
    over_rows(workers, frame.height,
              [&pass](uint32_t first, uint32_t end) { pass.build_chunk_ends(first, end); });
  }
  over_rows(workers, frame.height,
            [&pass](uint32_t first, uint32_t end) { pass.rows(first, end); });
}

void apply_effect_reference(Effect model_effect, const Framebuffer& frame,
                            std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                            uint8_t model_strength, Effect world_effect, uint8_t world_strength,
                            float time) {
  const ClassStyle model = settle(model_effect, model_strength);
  const ClassStyle world = settle(world_effect, world_strength);
  if (nothing_to_draw(model, world, frame, rgba)) return;
  std::vector<uint8_t> own_copy;
  std::vector<uint8_t>& copy = &scratch == &rgba ? own_copy : scratch;
  copy.assign(rgba.begin(), rgba.end());
  const PlainPass pass{
      {copy.data(), frame.layer_tags.data(), frame.width, frame.height, frame.scale},
      rgba.data(),
      model,
      world,
      time};
  pass.rows(0, frame.height);
}

}  // namespace zorvane::render
