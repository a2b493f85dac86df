// The device helpers on the software device: a pipeline made through the event pump runs the
// proof shader (also laid out in rows), and buffers grow as their rules say.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/preparation.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/device/proof_shader.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::ContainsRegex;
using testing::GpuDeviceTest;

// The proof pipeline of the test process, made once through the event pump.
struct ProofPipeline {
  // Null means not made yet: prepare() fills it once and the binding's callback sets it back to
  // null.
  SDL_GPUComputePipeline* pipeline = nullptr;
  // The callback gets the address of pump_calls as its context and counts there, separately from
  // the record's own pumps count. Taking the address before pump_calls is initialised is fine,
  // since nothing is called until prepare() runs.
  PreparationEventPump pump{[](void* pumps) { ++*static_cast<int*>(pumps); }, &pump_calls, 0, 0};
  int pump_calls = 0;
  // Clearing the pointer after the release lets a later prepare() make a new pipeline instead of
  // returning early with a dead one. The lambda captures this, so the object must stay at one
  // address, as the static in proof() does.
  DeviceBinding binding{[this](SDL_GPUDevice* device) {
    SDL_ReleaseGPUComputePipeline(device, pipeline);
    pipeline = nullptr;
  }};

  // The body runs before the members are destroyed, so the callback can still read and clear
  // pipeline.
  ~ProofPipeline() { binding.release(); }

  // Binding comes before the null check, so that a pipeline dropped while binding is made again
  // below. The pump is installed just around the creation and the thread's former one is put back,
  // so the work of the tests themselves does not add to the pump's counts.
  void prepare(SDL_GPUDevice* device) {
    binding.bind(device);
    if (pipeline != nullptr) return;
    PreparationEventPump* const saved = preparation_events;
    preparation_events = &pump;
    pipeline = make_compute_pipeline(device, proof_shader::blobs(), "proof",
                                     "proof requires Vulkan, Metal or D3D12");
    preparation_events = saved;
  }
};

// Built at the first call and shared by the tests of the process, which is why the count of
// started jobs stays at one whichever test runs first.
ProofPipeline& proof() {
  static ProofPipeline pipeline;
  return pipeline;
}

// Needs proof().prepare() to have run. The group size comes from the shader's own layout, so the
// dispatch count follows the shader if its thread count changes.
std::vector<uint32_t> run_proof(SDL_GPUDevice* device, const std::vector<uint32_t>& words) {
  return testing::run_word_shader(device, proof().pipeline, words,
                                  proof_shader::blobs().layout.threads[0]);
}

class GpuDevice : public GpuDeviceTest {
 protected:
  // A fatal failure in the base SetUp returns from that function alone, so it is checked here
  // before device() is used.
  void SetUp() override {
    GpuDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_THROW(proof().prepare(device()));
  }
};

TEST_F(GpuDevice, APipelineMadeThroughThePumpRunsTheProofShader) {
  EXPECT_EQ(proof().pump.started, 1u);  // made once for the whole process
  EXPECT_GE(proof().pump.pumps, 1u);
  EXPECT_EQ(proof().pump_calls, static_cast<int>(proof().pump.pumps));
  std::vector<uint32_t> words(1000);
  // The shader turns w into 3w + 1, so 7i becomes 21i + 1: word 999 goes in as 6993 and comes out
  // as 20980. A thousand words fill 15 groups of 64 and part of a sixteenth.
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = i * 7;
  const std::vector<uint32_t> result = run_proof(device(), words);
  ASSERT_EQ(result.size(), words.size());
  for (uint32_t i = 0; i < words.size(); ++i) ASSERT_EQ(result[i], i * 21 + 1) << "word " << i;
}

