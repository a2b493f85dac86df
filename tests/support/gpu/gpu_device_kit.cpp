/*
 * Gives the GPU tests one Vulkan device shared by the whole process, plus helpers that move bytes
 * to and from it. The device is made on first use and either exists or leaves a failure text,
 * which the test fixture reports from its set-up. Uploads and downloads go through a temporary
 * staging buffer and wait on a fence, so each helper has finished its GPU work when it returns
 * normally. The word shader runner chains these pieces: upload the input words, dispatch the
 * compute pipeline, wait, then read the output words back. Errors are reported as test failures,
 * and helpers with a result return an empty vector.
 */
#include "tests/support/gpu/gpu_device_kit.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_textures.h"

namespace zorvane::testing {

namespace {

// Only the exact value "1" turns validation on; unset, empty, "0" or "true" all leave it off.
bool validation_requested() {
  const char* value = std::getenv("ZORVANE_TEST_GPU_VALIDATION");
  return value != nullptr && std::string_view(value) == "1";
}

// SDL's GPU log of a validation run: the layer's absence is a failure of the run.
struct GpuLog {
  // The output function that was installed before, with its user data, so that messages still
  // reach it while the hook is in place.
  SDL_LogOutputFunction forward = nullptr;
  void* forward_data = nullptr;
  bool layer_missing = false;
};

// Watches for the one message that tells of absent layers and passes every message on, whatever
// its category. The match is on SDL's wording, so a change to that text would leave layer_missing
// false.
void record_gpu_log(void* data, int category, SDL_LogPriority priority, const char* message) {
  auto* log = static_cast<GpuLog*>(data);
  if (category == SDL_LOG_CATEGORY_GPU && message != nullptr &&
      std::string_view(message).find("Validation layers not found") != std::string_view::npos) {
    log->layer_missing = true;
  }
  if (log->forward != nullptr) log->forward(log->forward_data, category, priority, message);
}

// After construction exactly one of two states holds: device_ is set and failure_ is empty, or
// device_ is null and failure_ says why.
class SharedDevice {
 public:
  SharedDevice() {
    if (!SDL_Init(SDL_INIT_VIDEO)) {
      failure_ = std::string("SDL_Init: ") + SDL_GetError();
      return;
    }
    const bool validation = validation_requested();
    if (validation) {
      // The old function must be read before the new one is set, or record_gpu_log would forward
      // to itself without end. The hook keeps a pointer to log_, which stays put because the
      // object is a function-local static.
      SDL_GetLogOutputFunction(&log_.forward, &log_.forward_data);
      SDL_SetLogOutputFunction(record_gpu_log, &log_);
      // Lets GPU messages from info level upwards through to the hook, which sees only what passes
      // the priority filter.
      SDL_SetLogPriority(SDL_LOG_CATEGORY_GPU, SDL_LOG_PRIORITY_INFO);
    }
    const SDL_PropertiesID properties = SDL_CreateProperties();
    // Device creation needs at least one shader format the caller can supply; SPIR-V is the one
    // Vulkan takes.
    SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
    SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, validation);
    SDL_SetStringProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING, "vulkan");
    // The software device is what the tests want.
    SDL_SetBooleanProperty(
        properties, SDL_PROP_GPU_DEVICE_CREATE_VULKAN_REQUIRE_HARDWARE_ACCELERATION_BOOLEAN, false);
    device_ = SDL_CreateGPUDeviceWithProperties(properties);
    SDL_DestroyProperties(properties);
    if (device_ == nullptr) {
      failure_ =
          std::string("no GPU device (Mesa's software Vulkan device is needed): ") + SDL_GetError();
    } else if (validation && log_.layer_missing) {
      // A device was created here, but it is given up so that a validation run cannot pass without
      // the layer having checked anything.
      failure_ = "the Vulkan validation layer is missing (vulkan-validationlayers)";
      SDL_DestroyGPUDevice(device_);
      device_ = nullptr;
    }
    // The hook is needed only while the device is being created; later messages go straight to the
    // previous function.
    if (validation) SDL_SetLogOutputFunction(log_.forward, log_.forward_data);
  }

  ~SharedDevice() {
    if (device_ != nullptr) {
      // Objects that belong to the device have to go before the device itself, and SDL shuts down
      // last.
      render::release_device_objects(device_);
      SDL_DestroyGPUDevice(device_);
    }
    SDL_Quit();
  }

  SDL_GPUDevice* device() const { return device_; }
  const std::string& failure() const { return failure_; }

 private:
  GpuLog log_;
  SDL_GPUDevice* device_ = nullptr;
  std::string failure_;
};

