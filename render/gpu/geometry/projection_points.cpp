// GpuProjection's particle and dust projections: the frames packed into fixed-size buffers (300
// particles, 511 dust points), uploaded and projected in doubles, for the point spans.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/geometry/projection_impl.h"

namespace zorvane::render {

namespace {

// Each overlay has two entry points: the frame version checks and packs CPU data, records its
// upload and then calls the buffer version, which checks its settings again and records the
// compute pass. The buffer version can also be called directly with data already on the GPU. Both
// clear the overlay's stored record first and fill it only after the pass is recorded, so a failed
// call leaves no older points to build spans from. Upload and dispatch go on the same command
// buffer, in that order.
static_assert(sizeof(GpuProjection::ParticleSettings) == 64);
// Both settings structures are handed to the shader as raw bytes, so a change in size would no
// longer match the uniform block it reads.
static_assert(sizeof(GpuProjection::DustSettings) == 80);

constexpr uint32_t kParticleLimit = 300;
constexpr uint32_t kParticleBytes = kParticleLimit * sizeof(ParticleRecord);  // 9,600
constexpr uint32_t kDustLimit = DustRenderer::kMaxDustPoints;
// A packed dust point is four doubles, hence 32 bytes; its projected form takes 16.
constexpr uint32_t kDustPointBytes = kDustLimit * 32;  // 16,352
constexpr uint32_t kDustColourBytes = 64 * 4;
constexpr uint32_t kDustOutputBytes = kDustLimit * 16;  // 8,176
constexpr SDL_GPUBufferUsageFlags kPointOutputUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;

// The limit is inclusive and holds for both signs; NaN and infinities fail.
bool finite_within(double value, double limit) {
  return std::isfinite(value) && std::fabs(value) <= limit;
}

// Convergence has a lower bound of 1, which also rules out zero and negative values, but no upper
// bound beyond being finite.
bool eye_valid(float eye_x, float convergence) {
  return finite_within(eye_x, 32767) && std::isfinite(convergence) && convergence >= 1;
}

// The low word comes first: 1.0 has the bits 0x3FF0000000000000, so it is held as {0, 0x3FF00000}.
double from_words(const std::array<uint32_t, 2>& words) {
  return std::bit_cast<double>(uint64_t{words[0]} | (uint64_t{words[1]} << 32));
}

// Copies `bytes` into the mapped upload buffer at `offset`.
void stage_bytes(SDL_GPUDevice* device, SDL_GPUTransferBuffer* upload,
                 std::initializer_list<std::pair<const void*, uint32_t>> parts) {
  // Cycling keeps an upload that earlier commands still have to read from being overwritten by
  // this one.
  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, upload, true));
  require(mapped != nullptr);
  uint32_t offset = 0;
  // The parts follow one another without padding, so the caller must derive its copy offsets from
  // the same sizes in the same order. The buffer must already be large enough for their sum.
  for (const auto& [bytes, size] : parts) {
    std::memcpy(mapped + offset, bytes, size);
    offset += size;
  }
  SDL_UnmapGPUTransferBuffer(device, upload);
}

}  // namespace