TEST_F(GpuDevice, MoreWorkGroupsThanOneDimensionHoldsRunInRows) {
  // 65,537 groups of 64: two rows.
  std::vector<uint32_t> words(65537u * 64 - 5);
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = i;
  // Checks the premise: were one row enough, the test would pass without trying the row layout.
  ASSERT_GT(dispatch_layout(work_groups(words.size(), 64)).y, 1u);
  const std::vector<uint32_t> result = run_proof(device(), words);
  ASSERT_EQ(result.size(), words.size());
  uint32_t wrong = 0;
  uint32_t first_wrong = 0;
  for (uint32_t i = 0; i < words.size(); ++i) {
    // The increment is reached just for a wrong word, and first_wrong is set when the count was
    // still zero. Counting, rather than asserting per word, tells one bad word from a whole lost
    // row.
    if (result[i] != i * 3 + 1 && wrong++ == 0) first_wrong = i;
  }
  EXPECT_EQ(wrong, 0u) << "first wrong word " << first_wrong << ": " << result[first_wrong];
}

TEST_F(GpuDevice, TheProofShadersLayoutIsReadFromTheShader) {
  const ComputeShaderLayout& layout = proof_shader::blobs().layout;
  EXPECT_EQ(layout.readonly_storage_buffers, 1u);
  EXPECT_EQ(layout.readwrite_storage_buffers, 1u);
  EXPECT_EQ(layout.uniform_buffers, 1u);
  EXPECT_EQ(layout.samplers + layout.readonly_storage_textures + layout.readwrite_storage_textures,
            0u);
  EXPECT_EQ(layout.threads, (std::array<uint32_t, 3>{64, 1, 1}));
  EXPECT_TRUE(proof_shader::dxil().empty());
  const auto metal = proof_shader::metal();
  ASSERT_FALSE(metal.empty());
  EXPECT_EQ(metal.data()[metal.size()], '\0');  // the text's terminating zero follows it
  const std::string text(metal.begin(), metal.end());
  EXPECT_NE(text.find("kernel void main0("), std::string::npos);
  // SDL's Metal slots: the uniform block first, then the read-only, then the written buffer.
  EXPECT_THAT(text, ContainsRegex("constant Parameters& [_a-z0-9]+ \\[\\[buffer\\(0\\)\\]\\]"));
  // Parameter names are left open, while type and slot are fixed, so a changed binding order fails
  // here.
  EXPECT_THAT(text, ContainsRegex("const device Source& [_a-z0-9]+ \\[\\[buffer\\(1\\)\\]\\]"));
  EXPECT_THAT(text, ContainsRegex("device Destination& [_a-z0-9]+ \\[\\[buffer\\(2\\)\\]\\]"));
}

TEST_F(GpuDevice, TransferKeepsALargeEnoughBufferAndReplacesASmallerOne) {
  SDL_GPUTransferBuffer* buffer = nullptr;
  uint32_t capacity = 0;
  transfer(device(), buffer, capacity, 4096, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(capacity, 4096u);
  SDL_GPUTransferBuffer* const first = buffer;
  transfer(device(), buffer, capacity, 4096, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  transfer(device(), buffer, capacity, 100, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  EXPECT_EQ(buffer, first);
  EXPECT_EQ(capacity, 4096u);
  // One byte over the capacity is the smallest request that forces a replacement.
  transfer(device(), buffer, capacity, 4097, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  EXPECT_EQ(capacity, 4097u);  // exactly the asked size, not a rounded one
  // The new buffer holds all 4097 bytes.
  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device(), buffer, false));
  ASSERT_NE(mapped, nullptr) << SDL_GetError();
  std::memset(mapped, 0xA5, 4097);
  SDL_UnmapGPUTransferBuffer(device(), buffer);
  release_transfer(device(), buffer, capacity);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(capacity, 0u);
}

TEST_F(GpuDevice, GrownBuffersKeepTheirSizeAndNeverShrink) {
  GpuBufferView view;
  grow_buffer(device(), view, 256, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
  ASSERT_TRUE(view);
  EXPECT_EQ(view.bytes, 256u);
  SDL_GPUBuffer* const first = view.buffer;
  // A smaller request must leave both the buffer and its recorded size alone.
  grow_buffer(device(), view, 16, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
  EXPECT_EQ(view.buffer, first);
  EXPECT_EQ(view.bytes, 256u);
  grow_buffer(device(), view, 1000, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
  EXPECT_EQ(view.bytes, 1000u);
  release_buffer(device(), view);
  EXPECT_FALSE(view);
}

}  // namespace
}  // namespace zorvane::render
