// Span emission, the second half of the clip stage: the faces of the latest GpuClip::enqueue,
// in painter order, become one span command per face and raster row (and coverage-mask bits),
// recorded on the clip's command buffer. CPU references: render/software/span_fill.cpp
// (fill_source_polygon, fill_source_textured_polygon), render/software/screen_clip.cpp:draw_line
// and render/software/model_sprites.cpp:draw_sprite_face.
#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>

#include "diagnostics/environment.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/clip_span_state.h"
#include "render/gpu/geometry/storage_binding.h"
#include "shaders/geometry/span_clear_shader.h"
#include "shaders/geometry/spans_shader.h"

namespace zorvane::render {

namespace {

constexpr SDL_GPUBufferUsageFlags kSpanBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr std::array<SDL_GPUShaderFormat, 2> kSpanFormats{SDL_GPU_SHADERFORMAT_SPIRV,
                                                          SDL_GPU_SHADERFORMAT_MSL};
// Work items per thread group in the span pipeline's two uses: faces in the span pass, mask words
// in its mask clear pass. Both dispatches divide by it, so it has to agree with the group size the
// shader declares, or the dispatch would not match the work.
constexpr uint32_t kSpanGroupSize = 32;
constexpr uint32_t kSpanClearGroupSize = 128;
// The masks are bound as one storage buffer, so this cap covers the copied prefix and every plane
// together, not one plane.
constexpr uint64_t kSpanMaskLimit = kMaxStorageBindingBytes;
constexpr uint32_t kSpanAutomaticClearRows = 4095;

// The uniform block of the span pipeline.
struct SpanUniforms {
  // One slot per face to draw: the order's count when an order is given, otherwise the clip's
  // polygon count, which polygon_count carries in both cases.
  uint32_t count = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t winding_independent = 0;
  uint32_t render_scale = 0;
  uint32_t fractional = 0;
  uint32_t ordered_mode = 0;
  uint32_t polygon_count = 0;
  uint32_t order_first = 0;
  uint32_t order_tree = 0;
  uint32_t line_thickness = 0;
  uint32_t padding = 0;  // bit 0: the policy clears more than the slots do; bit 1: cleared
  uint32_t mask_enabled = 0;
  uint32_t mask_offset = 0;
  uint32_t mask_stride = 0;
  uint32_t mask_padding = 0;  // an explicit raster size
  float raster_scale[2] = {};
  uint32_t raster_padding[2] = {};  // samples, the mask clear pass
};

// The block is pushed as raw bytes, so a moved or inserted field would silently shift what the
// shader reads. Ten uint32_t fields before line_thickness put it at byte 40, and sixteen before
// raster_scale put that at 64.
static_assert(sizeof(SpanUniforms) == 80);
static_assert(offsetof(SpanUniforms, line_thickness) == 40);
static_assert(offsetof(SpanUniforms, mask_enabled) == 48);
static_assert(offsetof(SpanUniforms, raster_scale) == 64);
static_assert(offsetof(SpanUniforms, raster_padding) == 72);

// dispatch_row_stride is the number of invocations along x, the factor that turns a
// two-dimensional invocation id into one linear index: with 3 groups along x it is 3 * 128 = 384.
struct SpanClearUniforms {
  uint32_t row_count = 0;
  uint32_t mask_word_count = 0;
  uint32_t mask_offset = 0;
  uint32_t dispatch_row_stride = 0;
};

static_assert(sizeof(SpanClearUniforms) == 16);

// kParallel records a separate clear pass before the spans. kFull and kBounds record none of their
// own and differ only in bit 0 of SpanUniforms::padding. The values also index kSpanClearNames and
// the clear_reported flags, so they must stay dense and start at 0.
enum class SpanClearPolicy : uint32_t { kFull = 0, kBounds = 1, kParallel = 2 };

constexpr std::array<const char*, 3> kSpanClearNames = {"full", "bounds", "parallel"};

bool span_switch(const char* name) {
  return diagnostics::environment_switch(name);
}

// The switches rank full, then parallel, then bounds; serial only cancels the caller's
// parallel_clear. `forced` says that some switch was set and is used for the trace text alone.
SpanClearPolicy span_clear_policy(bool parallel_clear, uint64_t rows, uint64_t sample_words,
                                  bool& forced) {
  const bool full = span_switch("ZORVANE_TEST_FULL_SPAN_CLEAR");
  const bool serial = span_switch("ZORVANE_TEST_SERIAL_SPAN_CLEAR");
  const bool parallel = span_switch("ZORVANE_TEST_PARALLEL_SPAN_CLEAR");
  const bool bounds = span_switch("ZORVANE_TEST_SPAN_BOUNDS_CLEAR");
  forced = full || serial || parallel || bounds;
  if (full) return SpanClearPolicy::kFull;
  if ((parallel_clear && !serial) || parallel) return SpanClearPolicy::kParallel;
  if (bounds) return SpanClearPolicy::kBounds;
  // With no switch and no caller request, kBounds is never picked. Sample masks take the parallel
  // clear at any size; without them 4095 rows still give kFull and 4096 give kParallel.
  return sample_words > 0 || rows > kSpanAutomaticClearRows ? SpanClearPolicy::kParallel
                                                            : SpanClearPolicy::kFull;
}

// The pipeline has four read slots and each needs a buffer. Without an order, `materials` fills
// the last two as a placeholder, and ordered_mode 0 in the uniforms marks that case.
void bind_span_inputs(SDL_GPUComputePass* pass, SDL_GPUBuffer* clipped, SDL_GPUBuffer* materials,
                      const GpuSpanOrder* order) {
  SDL_GPUBuffer* const read[] = {clipped, materials, order != nullptr ? order->ordered : materials,
                                 order != nullptr ? order->results : materials};
  SDL_BindGPUComputeStorageBuffers(pass, 0, read, 4);
}

}  // namespace

void GpuClip::release_spans() {
  spans_->release();
}

// The allocated capacity, which can exceed what the latest batch used, because the mask buffer is
// replaced only when it is too small.
uint32_t GpuClip::mask_buffer_bytes() const {
  return spans_->masks.bytes;
}

// Checks all arguments, grows the buffers, then records up to three steps in a fixed order: prefix
// copy, clear, spans. The returned command buffer and *mask_output stay owned by this object and
// are reused by the next call. Both are assigned only after everything is recorded, so a failure
// leaves them null.
SDL_GPUBuffer* GpuClip::enqueue_spans(SDL_GPUCommandBuffer* command_buffer,
                                      SDL_GPUBuffer* materials, bool winding_independent,
                                      uint32_t render_scale, const GpuSpanOrder* order,
                                      uint32_t line_thickness, SDL_GPUBuffer* mask_prefix,
                                      uint32_t mask_prefix_bytes, SDL_GPUBuffer** mask_output,
                                      std::array<uint32_t, 2> raster_size, bool keep_commands,
                                      uint32_t samples, bool parallel_clear) {
  if (mask_output != nullptr) *mask_output = nullptr;
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    if (render_scale < 1 || render_scale > span::kRenderScaleLimit) {
      throw std::runtime_error("Invalid span render scale");
    }
    if (samples != 0 && mask_output == nullptr) {
      throw std::runtime_error("MSAA span samples require mask storage");
    }
    if (samples != 0 && samples != 2 && samples != 4 && samples != 8) {
      throw std::runtime_error("Invalid span sample count");
    }
    const LastClip clip = last_clip();
    if (command_buffer == nullptr || materials == nullptr || clip.device == nullptr ||
        clip.clipped == nullptr || clip.settings.polygon_count == 0) {
      throw std::runtime_error("Solid span emission requires clipped polygons and materials");
    }
    SpanImpl& impl = *spans_;
    // Buffers and pipelines belong to the device that made them, so they are released while
    // impl.device still names the old one.
    if (impl.device != clip.device) {
      impl.release();
      impl.device = clip.device;
    }
    SDL_GPUDevice* const device = clip.device;
    if (materials == clip.clipped || materials == impl.commands.buffer) {
      throw std::runtime_error("Solid span materials alias scratch data");
    }
    // The span pass writes the command buffer, so neither order buffer may be it. The end of the
    // order range is summed in 64 bits: first = 4294967295 with count 1 would wrap to 0 in 32 bits
    // and pass.
    if (order != nullptr &&
        (order->ordered == nullptr || order->results == nullptr || order->count < 1 ||
         order->count > span::kOrderFaceLimit ||
         uint64_t{order->first} + order->count > UINT32_MAX ||
         order->ordered == impl.commands.buffer || order->results == impl.commands.buffer)) {
      throw std::runtime_error("Invalid or aliased BSP span order");
    }
    const uint32_t count = order != nullptr ? order->count : clip.settings.polygon_count;

    const bool explicit_size = raster_size[0] != 0;
    uint64_t width = 0, height = 0;
    // The first dimension selects the mode. {0, 0} scales the clip viewport, two positive values
    // on a continuous clip set the raster directly, and {640, 0} or {0, 480} is refused.
    if (explicit_size ? (raster_size[1] == 0 || !clip.continuous) : raster_size[1] != 0) {
      throw std::runtime_error(
          "Custom raster size requires continuous geometry and two positive dimensions");
    }
    if (explicit_size) {
      width = raster_size[0];
      height = raster_size[1];
    } else {
      width = uint64_t(uint32_t(clip.settings.width)) * render_scale;
      height = uint64_t(uint32_t(clip.settings.height)) * render_scale;
    }
    if (width > span::kRasterSideLimit || height > span::kRasterSideLimit) {
      throw std::runtime_error("Scaled span viewport exceeds fixed-point bounds");
    }
    // One storage binding holds the commands: 1,398,101 of 96 bytes.
    const uint64_t rows = height * count;
    // Each slot reserves one command for every raster row, whatever the face covers: 100 faces at
    // height 600 reserve 60,000 commands. Both factors are widened to 64 bits, so the product is
    // exact when it is compared.
    if (rows > span::kCommandLimit) {
      throw std::runtime_error("Solid span batch exceeds 256 MiB scratch budget");
    }
    const uint32_t stride = span::mask_stride(static_cast<uint32_t>(width));
    const uint32_t planes = samples + 1;
    const bool masked = mask_output != nullptr;
    // One base plane plus one per sample, each with `stride` bytes per row, after the prefix. With
    // 1000 rows, stride 32, 4 samples and a 64-byte prefix this is 1000 * 32 * 5 + 64 = 160,064.
    // Without masks a 4-byte buffer remains, because the pipeline's second written slot still
    // needs something bound.
    const uint64_t mask_size = masked ? rows * stride * planes + mask_prefix_bytes : uint64_t{4};
    // The prefix has to be whole 32-bit words because the masks behind it are counted in words.
    // The mask buffer is written here, so it cannot also be the prefix source, the materials or an
    // order buffer. A zero size arises when a masked raster has no rows and no prefix.
    if (mask_size > kSpanMaskLimit || mask_size == 0 || mask_prefix_bytes % 4 != 0 ||
        (mask_prefix_bytes != 0 && mask_prefix == nullptr) ||
        (mask_prefix != nullptr && mask_prefix == impl.masks.buffer) ||
        (impl.masks.buffer != nullptr &&
         (impl.masks.buffer == materials ||
          (order != nullptr &&
           (impl.masks.buffer == order->ordered || impl.masks.buffer == order->results))))) {
      throw std::runtime_error("Invalid or oversized span mask storage");
    }

    grow_buffer(device, impl.commands,
                storage_binding_bytes(rows, sizeof(span::Command), "Span commands"),
                kSpanBufferUsage);
    // Growing replaces the buffer, so it has to precede the prefix copy and the creation of the
    // bindings.
    if (impl.masks.bytes < mask_size) {
      if (span_switch("ZORVANE_TRACE_MSAA_MASKS")) {
        std::cerr << "span masks: " << mask_size << " bytes; " << count << " slots, " << width
                  << "x" << height << ", " << planes << " planes\n";
      }
      grow_buffer(device, impl.masks, static_cast<uint32_t>(mask_size), kSpanBufferUsage);
    }
    const bool dispatch_trace = span_switch("ZORVANE_TRACE_GPU_MODEL_DISPATCH");
    if (impl.spans == nullptr) {
      if (dispatch_trace) std::cerr << "clip-pipeline: creating spans\n";
      impl.spans =
          make_compute_pipeline(device, spans_shader::blobs(), "spans",
                                "Native clipping requires Vulkan, Metal or D3D12", kSpanFormats);
      if (dispatch_trace) std::cerr << "clip-pipeline: ready spans\n";
    }
    // The cooperative and colour experiments are not carried: their switches draw full spans.
    if (span_switch("ZORVANE_TEST_SPAN_TRACE_RESULT") && !impl.trace_reported) {
      impl.trace_reported = true;
      std::cerr << "span-tracing: full UV\n";
    }

    const bool copy_prefix = masked && mask_prefix_bytes != 0;
    // The copy needs its own pass, closed before any compute pass begins, since SDL passes cannot
    // overlap. It fills bytes 0 to mask_prefix_bytes, and the new masks start at mask_offset right
    // behind it.
    if (copy_prefix) {
      SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
      require(copy != nullptr);
      const SDL_GPUBufferLocation source{mask_prefix, 0};
      const SDL_GPUBufferLocation target{impl.masks.buffer, 0};
      SDL_CopyGPUBufferToBuffer(copy, &source, &target, mask_prefix_bytes, false);
      SDL_EndGPUCopyPass(copy);
    }

    // Counts the words of all planes behind the prefix, the base plane included: 40,000 for
    // 160,000 bytes. It stays 0 without samples, so plain coverage masks do not trigger the
    // parallel clear.
    const uint64_t sample_words = samples != 0 ? (mask_size - mask_prefix_bytes) / 4 : 0;
    bool forced = false;
    const SpanClearPolicy policy = span_clear_policy(parallel_clear, rows, sample_words, forced);
    const auto policy_index = static_cast<size_t>(policy);
    if (span_switch("ZORVANE_TEST_SPAN_CLEAR_RESULT") && !impl.clear_reported[policy_index]) {
      impl.clear_reported[policy_index] = true;
      std::cerr << "span-clear: " << kSpanClearNames[policy_index]
                << "\nspan-clear-policy: " << (forced ? "forced" : "automatic") << " rows=" << rows
                << " mask-words=" << sample_words << '\n';
    }

    SpanUniforms uniforms;
    uniforms.count = count;
    uniforms.width = static_cast<uint32_t>(width);
    uniforms.height = static_cast<uint32_t>(height);
    uniforms.winding_independent = winding_independent ? 1 : 0;
    uniforms.render_scale = render_scale;
    uniforms.fractional = clip.continuous ? 1 : 0;
    uniforms.ordered_mode = order != nullptr ? 1 : 0;
    uniforms.polygon_count = clip.settings.polygon_count;
    uniforms.order_first = order != nullptr ? order->first : 0;
    uniforms.order_tree = order != nullptr ? order->tree : 0;
    uniforms.line_thickness = line_thickness;
    uniforms.padding = policy != SpanClearPolicy::kFull ? 1 : 0;
    uniforms.mask_enabled = masked ? 1 : 0;
    uniforms.mask_offset = masked ? mask_prefix_bytes : 0;
    uniforms.mask_stride = stride;
    uniforms.mask_padding = explicit_size ? 1 : 0;
    // Raster pixels per clip viewport unit. A viewport 320 wide at scale 3 gives 960 / 320 = 3.0,
    // while an explicit width of 1000 gives 3.125, which render_scale could not express.
    uniforms.raster_scale[0] = static_cast<float>(width) / static_cast<float>(clip.settings.width);
    uniforms.raster_scale[1] =
        static_cast<float>(height) / static_cast<float>(clip.settings.height);
    uniforms.raster_padding[0] = samples;

    bool cycle_commands = !keep_commands;
    // A copied prefix lives in the current mask buffer: cycling it would drop the prefix.
    bool cycle_masks = !copy_prefix;
    // Captures the cycle flags by reference, so each pass uses their values at that moment. Only
    // the first pass that fills a buffer may cycle it; cycling again could swap in other storage
    // and lose what an earlier pass wrote.
    const auto begin = [&](SDL_GPUComputePipeline* pipeline) {
      const SDL_GPUStorageBufferReadWriteBinding written[] = {
          written_buffer(impl.commands.buffer, cycle_commands),
          written_buffer(impl.masks.buffer, cycle_masks)};
      SDL_GPUComputePass* pass =
          scene_counters::begin_compute_pass(command_buffer, nullptr, 0, written, 2);
      require(pass != nullptr);
      SDL_BindGPUComputePipeline(pass, pipeline);
      return pass;
    };

    if (policy == SpanClearPolicy::kParallel) {
      if (impl.span_clear == nullptr) {
        impl.span_clear = make_compute_pipeline(device, span_clear_shader::blobs(), "span_clear",
                                                "Parallel span clear unavailable for this platform",
                                                kSpanFormats);
      }
      // One dispatch serves rows and mask words together, so the longer list sets its size: 60,000
      // rows and 40,000 words need 60,000 invocations. The two counts in the uniforms bound each
      // list separately.
      const uint64_t threads = std::max(rows, sample_words);
      const DispatchLayout layout = dispatch_layout(work_groups(threads, kSpanClearGroupSize));
      const SpanClearUniforms clear{static_cast<uint32_t>(rows),
                                    static_cast<uint32_t>(sample_words), uniforms.mask_offset,
                                    kSpanClearGroupSize * layout.x};
      SDL_PushGPUComputeUniformData(command_buffer, 0, &clear, sizeof(clear));
      SDL_GPUComputePass* pass = begin(impl.span_clear);
      SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
      SDL_EndGPUComputePass(pass);
      uniforms.padding |= 2;
      // The cleared commands must survive into the span pass, even when the caller did not ask to
      // keep them. Without samples this pass was given no mask words, so the masks may still cycle
      // there unless they hold a prefix.
      cycle_commands = false;
      cycle_masks = samples == 0 && !copy_prefix;
    } else if (samples != 0) {
      // A copy, because the clear flag must not reach the span pass, which pushes the original
      // `uniforms` later.
      SpanUniforms clear = uniforms;
      clear.raster_padding[1] = 1;
      const uint64_t groups = work_groups(sample_words, kSpanGroupSize);
      // Spreads the groups over y once they exceed the limit for one dimension. The last row of
      // groups may run past the needed count, so the grid can hold more invocations than there are
      // words.
      const DispatchLayout layout{
          static_cast<uint32_t>(std::min<uint64_t>(groups, kMaxDispatchGroups)),
          static_cast<uint32_t>(work_groups(groups, kMaxDispatchGroups))};
      SDL_PushGPUComputeUniformData(command_buffer, 0, &clear, sizeof(clear));
      SDL_GPUComputePass* pass = begin(impl.spans);
      bind_span_inputs(pass, clip.clipped, materials, order);
      SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
      SDL_EndGPUComputePass(pass);
      cycle_commands = !keep_commands;
      // The mask words just cleared are read and extended by the span pass, so this buffer must
      // keep its storage.
      cycle_masks = false;
    }

    // Pushed again because a clear pass leaves its own data in uniform slot 0, and after a
    // parallel clear `padding` now carries bit 1 as well.
    SDL_PushGPUComputeUniformData(command_buffer, 0, &uniforms, sizeof(uniforms));
    SDL_GPUComputePass* pass = begin(impl.spans);
    bind_span_inputs(pass, clip.clipped, materials, order);
    // One dimension is enough: with at least one row per face, the command limit of 1,398,101
    // keeps the count below 43,692 groups of 32.
    SDL_DispatchGPUCompute(pass, static_cast<uint32_t>(work_groups(count, kSpanGroupSize)), 1, 1);
    SDL_EndGPUComputePass(pass);

    if (mask_output != nullptr) *mask_output = impl.masks.buffer;
    result = impl.commands.buffer;
    status_.set("Native clipping and spans GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
