// A draw that fails part-way (here: any of its allocations) must leave the framebuffer's scale
// and current tag as it found them. The global allocation functions are replaced for this
// program so that the n-th allocation of a draw can be made to throw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "render/software/software_renderer.h"
#include "tests/support/model_kit.h"

namespace {

// Allocations left before one fails; negative: none fails.
thread_local int64_t allocations_until_failure = -1;

void* allocate(std::size_t size) {
  if (allocations_until_failure == 0) {
    allocations_until_failure = -1;  // one failure; the unwinding may allocate again
    throw std::bad_alloc();
  }
  if (allocations_until_failure > 0) --allocations_until_failure;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace zorvane::render {
namespace {

using testing::face;

TEST(ModelDrawAllocation, EveryFailingAllocationLeavesScaleAndTagAsTheyWere) {
  // A hi-res draw (its fills set the framebuffer's scale to 1) with polygons, a line, a
  // sprite face, diagnostics and a surface buffer: many allocation sites.
  assets::Shape shape = testing::flat_shape(
      {{0, 0, 0}, {0, 40, 0}, {40, 40, 0}, {40, 0, 0}, {60, 10, -300}, {20, 20, 10}});
  shape.colours.push_back(0x4001);
  shape.textures = {testing::texture(0x4001, 32, 32, 3)};
  shape.faces = {face({0, 1, 2, 3}, 0), face({0, 1, 4}, 3), face({2, 3}, 5), face({5}, 15, -1, 1),
                 face({0, 2, 3}, 15)};
  RenderSettings settings;
  settings.scale = 2;
  const SoftwareRenderer renderer(settings);
  RenderDiagnostics diagnostics;
  SurfaceBuffer surface;
  surface.resize(160, 160);

  int failures = 0;
  for (int64_t n = 0; n < 100000; ++n) {
    Framebuffer target(80, 80, 2);
    target.current_tag = static_cast<uint8_t>(PixelLayer::Background);
    bool failed = false;
    allocations_until_failure = n;
    try {
      renderer.draw(shape, testing::front_pose(), target, true, &surface, nullptr, &diagnostics);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    allocations_until_failure = -1;
    ASSERT_EQ(target.scale, 2U) << "allocation " << n;
    ASSERT_EQ(target.current_tag, static_cast<uint8_t>(PixelLayer::Background))
        << "allocation " << n;
    if (!failed) break;
    ++failures;
  }
  EXPECT_GT(failures, 10);                     // the draw did allocate, and every failure was seen
  EXPECT_EQ(diagnostics.polygons.size(), 3U);  // the last, complete draw
}

}  // namespace
}  // namespace zorvane::render
