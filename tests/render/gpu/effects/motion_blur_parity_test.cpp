// Motion blur on the GPU against the CPU reconstruction (render/motion/motion_blur.h:
// reconstruct_motion_blur) within 1 per channel (the GPU sums in 1/4096 fixed point and floats,
// the CPU in doubles), and against the particle-exposure reference of the suite. Also the
// identity cases, the pass count, the refusals and the pixels that must keep their colour.
#include "render/gpu/effects/gpu_motion_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/gpu/effects/motion_blur_particles.h"
#include "render/motion/motion_blur.h"
#include "tests/render/gpu/effects/motion_blur_reference.h"
#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

constexpr uint32_t kWorldWord = 0x0000;  // tag 0: models
constexpr uint32_t kHudWord = 0x0100;    // tag 1 without bit 28: drawn by the CPU

// shutter = interval, so a guide's motion is the splat's motion.
MotionBlurSettings blur_settings(uint32_t samples, float radius = 32) {
  return {.interval = 1.0 / 60,
          .shutter = 1.0 / 60,
          .radius = radius,
          .depth_tolerance = 0.02F,
          .samples = samples};
}

// A composed frame as the compositor leaves it on the GPU, built on the CPU.
struct BlurFrame {
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> rgba;
  std::vector<uint32_t> words;
  std::vector<float> depth;
  // Per pixel: x and y motion in pixels, depth, and a validity flag that is 0 where the motion
  // must be ignored.
  std::vector<std::array<float, 4>> motion;

  // Starts as an opaque black world picture at depth 1 with valid zero motion, so a test only sets
  // what differs.
  BlurFrame(uint32_t w, uint32_t h)
      : width(w),
        height(h),
        rgba(size_t{w} * h * 4, 0),
        words(size_t{w} * h, kWorldWord),
        depth(size_t{w} * h, 1),
        motion(size_t{w} * h, {0, 0, 1, 1}) {
    for (size_t k = 0; k < words.size(); ++k) rgba[4 * k + 3] = 255;
  }
  size_t index(uint32_t x, uint32_t y) const { return size_t{y} * width + x; }
  // Writes the depth to both the depth guide and the motion guide so that they agree. Alpha and
  // the pixel word are left alone; tests that need other values set them separately.
  void paint(uint32_t x, uint32_t y, std::array<uint8_t, 3> colour, float motion_x = 0,
             float motion_y = 0, float pixel_depth = 1) {
    const size_t k = index(x, y);
    std::copy(colour.begin(), colour.end(), rgba.begin() + static_cast<ptrdiff_t>(4 * k));
    depth[k] = pixel_depth;
    motion[k] = {motion_x, motion_y, pixel_depth, 1};
  }
  // Takes the image as an argument so that the same lookup serves the input picture and a result
  // of the same size.
  uint8_t red(uint32_t x, uint32_t y, const std::vector<uint8_t>& image) const {
    return image[4 * index(x, y)];
  }
};

// The frame's GPU objects: source and underlay textures (the underlay shows the same picture),
// pixel words, depth and motion.
class GpuFrame {
 public:
  GpuFrame(SDL_GPUDevice* device, const BlurFrame& frame)
      : source_(device, kUsage, frame.width, frame.height),
        underlay_(device, kUsage, frame.width, frame.height),
        words_(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes(frame.words)),
        depth_(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes(frame.depth)),
        motion_(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes(frame.motion)) {
    testing::upload_to_gpu_texture(device, source_.get(), frame.width, frame.height, frame.rgba);
    testing::upload_to_gpu_texture(device, underlay_.get(), frame.width, frame.height, frame.rgba);
    upload(device, words_, frame.words);
    upload(device, depth_, frame.depth);
    upload(device, motion_, frame.motion);
    // Holds raw handles to the members above, so the GpuFrame must stay alive until the commands
    // that use it have finished.
    output_ = {device,      source_.get(), words_.get(), nullptr,
               frame.width, frame.height,  depth_.get(), motion_.get()};
  }

