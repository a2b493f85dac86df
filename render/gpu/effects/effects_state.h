// The private state of SdlGpuEffects, shared by the files of the chain: the device objects, the
// staging, the frame and history textures, and what one frame's recording carries from step to
// step.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/scene_gpu_timestamps.h"
#include "render/gpu/effects/effects_history.h"
#include "render/gpu/effects/effects_switches.h"
#include "render/gpu/effects/effects_uniforms.h"
#include "render/gpu/effects/gpu_motion_blur.h"
#include "render/gpu/effects/gpu_scalefx.h"
#include "render/gpu/effects/gpu_smaa.h"
#include "render/gpu/effects/sdl_gpu_effects.h"

namespace zorvane::render {

// A frame's input or settings are unusable: only that frame fails, the chain stays usable.
class EffectsInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One eye's history of a temporal family: two textures used in turn.
struct EffectsHistorySlot : EffectsHistoryStamp {
  std::array<SDL_GPUTexture*, 2> textures{};
  uint32_t current = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 0;
};

enum class EffectsBinding : uint8_t {
  kLayerTags,
  kIndexedPixels,
  kSurfaces,
  kShadowMask,
  kScalefxPixels,
  kSetupPixels
};
inline constexpr size_t kEffectsBindingCount = 6;

// Owned storage buffers, in staging order.
enum class EffectsOwnedBuffer : uint8_t {
  kLayerTags,
  kIndexedPixels,
  kSurfaces,
  kShadowMask,
  kSetup
};
inline constexpr size_t kEffectsOwnedBufferCount = 5;

// What one frame's recording works on.
struct EffectsFrame {
  const GpuCompositeOutput* resident = nullptr;
  const Framebuffer* frame = nullptr;
  const std::vector<uint8_t>* rgba = nullptr;  // CPU input bytes
  const GpuEffectSettings* settings = nullptr;
  EffectsStageSettings parameters{};
  // Byte offsets in the setup pixels: palette words and each subtractive overlay's image.
  uint32_t palette_offset = 0;
  std::array<uint32_t, 2> overlay_offsets{};
  bool backdrop_changed = false;
  bool backdrop_present = false;
  bool upload_surfaces = false;
  bool borrowed = false;  // frame[0] is the resident input's own texture
  bool bloom = false;
  bool separate_capture = false;
  bool overlay_capture = false;               // the overlay test capture is armed for this frame
  std::array<uint32_t, 7> section_offsets{};  // staging: rgba, five buffers, backdrop
  std::array<uint32_t, 7> section_bytes{};
};

struct SdlGpuEffects::Impl {
  Impl();
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  EffectsSwitches switches = EffectsSwitches::from_environment();
  EffectsSceneSettings scene{};
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* pipeline = nullptr;
  SDL_GPUComputePipeline* dedither_pipeline = nullptr;
  SDL_GPUCommandBuffer* command_buffer = nullptr;
  SDL_GPUFence* last_fence = nullptr;
  SceneGpuTimestamps timestamps{"ZORVANE_TRACE_EFFECTS_GPU_TIMESTAMPS", "effects"};
  int timestamp_slot = -1;
  std::vector<SDL_GPUFence*> retirement_queue;
  bool ordered = false;
  bool ordered_traced = false;
  bool is_d3d12 = false;
  bool reflection_route_logged = false;
  bool borrow_input = false;
  int32_t copy_route = -1;

  SDL_GPUTransferBuffer* upload_buffer = nullptr;
  uint32_t upload_capacity = 0;
  SDL_GPUTransferBuffer* download_buffer = nullptr;
  uint32_t download_capacity = 0;
  uint32_t last_upload_bytes = 0;

  std::array<GpuBufferView, kEffectsOwnedBufferCount> owned{};
  std::array<SDL_GPUBuffer*, kEffectsBindingCount> bindings{};

  GpuScaleFx scalefx_pass;
  GpuSmaa smaa_pass;
  GpuMotionBlur blur_pass;

  std::vector<uint8_t> setup_pixels;

  GpuBufferView backdrop{};
  EffectsBackdropCache backdrop_cache;