// Copies `bytes` into a staging buffer, records the copy from it (`record`) and waits for it.
// Fails the test on an SDL failure.
template <typename Record>
void upload(SDL_GPUDevice* device, std::span<const uint8_t> bytes, const Record& record) {
  // SDL counts buffer sizes in 32 bits, so the span must be smaller than 4 GiB.
  const auto size = static_cast<uint32_t>(bytes.size());
  const SDL_GPUTransferBufferCreateInfo info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size, 0};
  SDL_GPUTransferBuffer* staging = SDL_CreateGPUTransferBuffer(device, &info);
  // ASSERT_NE returns from the enclosing function, which is why this template returns void. It
  // leaves only this function: the caller carries on after a failed upload.
  ASSERT_NE(staging, nullptr) << SDL_GetError();
  void* mapped = SDL_MapGPUTransferBuffer(device, staging, false);
  ASSERT_NE(mapped, nullptr) << SDL_GetError();
  std::memcpy(mapped, bytes.data(), size);
  SDL_UnmapGPUTransferBuffer(device, staging);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  // This only records the copy; nothing runs until the command buffer is submitted.
  record(copy, staging);
  SDL_EndGPUCopyPass(copy);
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  ASSERT_NE(fence, nullptr) << SDL_GetError();
  EXPECT_TRUE(SDL_WaitForGPUFences(device, true, &fence, 1)) << SDL_GetError();
  SDL_ReleaseGPUFence(device, fence);
  SDL_ReleaseGPUTransferBuffer(device, staging);
}

// Reads `size` bytes back through a staging buffer after the GPU's work so far: `record` records
// the copy into the staging buffer. Empty on failure, which fails the test.
template <typename Record>
std::vector<uint8_t> download(SDL_GPUDevice* device, uint32_t size, const Record& record) {
  const SDL_GPUTransferBufferCreateInfo info{SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, size, 0};
  SDL_GPUTransferBuffer* staging = SDL_CreateGPUTransferBuffer(device, &info);
  if (staging == nullptr) {
    // ASSERT macros cannot be used in a function that returns a value, so the failure is added by
    // hand.
    ADD_FAILURE() << SDL_GetError();
    return {};
  }
  std::vector<uint8_t> bytes;
  if (SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device)) {
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
    record(copy, staging);
    SDL_EndGPUCopyPass(copy);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    if (fence != nullptr && SDL_WaitForGPUFences(device, true, &fence, 1)) {
      // Mapped only after the fence has signalled, since before that the copy may not have reached
      // the staging buffer.
      if (const void* mapped = SDL_MapGPUTransferBuffer(device, staging, false)) {
        const auto* first = static_cast<const uint8_t*>(mapped);
        // The bytes are copied out before unmapping, which ends the life of the mapped pointer.
        bytes.assign(first, first + size);
        SDL_UnmapGPUTransferBuffer(device, staging);
      }
    }
    if (fence != nullptr) SDL_ReleaseGPUFence(device, fence);
  }
  // Every failed step above leaves the vector empty, so one check covers them all. A size of 0
  // therefore counts as a failure too.
  if (bytes.empty()) ADD_FAILURE() << "read-back failed: " << SDL_GetError();
  SDL_ReleaseGPUTransferBuffer(device, staging);
  return bytes;
}

// Construction is tried once, on the first call; a failed attempt is remembered and not repeated
// for later tests.
SharedDevice& shared() {
  static SharedDevice device;
  return device;
}

}  // namespace

SDL_GPUDevice* shared_gpu_device() {
  return shared().device();
}

const std::string& gpu_device_failure() {
  return shared().failure();
}

// Reads the environment only, so asking does not create the device.
bool gpu_validation_run() {
  return validation_requested();
}

void GpuDeviceTest::SetUp() {
  device_ = shared_gpu_device();
  // A fatal failure in SetUp makes GoogleTest skip the test body, so bodies can rely on device_
  // being non-null.
  ASSERT_NE(device_, nullptr) << gpu_device_failure();
}

TestGpuBuffer::TestGpuBuffer(SDL_GPUDevice* device, SDL_GPUBufferUsageFlags usage, uint32_t bytes)
    : device_(device), bytes_(bytes) {
  const SDL_GPUBufferCreateInfo info{usage, bytes, 0};
  buffer_ = SDL_CreateGPUBuffer(device, &info);
  // A constructor cannot use ASSERT, so the object may live on with a null buffer; the destructor
  // allows for that.
  EXPECT_NE(buffer_, nullptr) << SDL_GetError();
}

TestGpuBuffer::~TestGpuBuffer() {
  if (buffer_ != nullptr) SDL_ReleaseGPUBuffer(device_, buffer_);
}

TestGpuTexture::TestGpuTexture(SDL_GPUDevice* device, SDL_GPUTextureUsageFlags usage,
                               uint32_t width, uint32_t height, SDL_GPUTextureFormat format)
    : device_(device), texture_(render::create_2d_texture(device, format, usage, width, height)) {
  EXPECT_NE(texture_, nullptr) << SDL_GetError();
}

TestGpuTexture::~TestGpuTexture() {
  if (texture_ != nullptr) SDL_ReleaseGPUTexture(device_, texture_);
}