  const GpuCompositeOutput& source() const { return output_; }
  // Shares every guide with the source and swaps only the texture, so the pass gets two distinct
  // textures with equal pixels.
  GpuCompositeOutput underlay() const {
    GpuCompositeOutput underlay = output_;
    underlay.texture = underlay_.get();
    return underlay;
  }

 private:
  static constexpr SDL_GPUTextureUsageFlags kUsage =
      SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ;

  template <typename T>
  static uint32_t bytes(const std::vector<T>& values) {
    // Used both to create a buffer and to fill it, so the two sizes cannot differ.
    return static_cast<uint32_t>(values.size() * sizeof(T));
  }
  template <typename T>
  static void upload(SDL_GPUDevice* device, const testing::TestGpuBuffer& buffer,
                     const std::vector<T>& values) {
    testing::upload_to_gpu(device, buffer.get(),
                           {reinterpret_cast<const uint8_t*>(values.data()), bytes(values)});
  }

  testing::TestGpuTexture source_;
  testing::TestGpuTexture underlay_;
  testing::TestGpuBuffer words_;
  testing::TestGpuBuffer depth_;
  testing::TestGpuBuffer motion_;
  GpuCompositeOutput output_;
};

// The picture is passed twice, as source and as underlay, to mirror what GpuFrame uploads. The
// check is EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> cpu_blurred(const BlurFrame& frame, const MotionBlurSettings& settings) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(reconstruct_motion_blur(frame.width, frame.height, frame.rgba, frame.rgba,
                                      test::motion_guides(frame.words, frame.depth, frame.motion),
                                      settings, out));
  return out;
}

class GpuMotionBlurTest : public testing::GpuDeviceTest {
 protected:
  // One instance serves all tests of the fixture, so its status and dispatch count carry over from
  // the previous call; check them straight after the enqueue they belong to.
  static GpuMotionBlur& blur() {
    static GpuMotionBlur shared;
    return shared;
  }

  // Compare `rgba`, which is filled only when the pass succeeded. `output` can be the source
  // texture itself, as in the identity cases, and that one is destroyed when gpu_blurred returns.
  struct Run {
    bool done = false;
    void* output = nullptr;
    std::vector<uint8_t> rgba;
  };

  Run gpu_blurred(const BlurFrame& frame, const MotionBlurSettings& settings,
                  const SceneFxFrame* scene_fx = nullptr, bool history_valid = true,
                  float particle_scale = 1) {
    const GpuFrame gpu(device(), frame);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    Run run;
    run.done = blur().enqueue(commands, gpu.source(), gpu.underlay(), settings, history_valid,
                              run.output, {0, 0}, scene_fx, particle_scale, nullptr);
    // Submitted even after a refusal, since an acquired command buffer has to be submitted or
    // cancelled. The wait comes before the read-back and before `gpu` releases its textures and
    // buffers.
    testing::submit_and_wait(device(), commands);
    if (run.done) {
      run.rgba = testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(run.output),
                                           frame.width, frame.height);
    }
    return run;
  }

  void expect_parity(const BlurFrame& frame, const MotionBlurSettings& settings) {
    const Run run = gpu_blurred(frame, settings);
    ASSERT_TRUE(run.done) << blur().status();
    // rfind with position 0 tests for a prefix only, so the rest of the status text may vary.
    EXPECT_EQ(blur().status().rfind("GPU motion blur: ", 0), 0U) << blur().status();
    // An empty string means that no channel differs by more than 1.
    EXPECT_EQ(test::pixel_difference(cpu_blurred(frame, settings), run.rgba, frame.width, 1), "");
  }
};