  std::array<SDL_GPUTexture*, 2> frames{};
  uint32_t cur = 0;
  // What frame[i] reads: the own textures, except a borrowed input in slot 0 until it is read.
  std::array<SDL_GPUTexture*, 2> frame_view{};
  // One 1 x 1 stand-in per read slot: SDL moves each bound texture in and out of its read
  // layout per slot, so one texture in two read slots of a pass breaks its layout tracking.
  std::array<SDL_GPUTexture*, 6> dummy_read{};
  std::array<SDL_GPUTexture*, 4> dummy_write{};
  SDL_GPUTexture* base_image = nullptr;
  SDL_GPUTexture* filtered_image = nullptr;
  SDL_GPUTexture* split_base = nullptr;
  SDL_GPUTexture* split_glow = nullptr;
  std::array<SDL_GPUTexture*, 4> bloom{};
  SDL_GPUTexture* capture = nullptr;
  std::array<EffectsHistorySlot, 3> persistence{};
  std::array<EffectsHistorySlot, 3> phosphor{};
  std::array<EffectsHistorySlot, 3> exposure{};
  SDL_GPUTexture* histogram = nullptr;
  std::array<SDL_GPUTexture*, 4> overlay_debug{};
  SDL_GPUTransferBuffer* overlay_debug_download = nullptr;
  uint32_t overlay_debug_capacity = 0;

  SDL_GPUTexture* resident_result = nullptr;
  bool resident_ready = false;
  bool overlay_debug_done = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 0;

  std::string status = "SDL GPU effects not initialized";
  bool failed = false;
  DeviceBinding binding{[this](SDL_GPUDevice*) { release_objects(); }};

  void initialise(SDL_GPUDevice* target);
  void release_objects();
  // The whole chain for one frame (steps A to K).
  void apply(EffectsFrame& input);
  void read_result(std::vector<uint8_t>& rgba);
  uint64_t texture_payload_bytes() const;
};

// Device objects (effects_resources.cpp).
SDL_GPUComputePipeline* effects_dedither_pipeline(SdlGpuEffects::Impl& impl, bool trace);
void effects_release_frame_textures(SdlGpuEffects::Impl& impl);
void effects_resize(SdlGpuEffects::Impl& impl, uint32_t width, uint32_t height, uint32_t scale);
void effects_history_family(SdlGpuEffects::Impl& impl, std::array<EffectsHistorySlot, 3>& family,
                            bool active, bool keep, uint32_t eye, bool exposure);
void effects_optional_textures(SdlGpuEffects::Impl& impl, const GpuEffectSettings& settings);

// Staging (effects_staging.cpp): steps E and F, and the uploads of step G into `copy`.
void effects_prepare_staging(SdlGpuEffects::Impl& impl, EffectsFrame& frame);
void effects_record_uploads(SdlGpuEffects::Impl& impl, EffectsFrame& frame, SDL_GPUCopyPass* copy);
// Recording (effects_recording.cpp).
struct EffectsDispatchTextures {
  SDL_GPUTexture* input = nullptr;
  SDL_GPUTexture* output = nullptr;
  SDL_GPUTexture* read1 = nullptr;
  SDL_GPUTexture* read2 = nullptr;
  SDL_GPUTexture* write1 = nullptr;
  SDL_GPUTexture* write2 = nullptr;
  SDL_GPUTexture* write3 = nullptr;
};
void effects_dispatch(SdlGpuEffects::Impl& impl, uint32_t stage, EffectsStageSettings& parameters,
                      const EffectsDispatchTextures& textures);
// A dispatch from frame[cur] into frame[1 - cur], after which the pair flips (`input` and
// `output` of `textures` are set here).
void effects_ping_pong(SdlGpuEffects::Impl& impl, uint32_t stage, EffectsStageSettings& parameters,
                       EffectsDispatchTextures textures = {});
// The bookkeeping of a step that wrote frame[1 - cur] by other means.
void effects_flip(SdlGpuEffects::Impl& impl);
void effects_copy(SdlGpuEffects::Impl& impl, SDL_GPUTexture* from, SDL_GPUTexture* to);
void effects_download(SdlGpuEffects::Impl& impl, SDL_GPUTexture* from, uint32_t offset);
// Waits for every submission and retires its fence (step K's wait).
void effects_wait_submissions(SdlGpuEffects::Impl& impl);

// The overlay test capture (effects_overlay_capture.cpp): armed at step C.5 (true when it is, with
// its textures and download buffer made), each subtractive overlay's filtered image and result
// kept in sequence S, the download before the submission, the files after it.
bool effects_prepare_overlay_capture(SdlGpuEffects::Impl& impl, const GpuEffectSettings& settings);
void effects_capture_overlay(SdlGpuEffects::Impl& impl, size_t overlay);
void effects_download_overlay_capture(SdlGpuEffects::Impl& impl);
void effects_save_overlay_capture(SdlGpuEffects::Impl& impl);

// After the submission: the backdrop cache remembers what went up.
void effects_remember_backdrop(SdlGpuEffects::Impl& impl, const EffectsFrame& frame);

}  // namespace zorvane::render
