/*
 * Draws one billboard pose twice, through the GPU pass and through the software renderer, so that
 * tests can compare the results. The GPU road turns the pose into a source and a staging plan,
 * creates the buffers the plan asks for, then records the upload and the pass in one command
 * buffer and reads the output back after the wait. An optional background is drawn first by a
 * different raster, and the software road replays the same spans. The pass and its raster live for
 * the whole process, so a draw's output must be read before the next draw.
 */
#include "tests/render/gpu/geometry/billboard_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "render/gpu/geometry/billboard_upload.h"
#include "render/software/raster_replay.h"
#include "render/software/software_renderer.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

assets::Shape billboard_fixture_shape(uint32_t width, uint32_t height) {
  assets::Shape shape;
  shape.name = "BILLBOARD_FIXTURE";
  shape.colours = {kBillboardTextureId};
  assets::TextureImage texture;
  texture.id = kBillboardTextureId;
  // The masks hold size minus one in a byte, so a side may be at most 256, and it must be a power
  // of two for the mask to wrap a coordinate correctly.
  texture.mask_x = static_cast<uint8_t>(width - 1);
  texture.mask_y = static_cast<uint8_t>(height - 1);
  texture.pixels.resize(size_t{width} * height);
  for (size_t i = 0; i < texture.pixels.size(); ++i) {
    // The values run from 1 to 15 and start again: texel 14 is 15 and texel 15 is 1. In a texture
    // 16 wide, each row therefore starts one value later than the row above it.
    texture.pixels[i] = static_cast<uint8_t>(1 + i % 15);
  }
  shape.textures.push_back(texture);
  return shape;
}

RenderPose billboard_pose(double x, double y, double z, int16_t size) {
  RenderPose pose;
  pose.sprite_model = true;
  pose.sprite_colour = 0;
  pose.sprite_size = size;
  pose.x = x;
  pose.y = y;
  pose.z = z;
  pose.scale = 1;
  // The centre of a 256 x 224 frame, so a pose at x = 0 and y = 0 is drawn in the middle.
  pose.vanish = {128, 112};
  return pose;
}

GpuBillboardPass& billboard_pass() {
  static GpuBillboardPass pass;
  return pass;
}

// Separate from the background's raster, so painting the billboard cannot replace the background
// output it reads.
GpuRaster& billboard_raster() {
  static GpuRaster raster;
  return raster;
}

namespace {

// A background grid at the frame's physical size, on the GPU and drawn there.
struct BillboardBackground {
  // The grid is uploaded before the body draws it. The check is an EXPECT because an ASSERT
  // returns from the function, which a constructor does not allow.
  BillboardBackground(SDL_GPUDevice* device, const SpanGrid& grid) : uploaded(device, grid) {
    submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
      output = background_raster().enqueue_row_spans(device, commands, uploaded.draw());
    });
    EXPECT_NE(output.pixels, nullptr) << background_raster().status();
  }

  UploadedGrid uploaded;
  GpuRasterOutput output;
};

}  // namespace