TEST_F(GpuMotionBlurTest, NoMotionGivesAnIdenticalCopy) {
  BlurFrame frame(32, 32);
  for (uint32_t k = 0; k < 32; ++k) {
    const auto grey = static_cast<uint8_t>(k * 8);
    frame.paint(k, k, {grey, grey, grey});
  }
  frame.motion[5] = {3, 0, 1, 0};  // motion marked invalid does not count
  const Run run = gpu_blurred(frame, blur_settings(9));
  ASSERT_TRUE(run.done) << blur().status();
  // Exact equality, not the tolerance of 1: without valid motion neither road may change a byte.
  EXPECT_EQ(run.rgba, frame.rgba);
  EXPECT_EQ(cpu_blurred(frame, blur_settings(9)), frame.rgba);
}

TEST_F(GpuMotionBlurTest, OnePixelStreak) {
  // A white pixel moving two pixels right over three instants: seen at x = 1, 2 and 3.
  BlurFrame frame(32, 32);
  frame.paint(2, 4, {255, 255, 255}, 2);
  const Run run = gpu_blurred(frame, blur_settings(3));
  ASSERT_TRUE(run.done) << blur().status();
  std::vector<int> reds;
  for (uint32_t x = 0; x < 5; ++x) reds.push_back(frame.red(x, 4, run.rgba));
  // The shares are not plain averages of byte values: a third of 255 would be 85, not 113. Do not
  // recompute them that way if the sample count changes.
  const std::vector<int> expected{0, 113, 255, 113, 0};
  for (size_t x = 0; x < 5; ++x) EXPECT_NEAR(reds[x], expected[x], 1) << "x = " << x;
  expect_parity(frame, blur_settings(3));
}

TEST_F(GpuMotionBlurTest, ANearerLayerOccludes) {
  // A far white pixel sweeps over a near grey one that stands still, before a distant black
  // background: within the tolerance (depth 100 against 101.5) it shows through, beyond it (103)
  // it does not.
  for (const auto& [far_depth, shows] : {std::pair{101.5F, true}, std::pair{103.0F, false}}) {
    SCOPED_TRACE(far_depth);
    BlurFrame frame(32, 32);
    for (size_t k = 0; k < frame.depth.size(); ++k) {
      // The loop sets the depth in both guides, as paint does, to put the background far behind
      // both painted pixels.
      frame.depth[k] = 1000;
      frame.motion[k] = {0, 0, 1000, 1};
    }
    // Moving 4 pixels over five instants spans x = 0 to 4, so the white pixel reaches the grey one
    // at x = 4 only at the last instant. The tolerance is 0.02 of the depth, so 2 at depth 100:
    // 1.5 behind is inside it, 3 behind is not.
    frame.paint(2, 3, {255, 255, 255}, 4, 0, far_depth);
    frame.paint(4, 3, {60, 60, 60}, 0, 0, 100);
    const Run run = gpu_blurred(frame, blur_settings(5));
    ASSERT_TRUE(run.done) << blur().status();
    // Any change from 60 counts as showing through; the exact amount is left to the parity check.
    EXPECT_EQ(frame.red(4, 3, run.rgba) != 60, shows);
    expect_parity(frame, blur_settings(5));
  }
}

TEST_F(GpuMotionBlurTest, NineSamplesAtRadius32MatchTheCpuReconstruction) {
  BlurFrame frame(32, 32);
  // The seed is fixed, but the order in which the arguments of paint draw numbers is up to the
  // compiler, so the picture may differ between builds. That does no harm here because both roads
  // get the same frame and no pixel value is written down.
  std::mt19937 random(74);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const auto level = [&] { return static_cast<uint8_t>(random()); };
      const float depth = 1 + static_cast<float>(random() % 50);
      const bool moves = random() % 3 != 0;
      // Horizontal motion runs from -40 to 40 and so goes past the radius of 32 at times; vertical
      // motion stays within -30 to 30. About a third of the pixels stand still.
      frame.paint(x, y, {level(), level(), level()},
                  moves ? static_cast<float>(random() % 81) - 40 : 0,
                  moves ? static_cast<float>(random() % 61) - 30 : 0, depth);
      if (random() % 9 == 0) frame.words[frame.index(x, y)] = 0x0600;  // tag 6: not world
    }
  }
  expect_parity(frame, blur_settings(9, 32));
}