// Submitting hands the command buffer back to SDL, so the caller must not use it afterwards.
void submit_and_wait(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  ASSERT_NE(fence, nullptr) << SDL_GetError();
  EXPECT_TRUE(SDL_WaitForGPUFences(device, true, &fence, 1)) << SDL_GetError();
  SDL_ReleaseGPUFence(device, fence);
}

void upload_to_gpu_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture, uint32_t width,
                           uint32_t height, std::span<const uint8_t> texels) {
  // Four bytes per texel: a 2 by 3 texture needs exactly 24. Widening to size_t first keeps the
  // product from wrapping at 32 bits.
  ASSERT_EQ(texels.size(), size_t{width} * height * 4) << "texels of the wrong size";
  upload(device, texels, [&](SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* staging) {
    render::upload_whole_texture(copy, staging, 0, texture, width, height);
  });
}

std::vector<uint8_t> read_gpu_texture(SDL_GPUDevice* device, SDL_GPUTexture* texture,
                                      uint32_t width, uint32_t height) {
  return download(device, static_cast<uint32_t>(size_t{width} * height * 4),
                  [&](SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* staging) {
                    SDL_GPUTextureRegion from{};
                    from.texture = texture;
                    from.w = width;
                    from.h = height;
                    from.d = 1;
                    SDL_GPUTextureTransferInfo to{};
                    to.transfer_buffer = staging;
                    // Rows are packed without padding, so the result holds width * height * 4
                    // bytes, matching the size asked for above.
                    to.pixels_per_row = width;
                    to.rows_per_layer = height;
                    SDL_DownloadFromGPUTexture(copy, &from, &to);
                  });
}

void upload_to_gpu(SDL_GPUDevice* device, SDL_GPUBuffer* buffer, std::span<const uint8_t> bytes) {
  upload(device, bytes, [&](SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* staging) {
    const SDL_GPUTransferBufferLocation from{staging, 0};
    const SDL_GPUBufferRegion to{buffer, 0, static_cast<uint32_t>(bytes.size())};
    // The last argument turns cycling off, so the data goes into the buffer's present storage
    // instead of a fresh one.
    SDL_UploadToGPUBuffer(copy, &from, &to, false);
  });
}

std::vector<uint8_t> read_gpu_buffer(SDL_GPUDevice* device, SDL_GPUBuffer* buffer, uint32_t size) {
  return download(device, size, [&](SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* staging) {
    const SDL_GPUBufferRegion from{buffer, 0, size};
    const SDL_GPUTransferBufferLocation to{staging, 0};
    SDL_DownloadFromGPUBuffer(copy, &from, &to);
  });
}

std::vector<uint32_t> run_word_shader(SDL_GPUDevice* device, SDL_GPUComputePipeline* pipeline,
                                      const std::vector<uint32_t>& words, uint32_t group_size) {
  // This stands outside the try block, so an exception thrown here reaches the caller instead of
  // becoming a test failure.
  const uint32_t bytes =
      render::storage_binding_bytes(words.size(), sizeof(uint32_t), "test words");
  TestGpuBuffer source(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes);
  TestGpuBuffer destination(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE, bytes);
  upload_to_gpu(device, source.get(), {reinterpret_cast<const uint8_t*>(words.data()), bytes});
  const render::DispatchLayout layout =
      render::dispatch_layout(render::work_groups(words.size(), group_size));
  try {
    render::OwnedCommandBuffer commands(device);
    SDL_GPUStorageBufferReadWriteBinding write{};
    write.buffer = destination.get();
    // SDL takes writable buffers when the pass begins, while read-only ones are bound inside it.
    SDL_GPUComputePass* pass = SDL_BeginGPUComputePass(commands.get(), nullptr, 0, &write, 1);
    SDL_BindGPUComputePipeline(pass, pipeline);
    SDL_GPUBuffer* read = source.get();
    SDL_BindGPUComputeStorageBuffers(pass, 0, &read, 1);
    const WordShaderParameters parameters{.word_count = static_cast<uint32_t>(words.size())};
    // Pushed before the dispatch, which uses the uniform data set at that point. The count is in
    // words, not bytes: 100 words give 100 here and 400 bytes of data.
    SDL_PushGPUComputeUniformData(commands.get(), 0, &parameters, sizeof(parameters));
    SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
    SDL_EndGPUComputePass(pass);
    SDL_GPUFence* fence = commands.submit_with_fence();
    const bool waited = render::wait_gpu_retirement(device, true, &fence, 1);
    SDL_ReleaseGPUFence(device, fence);
    if (!waited) {
      ADD_FAILURE() << SDL_GetError();
      return {};
    }
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
    return {};
  }
  // The dispatch has completed by now, so the read-back's own command buffer sees the shader's
  // output.
  return read_gpu_words<uint32_t>(device, destination.get(), static_cast<uint32_t>(words.size()));
}

}  // namespace zorvane::testing