BillboardDrawn gpu_billboard(SDL_GPUDevice* device, const assets::Shape& shape,
                             const RenderPose& pose, const RenderSettings& settings,
                             const BillboardDrawOptions& options) {
  // Input that is out of range throws here, before a buffer or command buffer exists.
  const BillboardSource source = billboard_source(shape, pose, settings);
  const bool borrowed = options.borrowed_texels != nullptr;
  const BillboardStaging staging = billboard_staging(source, borrowed, options.want_plane);
  // The driver's buffers: stream 9 of exactly N bytes and the 16-byte plane.
  std::unique_ptr<zorvane::testing::TestGpuBuffer> texels;
  std::unique_ptr<zorvane::testing::TestGpuBuffer> plane;
  // A buffer is created only for a part that has bytes to upload; otherwise the pointer stays null
  // and the draw is told so.
  if (staging.texture_bytes != 0) {
    texels = std::make_unique<zorvane::testing::TestGpuBuffer>(
        device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, staging.texture_bytes);
  }
  if (staging.plane_bytes != 0) {
    plane = std::make_unique<zorvane::testing::TestGpuBuffer>(
        device,
        SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE,
        staging.plane_bytes);
  }
  // Drawn and waited for in its own submission, so its pixels are complete before the billboard is
  // recorded. The object lives to the end of the function because the draw points into it.
  std::unique_ptr<BillboardBackground> background;
  if (options.background != nullptr) {
    background = std::make_unique<BillboardBackground>(device, *options.background);
  }
  // A borrowed texel buffer takes the place of an uploaded one. The byte count comes from the
  // source and not from the staging plan, so it describes the texture in both cases.
  GpuBillboardDraw draw{
      .device = device,
      .shape = &shape,
      .pose = &pose,
      .settings = &settings,
      .previous_pose = options.previous,
      .texture = source.texture,
      .texels = borrowed ? options.borrowed_texels : (texels ? texels->get() : nullptr),
      .texel_bytes = source.texture_bytes,
      .plane = plane ? plane->get() : nullptr,
      .width = options.width,
      .height = options.height,
      .want_surfaces = options.want_surfaces,
      .background = background ? &background->output : nullptr};
  BillboardDrawn drawn;
  draw.motion = &drawn.motion;
  // Starts empty; the upload call takes both by reference and may create the buffer, which this
  // function then owns and releases after the wait.
  SDL_GPUTransferBuffer* transfer = nullptr;
  uint32_t transfer_capacity = 0;
  submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    // The upload is recorded ahead of the pass so that the pass reads filled buffers.
    record_billboard_upload(device, commands, staging, transfer, transfer_capacity,
                            texels ? texels->get() : nullptr, plane ? plane->get() : nullptr);
    draw.command_buffer = commands;
    drawn.output = billboard_pass().enqueue(draw, billboard_raster());
  });
  if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device, transfer);
  drawn.raster_status = billboard_raster().status();
  // The function returns a value, so it cannot use ASSERT. It records the failure and returns
  // without a picture.
  if (drawn.output.pixels == nullptr) {
    ADD_FAILURE() << "no billboard output: " << drawn.raster_status;
    return drawn;
  }
  drawn.picture = read_output(device, drawn.output, settings.scale);
  if (drawn.output.geometry_depth != nullptr) {
    drawn.depths = zorvane::testing::read_gpu_words<float>(
        device, drawn.output.geometry_depth, drawn.output.width * drawn.output.height);
  }
  return drawn;
}

Picture software_billboard(const assets::Shape& shape, const RenderPose& pose,
                           const RenderSettings& settings, const BillboardDrawOptions& options) {
  const uint32_t scale = settings.scale;
  // With a background the picture's size comes from the replayed grid, and the width and height
  // options are not used. The grid must therefore match them times the scale.
  Picture picture = options.background != nullptr
                        ? replayed(spans_as_commands(*options.background, false), scale)
                        : blank_picture(options.width * scale, options.height * scale, scale);
  SoftwareRenderer(settings).draw(shape, pose, picture.frame, false,
                                  options.want_surfaces ? &picture.surfaces : nullptr);
  return picture;
}

PaintedBox painted_box(const Framebuffer& frame, uint8_t background) {
  // Starts inside out, with left and top at the far edges and right and bottom at 0, so a frame
  // with nothing painted stays empty. One painted pixel at (3, 5) gives left 3, top 5, right 4,
  // bottom 6.
  PaintedBox box{frame.width, frame.height, 0, 0};
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      if (frame.pixels[size_t{y} * frame.width + x] == background) continue;
      box.left = std::min<int64_t>(box.left, x);
      box.top = std::min<int64_t>(box.top, y);
      box.right = std::max<int64_t>(box.right, x + 1);
      box.bottom = std::max<int64_t>(box.bottom, y + 1);
    }
  }
  return box;
}

}  // namespace zorvane::render::testing