TEST_F(GpuMotionBlurTest, HudPixelsAndTransparentPixelsKeepTheirColour) {
  BlurFrame frame(32, 32);
  // The neighbours all move by 12 pixels, so a pixel that wrongly took part in the blur would pick
  // up their orange.
  for (uint32_t x = 0; x < 32; ++x) frame.paint(x, 6, {200, 120, 40}, 12);  // a moving row
  frame.paint(10, 6, {10, 250, 10}, 12);
  frame.words[frame.index(10, 6)] = kHudWord;
  frame.paint(14, 6, {250, 10, 10}, 12);
  frame.rgba[4 * frame.index(14, 6) + 3] = 0;
  frame.paint(20, 6, {10, 10, 250}, 12);
  // The shift binds tighter than the or, so the word is 0x10000100: still tag 1, with bit 28
  // added.
  frame.words[frame.index(20, 6)] = kHudWord | 1u << 28;  // GPU-drawn: blurred
  const Run run = gpu_blurred(frame, blur_settings(9));
  ASSERT_TRUE(run.done) << blur().status();
  for (const uint32_t x : {10u, 14u}) {
    for (size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(run.rgba[4 * frame.index(x, 6) + c], frame.rgba[4 * frame.index(x, 6) + c])
          << "x " << x << " channel " << c;
    }
  }
  // Guards against a pass that skips tag 1 altogether, which the loop above would not notice.
  EXPECT_NE(frame.red(20, 6, run.rgba), frame.red(20, 6, frame.rgba)) << "tag 1 with bit 28";
  expect_parity(frame, blur_settings(9));
}

TEST_F(GpuMotionBlurTest, IdentityCasesRecordNothingAndReturnTheSource) {
  BlurFrame frame(8, 8);
  // The painted pixel does move, so the identity has to come from the settings or the history flag
  // and not from a still picture.
  frame.paint(2, 2, {255, 255, 255}, 2);
  const GpuFrame gpu(device(), frame);
  MotionBlurSettings long_interval = blur_settings(9);
  long_interval.interval = 0.3;
  MotionBlurSettings bypass = blur_settings(9);
  bypass.bypass = true;
  MotionBlurSettings no_shutter = blur_settings(9);
  no_shutter.shutter = 0;
  // Each case breaks one condition only. `history_valid` defaults to true so that just the first
  // case has to name it.
  struct Case {
    const char* name;
    MotionBlurSettings settings;
    bool history_valid = true;
  };
  const Case cases[] = {{"history not valid", blur_settings(9), false},
                        {"one sample", blur_settings(1)},
                        {"interval 0.3", long_interval},
                        {"radius 0", blur_settings(9, 0)},
                        {"bypass", bypass},
                        {"shutter 0", no_shutter}};
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  for (const Case& c : cases) {
    void* output = nullptr;
    // An identity is a success: enqueue returns true and hands back the source texture without
    // recording a dispatch.
    EXPECT_TRUE(blur().enqueue(commands, gpu.source(), gpu.underlay(), c.settings, c.history_valid,
                               output, {0, 0}, nullptr, 1, nullptr))
        << c.name;
    EXPECT_EQ(output, gpu.source().texture) << c.name;
    EXPECT_EQ(blur().dispatch_count(), 0U) << c.name;
    EXPECT_EQ(blur().status(), "GPU motion blur: identity bypass") << c.name;
  }
  testing::submit_and_wait(device(), commands);

  // Released only after the wait, when the GPU has finished with the commands. The last check also
  // matters to the other tests, because they share this instance and need it to start again.
  blur().release_device();
  EXPECT_EQ(blur().status(), "GPU motion blur released");
  EXPECT_EQ(blur().dispatch_count(), 0U);
  EXPECT_TRUE(gpu_blurred(frame, blur_settings(3)).done) << "after release it starts again";
}