SDL_GPUBuffer* GpuProjection::enqueue_particle_frame(SDL_GPUDevice* device,
                                                     SDL_GPUCommandBuffer* command_buffer,
                                                     const ParticleRenderer::OwnerFrame& frame,
                                                     uint32_t width, uint32_t height, float eye_x,
                                                     float convergence) {
  impl_->particles = {};
  // The buffer and the settings live outside the lambda because the compute pass is recorded after
  // it has finished.
  SDL_GPUBuffer* input = nullptr;
  ParticleSettings settings;
  const bool packed = status_.run([&] {
    const RenderPose& pose = frame.pose;
    // The particle limit applies to the whole frame before filtering, so 301 particles are refused
    // even if most of them are dead. Alpha only has to be finite here, as it is clamped further
    // down.
    if (device == nullptr || command_buffer == nullptr || width < 2 || width > 32767 ||
        height < 2 || height > 32767 || frame.particles.size() > kParticleLimit ||
        !std::isfinite(frame.alpha) || !finite_within(pose.x, 1e9) || !finite_within(pose.y, 1e9) ||
        !finite_within(pose.z, 1e9) || !eye_valid(eye_x, convergence)) {
      throw std::runtime_error("Invalid particle frame layout");
    }
    std::vector<ParticleRecord> records;
    for (const simulation::ParticleState& p : frame.particles) {
      // Dead particles and those of other owners are dropped, so the count sent on can be smaller
      // than the frame's.
      if (p.life == 0 || p.owner != frame.owner) continue;
      // The palette index wraps within eight bits: a base of 250 and a colour of 10 give 260,
      // which becomes 4. The streak flag, shifted left by six, is then merged into the same word.
      const int32_t colour = (frame.colour_base + p.colour) & 0xFF;
      records.push_back({{p.x, p.y, p.z, ((p.flags & ParticleRenderer::kStreak) << 6) | colour},
                         {p.previous_x, p.previous_y, p.previous_z, 0}});
    }
    // A frame can pass the layout check and still have nothing left after filtering. Stopping here
    // avoids an empty upload and a count of zero.
    if (records.empty()) throw std::runtime_error("Empty particle frame");
    Impl& impl = bound(device);
    // The buffers take their full size at once, whatever the count, so a later frame with more
    // particles needs no larger ones. Only the filled part is copied: 10 particles upload 320 of
    // the 9,600 bytes.
    grow_buffer(device, impl.particle_input, kParticleBytes,
                SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
    transfer(device, impl.particle_upload, impl.particle_upload_bytes, kParticleBytes,
             SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
    const auto bytes = static_cast<uint32_t>(records.size() * sizeof(ParticleRecord));
    stage_bytes(device, impl.particle_upload, {{records.data(), bytes}});
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    require(copy != nullptr);
    scene_counters::upload_buffer(copy, {impl.particle_upload, 0},
                                  {impl.particle_input.buffer, 0, bytes}, true);
    // The copy pass has to end before enqueue_particles opens its compute pass, since SDL does not
    // allow passes to overlap on one command buffer.
    SDL_EndGPUCopyPass(copy);
    input = impl.particle_input.buffer;
    settings = {.owner_x = double_words(pose.x),
                .owner_y = double_words(pose.y),
                .owner_z = double_words(pose.z),
                .alpha = double_words(std::clamp(frame.alpha, 0.0, 1.0)),
                .width = width,
                .height = height,
                .count = static_cast<uint32_t>(records.size()),
                .eye_x = eye_x,
                .convergence = convergence};
    return true;
  });
  return packed ? enqueue_particles(device, command_buffer, input, settings) : nullptr;
}

SDL_GPUBuffer* GpuProjection::enqueue_particles(SDL_GPUDevice* device,
                                                SDL_GPUCommandBuffer* command_buffer,
                                                SDL_GPUBuffer* particles,
                                                const ParticleSettings& settings) {
  // Cleared here as well, for callers that come straight to this method with their own buffer.
  impl_->particles = {};
  const double alpha = from_words(settings.alpha);
  const auto& s = settings;
  // The doubles are rebuilt from their word pairs so the limits can be tested on real values; a
  // direct caller may have filled the words with anything. Unlike the frame version, an alpha
  // outside 0 to 1 is an error here.
  if (command_buffer == nullptr || device == nullptr || particles == nullptr || s.count < 1 ||
      s.count > kParticleLimit || s.width < 2 || s.width > 32767 || s.height < 2 ||
      s.height > 32767 || !std::isfinite(alpha) || alpha < 0 || alpha > 1 ||
      !finite_within(from_words(s.owner_x), 1e9) || !finite_within(from_words(s.owner_y), 1e9) ||
      !finite_within(from_words(s.owner_z), 1e9) || !eye_valid(s.eye_x, s.convergence)) {
    status_.set("Invalid particle projection input");
    return nullptr;
  }
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    Impl& impl = bound(device);
    // The comparison uses the output buffer as it stands before growing, because growing might
    // replace the very buffer the caller passed in.
    if (particles == impl.particle_output.buffer) {
      throw std::runtime_error("Particle input aliases output");
    }
    grow_buffer(device, impl.particle_output, kParticleBytes, kPointOutputUsage);
    impl.pass(command_buffer, ProjectionStage::kParticles, {particles},
              {impl.particle_output.buffer}, &settings, sizeof(settings),
              static_cast<uint32_t>(work_groups(s.count, 64)));
    // The height and the command buffer are kept with the points, so spans can be matched to the
    // projection they came from.
    impl.particles = {impl.particle_output.buffer, command_buffer, s.height, s.count};
    result = impl.particle_output.buffer;
    status_.set("Particle projection GPU resident");
    return true;
  });
  return result;
}

