/*
 * Draws one model request through GpuModel or through the software renderer and compares the two
 * pictures. The GPU runners record on a fresh command buffer, submit it, wait, and read the output
 * back into a Picture; the prepared runner first uploads packed sources on that same buffer. The
 * two shared drivers keep their state for the whole process, so what one test draws can be the
 * next draw's background. Request builders store pointers to shapes, which must outlive the draw.
 */
#include "tests/render/gpu/geometry/model_driver_kit.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/software_renderer.h"
#include "tests/render/gpu/geometry/projection_kit.h"

namespace zorvane::render::testing {

GpuModel& first_model() {
  static GpuModel model;
  return model;
}

GpuModel& second_model() {
  static GpuModel model;
  return model;
}

// The request is taken by value, so filling in the device and command buffer leaves the caller's
// copy reusable for the next run.
ModelDrawResult run_model_draw(SDL_GPUDevice* device, GpuModel& model, GpuModelRequest draw) {
  ModelDrawResult result;
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  draw.device = device;
  draw.command_buffer = commands;
  result.output = model.enqueue(draw);
  result.status = model.status();
  // Submitted even when enqueue failed, since an acquired SDL command buffer must be submitted or
  // cancelled.
  submit_and_wait_commands(device, commands);
  if (result.output.pixels != nullptr) {
    result.picture = read_output(device, result.output, draw.settings.scale);
  }
  return result;
}

PreparedModelDrawResult run_prepared_model_draw(SDL_GPUDevice* device, GpuModel& model,
                                                GpuModelRequest draw) {
  PreparedModelDrawResult result;
  const PreparedProjectionSource projection(*draw.shape, draw.pose, draw.settings);
  // Built with the exploding flag the pose implies, because the driver refuses a tree made under
  // the other setting.
  const PreparedBspSource bsp(*draw.shape, draw.pose.explosion != 0);
  const PreparedFacesSource faces(*draw.shape, bsp, draw.pose, draw.settings);
  GpuModelSourcePool pool;
  const GpuModelSourceRequest request{.projection = &projection, .topology = &bsp, .faces = &faces};
  // A failure here returns before a command buffer is acquired, so there is nothing to cancel.
  if (!pool.prepare(device, {&request, 1}, kSourcePoolBudgetLimit)) {
    result.status = pool.status();
    return result;
  }
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  if (!pool.enqueue(commands)) {
    result.status = pool.status();
    SDL_CancelGPUCommandBuffer(commands);
    return result;
  }
  // The packet travels with the sources it was made from. They and the pool are locals that stay
  // alive until the submitted commands have finished.
  draw.projection_source = &projection;
  draw.bsp_source = &bsp;
  draw.faces_source = &faces;
  draw.prepared_packet = &pool.packets()[0];
  draw.device = device;
  draw.command_buffer = commands;
  result.output = model.enqueue(draw);
  result.status = model.status();
  result.prepared_streams = model.upload_info().prepared_streams;
  submit_and_wait_commands(device, commands);
  if (result.output.pixels != nullptr) {
    result.picture = read_output(device, result.output, draw.settings.scale);
  }
  return result;
}

Picture software_model_picture(const GpuModelRequest& draw) {
  const uint32_t scale = draw.settings.scale;
  Picture picture = blank_picture(draw.width * scale, draw.height * scale, scale);
  const SoftwareRenderer renderer(draw.settings);
  renderer.draw(*draw.shape, draw.pose, picture.frame, true, &picture.surfaces);
  return picture;
}

// The reference points into the list demo_edition_shapes hands out, so it is valid only as long as
// that list.
const assets::Shape& driver_shape() {
  for (const assets::Shape& shape : testing::demo_edition_shapes(false)) {
    if (shape.faces.size() >= 4) return shape;
  }
  throw std::runtime_error("no demo shape with faces");
}

GpuModelRequest driver_draw(const assets::Shape& shape) {
  GpuModelRequest draw;
  draw.shape = &shape;
  draw.pose.x = 10;
  draw.pose.y = -8;
  draw.pose.z = 800;
  draw.pose.scale = 1;
  draw.pose.vanish = {128, 112};
  draw.pose.matrix = true;
  draw.pose.rotation = {23170, 0, -23170, 9000, 31000, 5000, 23170, -6000, 23170};
  draw.width = 256;
  draw.height = 224;
  return draw;
}

// A shape of `points` points on a small grid and `records` visibility records (the packed list
// adds the always-visible one), drawn as one triangle.
assets::Shape counted_shape(uint32_t points, uint32_t records) {
  assets::Shape shape = driver_shape();
  shape.name = "COUNTED";
  shape.frames.clear();
  shape.points.clear();
  // Rows of 16 points, 8 units apart: point 0 is (-60, -60), point 1 is (-52, -60) and point 16 is
  // (-60, -52). The triangle uses corner 16, so callers need at least 17 points.
  for (uint32_t i = 0; i < points; ++i) {
    shape.points.push_back(
        {static_cast<int32_t>(i % 16) * 8 - 60, static_cast<int32_t>(i / 16) * 8 - 60, 0});
  }
  shape.wide_points.assign(points, false);
  shape.blocks.clear();
  shape.visibility.assign(records, assets::Visibility{{0, 1, 16}});
  assets::Face face = shape.faces.front();
  // Ids from 0 up tie a face to a visibility record; -1 ties this one to none of them.
  face.id = -1;
  face.vertices = {0, 1, 16};
  face.is_point = 0;
  shape.faces = {face};
  // The copied batches and tree describe the old faces, so they go with them.
  shape.face_batches.clear();
  shape.bsp_nodes.clear();
  shape.bsp_leaves.clear();
  shape.bsp_root = 0;
  return shape;
}

// Keeps the pointer, not a copy, so the name must outlive the object, as a string literal does.
ScopedModelSwitch::ScopedModelSwitch(const char* name) : name_(name) {
  setenv(name, "1", 1);
}

ScopedModelSwitch::~ScopedModelSwitch() {
  unsetenv(name_);
}

namespace {

bool model_samples_close(const SurfaceSample& expected, const SurfaceSample& actual) {
  if (expected.written != actual.written || expected.index != actual.index) return false;
  for (size_t i = 0; i < 3; ++i) {
    // Written as a negated <= so that a NaN difference counts as a mismatch.
    if (!(std::abs(expected.attributes[i] - actual.attributes[i]) <= 1e-5F)) return false;
  }
  // The tolerance grows with the expected depth: 800 allows 0.0008, and 0 allows only an exact
  // match.
  const double depth = expected.attributes[3];
  return std::abs(depth - actual.attributes[3]) <= 1e-6 * std::abs(depth);
}

}  // namespace

std::string model_picture_difference(const Picture& expected, const Picture& actual) {
  const std::string pixels = picture_difference(expected, actual, false);
  if (!pixels.empty()) return pixels;
  const auto& want = expected.surfaces.samples;
  const auto& got = actual.surfaces.samples;
  // Equal sizes also keep got[i] in range in the loop below.
  if (want.size() != got.size()) return "surface buffers differ in size";
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (model_samples_close(want[i], got[i])) continue;
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return {};
  // Samples lie row by row, so at width 256 sample 1000 is at (232, 3).
  const uint32_t width = expected.frame.width;
  std::ostringstream out;
  out << differing << " surface samples differ; first at (" << first % width << ", "
      << first / width << "): expected (" << want[first].attributes[0] << ", "
      << want[first].attributes[1] << ", " << want[first].attributes[2] << ", "
      << want[first].attributes[3] << ") index " << int{want[first].index} << ", got ("
      << got[first].attributes[0] << ", " << got[first].attributes[1] << ", "
      << got[first].attributes[2] << ", " << got[first].attributes[3] << ") index "
      << int{got[first].index};
  return out.str();
}

}  // namespace zorvane::render::testing