TEST_F(GpuMotionBlurTest, SixtyFiveSamplesRecord196PassesAndSixtySixAreRefused) {
  BlurFrame frame(8, 8);
  frame.paint(2, 2, {255, 255, 255}, 2);
  const GpuFrame gpu(device(), frame);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  void* output = nullptr;
  ASSERT_TRUE(blur().enqueue(commands, gpu.source(), gpu.underlay(), blur_settings(65), true,
                             output, {0, 0}, nullptr, 1, nullptr))
      << blur().status();
  // Three passes per sample and one more: 3 * 65 + 1 = 196. The particle test below expects the
  // same formula.
  EXPECT_EQ(blur().dispatch_count(), 196U);
  EXPECT_NE(output, gpu.source().texture);
  EXPECT_FALSE(blur().enqueue(commands, gpu.source(), gpu.underlay(), blur_settings(66), true,
                              output, {0, 0}, nullptr, 1, nullptr));
  // `output` still held the texture of the first call, so this shows that a refusal clears it and
  // does not merely leave it alone.
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(blur().dispatch_count(), 0U);
  EXPECT_EQ(blur().status(), "Invalid GPU motion blur inputs");
  // Submitted and not cancelled, because the first enqueue recorded real work in this command
  // buffer.
  testing::submit_and_wait(device(), commands);
}

TEST_F(GpuMotionBlurTest, RefusesSizesJitterAndMissingGuides) {
  BlurFrame frame(8, 8);
  const GpuFrame gpu(device(), frame);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  struct Case {
    const char* name;
    uint32_t width, height;
    std::array<float, 2> jitter{};
    bool drop_depth = false;
    const char* status = "Invalid GPU motion blur inputs";
  };
  // 65537 * 65537 wraps to 131073 in 32 bits, so that case catches a pixel count taken too
  // narrowly. 16384 * 16384 is exactly 2^28, which is already refused.
  const Case cases[] = {
      {"65537 x 65537", 65537, 65537},
      {"16384 x 16384 (one pixel too many)", 16384, 16384},
      {"16385 wide", 16385, 1},
      {"jitter beyond a pixel", 8, 8, {1.5f, 0}},
      {"jitter not finite", 8, 8, {0, NAN}},
      {"no depth", 8, 8, {}, true, "Missing GPU motion blur guides or underlay"},
  };
  for (const Case& c : cases) {
    // Only the description is changed; the textures and buffers keep their 8 x 8 size, so the
    // refusal must come before anything relies on the stated size.
    GpuCompositeOutput source = gpu.source();
    source.width = c.width;
    source.height = c.height;
    if (c.drop_depth) source.geometry_depth = nullptr;
    void* output = nullptr;
    EXPECT_FALSE(blur().enqueue(commands, source, gpu.underlay(), blur_settings(9), true, output,
                                c.jitter, nullptr, 1, nullptr))
        << c.name;
    EXPECT_EQ(blur().status(), c.status) << c.name;
  }
  // The shutter over the interval is taken in a float.
  MotionBlurSettings overflowing = blur_settings(9);
  // (1/60) / 1e-300 is about 1.7e298: finite as a double but far beyond the largest float, about
  // 3.4e38.
  overflowing.interval = 1e-300;
  void* output = nullptr;
  EXPECT_FALSE(blur().enqueue(commands, gpu.source(), gpu.underlay(), overflowing, true, output,
                              {0, 0}, nullptr, 1, nullptr));
  EXPECT_EQ(blur().status(), "Motion blur shutter exceeds float range");
  // Every enqueue in this test is refused, so there is nothing to run and the buffer is cancelled.
  SDL_CancelGPUCommandBuffer(commands);
}