SDL_GPUBuffer* GpuProjection::enqueue_dust_frame(SDL_GPUDevice* device,
                                                 SDL_GPUCommandBuffer* command_buffer,
                                                 const DustRenderer::DustFrame& frame,
                                                 uint32_t width, uint32_t height, float eye_x,
                                                 float convergence) {
  impl_->dust = {};
  SDL_GPUBuffer* points = nullptr;
  SDL_GPUBuffer* colours = nullptr;
  DustSettings settings;
  const bool packed = status_.run([&] {
    // Dust accepts a width or height of 1, where particles need at least 2. The eye values and the
    // offsets are not tested here but in enqueue_dust.
    if (device == nullptr || command_buffer == nullptr || width < 1 || width > 32767 ||
        height < 1 || height > 32767 || frame.points.empty()) {
      throw std::runtime_error("Invalid dust frame layout");
    }
    const std::vector<std::array<double, 4>> packed_points = DustRenderer::pack_dust_points(frame);
    // The words start at zero, so entries the frame does not fill have a defined value when all 64
    // are uploaded.
    std::array<uint32_t, 64> colour_words{};
    std::copy(frame.colours.begin(), frame.colours.end(), colour_words.begin());
    Impl& impl = bound(device);
    grow_buffer(device, impl.dust_points, kDustPointBytes,
                SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
    grow_buffer(device, impl.dust_colours, kDustColourBytes,
                SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
    // One transfer buffer serves both parts and is sized for the largest frame: 16,352 + 256 =
    // 16,608 bytes.
    transfer(device, impl.dust_upload, impl.dust_upload_bytes, kDustPointBytes + kDustColourBytes,
             SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
    // The colours follow directly after the points actually present: with 100 points they start at
    // byte 3,200, not at the end of the full point area.
    const auto point_bytes = static_cast<uint32_t>(packed_points.size() * 32);
    stage_bytes(device, impl.dust_upload,
                {{packed_points.data(), point_bytes}, {colour_words.data(), kDustColourBytes}});
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    require(copy != nullptr);
    scene_counters::upload_buffer(copy, {impl.dust_upload, 0},
                                  {impl.dust_points.buffer, 0, point_bytes}, true);
    // The source offset must be the same point_bytes that placed the colours in stage_bytes, or
    // colour words would be read from point data.
    scene_counters::upload_buffer(copy, {impl.dust_upload, point_bytes},
                                  {impl.dust_colours.buffer, 0, kDustColourBytes}, true);
    SDL_EndGPUCopyPass(copy);
    points = impl.dust_points.buffer;
    colours = impl.dust_colours.buffer;
    const simulation::MatrixQ15& m = frame.camera;
    // Each row takes every third matrix element, so row_x is made of elements 0, 3 and 6; the
    // fourth entry is zero filler.
    settings = {.row_x = {m[0], m[3], m[6], 0},
                .row_y = {m[1], m[4], m[7], 0},
                .row_z = {m[2], m[5], m[8], 0},
                .viewport = {static_cast<int32_t>(width), static_cast<int32_t>(height),
                             frame.offset_x, frame.offset_y},
                .count = static_cast<uint32_t>(packed_points.size()),
                .eye_x = eye_x,
                .convergence = convergence};
    return true;
  });
  return packed ? enqueue_dust(device, command_buffer, points, colours, settings) : nullptr;
}

SDL_GPUBuffer* GpuProjection::enqueue_dust(SDL_GPUDevice* device,
                                           SDL_GPUCommandBuffer* command_buffer,
                                           SDL_GPUBuffer* points, SDL_GPUBuffer* colours,
                                           const DustSettings& settings) {
  impl_->dust = {};
  const auto& s = settings;
  // The viewport holds width and height first, then the two offsets, which may be negative but not
  // beyond 32,767 in size.
  if (points == nullptr || colours == nullptr || device == nullptr || command_buffer == nullptr ||
      s.count < 1 || s.count > kDustLimit || s.viewport[0] < 1 || s.viewport[0] > 32767 ||
      s.viewport[1] < 1 || s.viewport[1] > 32767 || std::abs(s.viewport[2]) > 32767 ||
      std::abs(s.viewport[3]) > 32767 || !eye_valid(s.eye_x, s.convergence)) {
    status_.set("Invalid dust projection input");
    return nullptr;
  }
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    Impl& impl = bound(device);
    // Both inputs are checked, since either one would be read while the pass writes its output.
    if (points == impl.dust_output.buffer || colours == impl.dust_output.buffer) {
      throw std::runtime_error("Dust input aliases output");
    }
    grow_buffer(device, impl.dust_output, kDustOutputBytes, kPointOutputUsage);
    impl.pass(command_buffer, ProjectionStage::kDust, {points, colours}, {impl.dust_output.buffer},
              &settings, sizeof(settings), static_cast<uint32_t>(work_groups(s.count, 64)));
    // The height was checked to be at least 1, so the conversion to unsigned keeps its value.
    impl.dust = {impl.dust_output.buffer, command_buffer, static_cast<uint32_t>(s.viewport[1]),
                 s.count};
    result = impl.dust_output.buffer;
    status_.set("Dust projection GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