// ---- Particles exposed with the blur.

SceneFxFrame particle_frame(std::initializer_list<std::array<ParticleRow, 3>> items) {
  // Packs the items from index 0 and stores their number as a float in camera[3]. The number is
  // not checked against the size of `items`, so callers must pass no more than fit.
  SceneFxFrame fx;
  size_t k = 0;
  for (const auto& item : items) fx.items[k++] = item;
  fx.camera[3] = static_cast<float>(k);
  return fx;
}

TEST_F(GpuMotionBlurTest, RefusesParticleFramesItCannotExpose) {
  // The three rows of an item: x, y, radius and opacity; then kind and depth; then colour. The
  // cases below spoil one value at a time.
  const ParticleRow glow{10, 10, 2, 0.5f};
  const ParticleRow kind2{2, 100, 0, 0};
  const ParticleRow white{1, 1, 1, 0};
  struct Case {
    const char* name;
    SceneFxFrame frame;
    float scale = 1;
    const char* status;
  };
  SceneFxFrame too_many = particle_frame({{glow, kind2, white}});
  // Only the count is changed; one item is filled in, so the refusal rests on camera[3] alone.
  too_many.camera[3] = 49;
  SceneFxFrame fraction = particle_frame({{glow, kind2, white}});
  fraction.camera[3] = 2.5f;
  const Case cases[] = {
      {"49 items", too_many, 1, "Invalid joint exposure particle frame"},
      {"2.5 items", fraction, 1, "Invalid joint exposure particle frame"},
      {"scale 11", particle_frame({{glow, kind2, white}}), 11,
       "Invalid joint exposure particle frame"},
      {"kind 1", particle_frame({{glow, ParticleRow{1, 100, 0, 0}, white}}), 1,
       "Joint exposure requires particles only"},
      {"infinite colour", particle_frame({{glow, kind2, ParticleRow{INFINITY, 1, 1, 0}}}), 1,
       "Nonfinite joint particle payload"},
      {"opacity 2", particle_frame({{ParticleRow{10, 10, 2, 2}, kind2, white}}), 1,
       "Invalid joint particle radius/opacity/depth"},
      {"depth 0", particle_frame({{glow, ParticleRow{2, 0, 0, 0}, white}}), 1,
       "Invalid joint particle radius/opacity/depth"},
  };
  BlurFrame frame(8, 8);
  const GpuFrame gpu(device(), frame);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  for (const Case& c : cases) {
    void* output = nullptr;
    EXPECT_FALSE(blur().enqueue(commands, gpu.source(), gpu.underlay(), blur_settings(9), true,
                                output, {0, 0}, &c.frame, c.scale, nullptr))
        << c.name;
    EXPECT_EQ(blur().status(), c.status) << c.name;
  }
  testing::TestGpuBuffer resident(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 16 * 194);
  void* output = nullptr;
  // cases[2] is the scale 11 case, whose frame is valid in itself; with scale 1 only the
  // combination is wrong. Frame particles and a resident buffer exclude each other.
  EXPECT_FALSE(blur().enqueue(commands, gpu.source(), gpu.underlay(), blur_settings(9), true,
                              output, {0, 0}, &cases[2].frame, 1, resident.get()));
  EXPECT_EQ(blur().status(), "Invalid resident joint particle binding/scale");
  MotionBlurSettings huge_shutter = blur_settings(9);
  huge_shutter.shutter = 1e300;
  // This shutter is also too large for the float ratio tested above, yet the particle message is
  // expected, so with particles present their exposure has to be checked first.
  EXPECT_FALSE(blur().enqueue(commands, gpu.source(), gpu.underlay(), huge_shutter, true, output,
                              {0, 0}, &cases[2].frame, 1, nullptr));
  EXPECT_EQ(blur().status(), "Particle exposure overflow");
  SDL_CancelGPUCommandBuffer(commands);
}

// A still frame with a glow, a streak and a spinning square that move over the shutter.
struct ParticleScene {
  BlurFrame frame{32, 32};
  SceneFxFrame fx;

  ParticleScene() {
    std::mt19937 random(3);
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        const auto level = static_cast<uint8_t>(40 + random() % 40);
        frame.paint(x, y, {level, static_cast<uint8_t>(level / 2), 30}, 0, 0, 200);
      }
    }
    // Changes the depth guide only; the motion guide keeps 200 for this pixel.
    frame.depth[frame.index(3, 3)] = 0;  // no surface: the particles cover it as the background
    fx = particle_frame({
        {ParticleRow{8, 8, 2.5f, 0.8f}, ParticleRow{2, 150, 0, 0}, ParticleRow{1, 0.6f, 0.2f, 0}},
        {ParticleRow{20, 12, 1.5f, 1}, ParticleRow{4, 120, 0, 0}, ParticleRow{0.2f, 0.5f, 1, 0}},
        {ParticleRow{14, 24, 3, 0.9f}, ParticleRow{7, 90, 0.3f, 0},
         ParticleRow{0.9f, 0.9f, 0.3f, 0}},
    });
    // Previous x, y and depth, followed by a validity flag. The first glow thus came from (4, 6)
    // to (8, 8). The streak, item 1, keeps its default sample, so the scene mixes items with and
    // without a given previous position.
    fx.motion_samples[0] = {4, 6, 150, true};
    fx.motion_samples[2] = {18, 22, 110, true};
  }
};

TEST_F(GpuMotionBlurTest, ParticleExposureMatchesTheReference) {
  const ParticleScene scene;
  const MotionBlurSettings settings = blur_settings(5, 16);
  const Run run = gpu_blurred(scene.frame, settings, &scene.fx, true, 0.5f);
  ASSERT_TRUE(run.done) << blur().status();
  // 16 passes, the same formula as without particles: exposing them adds no pass.
  EXPECT_EQ(blur().dispatch_count(), 3U * 5 + 1);
  // The scale of 0.5 must match the one given to gpu_blurred, and the ratio of 1 below is shutter
  // over interval from blur_settings.
  const MotionBlurParticleBlock block = frame_particle_block(scene.fx, 0.5f, settings);
  const std::vector<uint8_t> expected =
      test::expose_particles({32, 32, scene.frame.rgba, scene.frame.words, scene.frame.depth},
                             block, {.ratio = 1, .radius = 16, .samples = 5});
  // Makes sure that the particles change the picture; otherwise a pass that drew nothing could
  // match.
  EXPECT_NE(expected, scene.frame.rgba);
  EXPECT_EQ(test::pixel_difference(expected, run.rgba, 32, 1), "");
}

TEST_F(GpuMotionBlurTest, ResidentParticlesDrawLikeTheSameParticlesFromTheFrame) {
  // The resident layout: element 0 (-, centre y, -, count), element 1 (vertical scale, ...),
  // three elements per particle from element 2, previous positions from element 146.
  const ParticleScene scene;
  const MotionBlurSettings settings = blur_settings(5, 16);
  const MotionBlurParticleBlock block = frame_particle_block(scene.fx, 0.5f, settings);
  const auto resident_run = [&](float vertical_scale) {
    // 2 header elements, 48 particles of 3 elements each, so 144 up to element 146, and 48
    // previous positions: 194 in all.
    std::vector<ParticleRow> elements(194);
    // The centre 16 is half the frame height of 32.
    elements[0] = {0, 16, 0, static_cast<float>(block.count)};
    elements[1] = {vertical_scale, 0, 0, 0};
    std::copy(block.rows.begin(), block.rows.end(), elements.begin() + 2);
    std::copy(block.previous.begin(), block.previous.end(), elements.begin() + 146);
    const auto bytes = static_cast<uint32_t>(elements.size() * sizeof(ParticleRow));
    testing::TestGpuBuffer resident(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes);
    testing::upload_to_gpu(device(), resident.get(),
                           {reinterpret_cast<const uint8_t*>(elements.data()), bytes});
    const GpuFrame gpu(device(), scene.frame);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    void* output = nullptr;
    // The frame pointer is null here because a call with both particle sources is refused.
    EXPECT_TRUE(blur().enqueue(commands, gpu.source(), gpu.underlay(), settings, true, output,
                               {0, 0}, nullptr, 0.5f, resident.get()))
        << blur().status();
    // The lambda owns the buffer and the frame objects, so it must wait and read back before they
    // go out of scope.
    testing::submit_and_wait(device(), commands);
    return output == nullptr
               ? std::vector<uint8_t>{}
               : testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(output), 32, 32);
  };
  const Run from_frame = gpu_blurred(scene.frame, settings, &scene.fx, true, 0.5f);
  ASSERT_TRUE(from_frame.done) << blur().status();
  // Tolerance 0: the two ways of supplying the particles must agree to the byte when the vertical
  // scale is 1.
  EXPECT_EQ(test::pixel_difference(from_frame.rgba, resident_run(1), 32, 0), "");
  EXPECT_NE(resident_run(2), from_frame.rgba) << "a vertical scale stretches the particles";
}

TEST_F(GpuMotionBlurTest, AParticleNearerThan32IsNotDrawnAtThatInstant) {
  // A small glow at x = 10, depth 40, that was at x = 16 a frame ago: over three instants it is
  // drawn at x = 7, 10 and 13, its depth going 40 - 10 d, 40, 40 + 10 d where it was 40 + 20 d
  // deep a frame ago. Below depth 32 it is not drawn at that instant.
  struct Case {
    float previous_depth;
    bool drawn_at_7, drawn_at_13;
  };
  // With 60 a frame ago the particle comes nearer by 20 per frame: half a frame later, at x = 7,
  // its depth is 30 and it is skipped, while at x = 13 it is 50. With 20 a frame ago the depths
  // swap and so do the expectations.
  for (const Case& c : {Case{60, false, true}, Case{20, true, false}}) {
    SCOPED_TRACE(c.previous_depth);
    BlurFrame frame(24, 8);
    for (size_t k = 0; k < frame.depth.size(); ++k) {
      frame.depth[k] = 500;
      frame.motion[k] = {0, 0, 500, 1};
    }
    // The glow has to stay small, or its light from x = 10 would reach x = 7 and 13 and hide a
    // skipped instant.
    SceneFxFrame fx = particle_frame(
        {{ParticleRow{10, 4, 0.5f, 1}, ParticleRow{2, 40, 0, 0}, ParticleRow{1, 1, 1, 0}}});
    fx.motion_samples[0] = {16, 4, c.previous_depth, true};
    const MotionBlurSettings settings = blur_settings(3, 32);
    const Run run = gpu_blurred(frame, settings, &fx, true, 0.1f);
    ASSERT_TRUE(run.done) << blur().status();
    // The background is black, so any red at all comes from the particle. At the middle instant
    // the depth is 40 in both cases.
    EXPECT_GT(frame.red(10, 4, run.rgba), 0) << "the middle instant";
    EXPECT_EQ(frame.red(7, 4, run.rgba) > 0, c.drawn_at_7);
    EXPECT_EQ(frame.red(13, 4, run.rgba) > 0, c.drawn_at_13);
    const std::vector<uint8_t> expected = test::expose_particles(
        {24, 8, frame.rgba, frame.words, frame.depth}, frame_particle_block(fx, 0.1f, settings),
        {.ratio = 1, .radius = 32, .samples = 3});
    EXPECT_EQ(test::pixel_difference(expected, run.rgba, 24, 1), "");
  }
}

}  // namespace
}  // namespace zorvane::render
