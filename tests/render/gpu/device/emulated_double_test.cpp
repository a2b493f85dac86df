// The emulated-double shader library against the CPU's own doubles, word for word, on the SDL GPU
// device (Mesa's software Vulkan): a table of chosen operand pairs (signs, rounding ties, carries
// across the word boundary, overflow, subnormal results, NaN and zero) and a few thousand random
// ones. NaN results are compared by class: the CPU's NaN payloads depend on operand order.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/device/emulated_double_check_shader.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane {
namespace {

constexpr uint32_t kResultWords = 18;  // per case, as the check shader lays them out

struct OperandPair {
  uint64_t a = 0;
  uint64_t b = 0;
};

uint64_t bits_of(double value) {
  return std::bit_cast<uint64_t>(value);
}

double double_of(uint64_t bits) {
  return std::bit_cast<double>(bits);
}

std::vector<OperandPair> chosen_pairs() {
  const double max = std::numeric_limits<double>::max();
  const double min_normal = std::numeric_limits<double>::min();
  const double min_subnormal = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double ulp1 = std::ldexp(1.0, -52);
  std::vector<OperandPair> pairs;
  const auto add = [&](double a, double b) { pairs.push_back({bits_of(a), bits_of(b)}); };
  // Signs.
  add(1.5, -2.25);
  add(-1.5, 2.25);
  add(-3, -4);
  add(0.1, 0.2);
  add(-0.1, 0.3);
  add(7, -7);
  // Rounding ties, to the even neighbour both ways, and near misses.
  add(1, std::ldexp(1.0, -53));
  add(1 + ulp1, std::ldexp(1.0, -53));
  add(1, 3 * std::ldexp(1.0, -53));
  add(1, std::ldexp(1.0, -53) + std::ldexp(1.0, -80));
  add(1 + ulp1, 1 + ulp1);
  add(134217729.0, 67108865.0);  // (2^27 + 1)(2^26 + 1) needs 54 bits
  add(1, 3);
  add(2, 3);
  add(10, 3);
  add(1 + std::ldexp(1.0, -24), 1);  // float conversion ties
  add(1 + 3 * std::ldexp(1.0, -24), 1);
  add(1 + std::ldexp(1.0, -24) + std::ldexp(1.0, -50), 1);
  // Carries across the word boundary and into the exponent.
  pairs.push_back({0x3FF00000FFFFFFFFULL, bits_of(ulp1)});
  pairs.push_back({0x3FFFFFFFFFFFFFFFULL, bits_of(ulp1)});
  pairs.push_back({0x3FFFFFFFFFFFFFFFULL, 0x3FFFFFFFFFFFFFFFULL});
  pairs.push_back({0x4000000100000000ULL, 0xC000000000000001ULL});
  pairs.push_back({0x00000000FFFFFFFFULL, 0x0000000000000001ULL});
  // Overflow to infinity, in float conversions too.
  add(max, max);
  add(-max, max * -1);
  add(max, 2);
  add(1e308, 10);
  add(max, 0.5);
  add(3.5e38, 1);
  add(static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103), 1);
  // Results in the subnormal range, and rounding across its edges.
  add(min_normal, 2);
  add(min_normal, 0.5);
  add(min_normal, -min_normal * (1 + ulp1));
  add(min_subnormal, min_subnormal);
  add(min_subnormal, 2);
  add(min_subnormal, 0.5);
  add(3 * min_subnormal, 0.5);
  add(min_normal * (1 - ulp1 / 2), 1 + ulp1);
  add(std::ldexp(1.0, -1000), std::ldexp(1.0, -60));
  add(std::ldexp(1.0, -1020), std::ldexp(1.0, 60));
  add(1e-40, 1);                  // a float subnormal
  add(std::ldexp(1.0, -150), 1);  // the float tie to zero
  add(3 * std::ldexp(1.0, -151), 1);
  // NaN, infinity and zero.
  add(nan, 1);
  add(1, nan);
  add(-nan, nan);
  add(inf, -inf);
  add(inf, inf);
  add(0, inf);
  add(-inf, 0);
  add(0, 0);
  add(-0.0, -0.0);
  add(0, -0.0);
  add(-0.0, 0);
  add(5, 0);
  add(-5, 0);
  add(0, -5);
  add(5, inf);
  add(inf, -5);
  // Integer conversion at and past its saturation.
  add(2147483647.9, 1);
  add(2147483648.0, 1);
  add(-2147483647.5, 1);
  add(-2147483648.0, 1);
  add(1e10, 1);
  add(-1e10, 1);
  add(0.999, 1);
  add(-0.999, 1);
  // Low words that the float, int and unsigned conversions read: NaN, infinity, subnormal and
  // negative-zero floats, the int extremes.
  for (uint64_t word :
       {0x7FC00001ULL, 0xFF800000ULL, 0x00000001ULL, 0x80000000ULL, 0x7FFFFFFFULL, 0x007FFFFFULL,
        0x00400000ULL, 0xFFFFFFFFULL, 0x7F7FFFFFULL, 0x7F800001ULL}) {
    pairs.push_back({0x3FF0000000000000ULL | word, bits_of(1.0)});
  }
  return pairs;
}

// Operands from several ranges: any bit pattern, close magnitudes that cancel, small integers,
// and exponents near both ends of the range.
std::vector<OperandPair> random_pairs(size_t count) {
  std::mt19937_64 random(2024);
  std::uniform_int_distribution<int> exponent_near_zero(0, 70);
  std::uniform_int_distribution<int> exponent_near_top(1980, 2046);
  std::uniform_int_distribution<int> small(-100000, 100000);
  std::vector<OperandPair> pairs;
  const auto with_exponent = [&](int field) {
    return (random() & 0x800FFFFFFFFFFFFFULL) | (static_cast<uint64_t>(field) << 52);
  };
  for (size_t i = 0; i < count; ++i) {
    switch (i % 5) {
      case 0:
        pairs.push_back({random(), random()});
        break;
      case 1: {
        const uint64_t a = random() & 0xBFFFFFFFFFFFFFFFULL;  // exponents below 1024
        const double near = double_of(a) * (1 + std::ldexp(double(small(random)), -60));
        pairs.push_back({a, bits_of(-near)});
        break;
      }
      case 2:
        pairs.push_back({bits_of(small(random)), bits_of(small(random) / 16.0)});
        break;
      case 3:
        pairs.push_back({with_exponent(exponent_near_zero(random)),
                         with_exponent(exponent_near_zero(random) + 1000)});
        break;
      default:
        pairs.push_back({with_exponent(exponent_near_top(random)),
                         with_exponent(exponent_near_top(random) - 1000)});
        break;
    }
  }
  return pairs;
}

bool valid_double(double value) {
  const int kind = std::fpclassify(value);
  return kind == FP_NORMAL || kind == FP_ZERO;
}

// double-to-int as the shaders define it: truncation, saturating from an exponent of 31 on.
uint32_t saturated_int(double value) {
  const bool negative = std::signbit(value);
  if (!(std::fabs(value) < 2147483648.0)) return negative ? uint32_t(-2147483647) : 2147483647;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

uint64_t word_pair(const uint32_t* words) {
  return uint64_t{words[0]} | uint64_t{words[1]} << 32;
}

bool same_double(uint64_t gpu, double cpu) {
  if (std::isnan(cpu)) return std::isnan(double_of(gpu));
  return gpu == bits_of(cpu);
}

bool same_float(uint32_t gpu, float cpu) {
  if (std::isnan(cpu)) return std::isnan(std::bit_cast<float>(gpu));
  return gpu == std::bit_cast<uint32_t>(cpu);
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Every mismatch of one case, as lines naming the operation and both values.
std::string compare_case(const OperandPair& pair, const uint32_t* words) {
  const double a = double_of(pair.a), b = double_of(pair.b);
  std::string out;
  const auto check_double = [&](const char* what, uint64_t gpu, double cpu) {
    if (!same_double(gpu, cpu))
      out += std::string(what) + " gpu " + hex(gpu) + " cpu " + hex(bits_of(cpu)) + "\n";
  };
  check_double("a + b", word_pair(words + 0), a + b);
  check_double("a - b", word_pair(words + 2), a - b);
  check_double("a * b", word_pair(words + 4), a * b);
  check_double("a / b", word_pair(words + 6), a / b);
  if (!same_float(words[8], static_cast<float>(a))) {
    out += "float(a) gpu " + hex(words[8]) + " cpu " +
           hex(std::bit_cast<uint32_t>(static_cast<float>(a))) + "\n";
  }
  if (words[9] != saturated_int(a)) {
    out += "int(a) gpu " + hex(words[9]) + " cpu " + hex(saturated_int(a)) + "\n";
  }
  const auto low = static_cast<uint32_t>(pair.a);
  check_double("double(float low)", word_pair(words + 10),
               static_cast<double>(std::bit_cast<float>(low)));
  check_double("double(int low)", word_pair(words + 12),
               static_cast<double>(static_cast<int32_t>(low)));
  check_double("double(uint low)", word_pair(words + 14), static_cast<double>(low));
  const double results[4] = {a + b, a - b, a * b, a / b};
  uint32_t flags =
      (a < b ? 1u : 0u) | (a <= b ? 2u : 0u) | (a == b ? 4u : 0u) | (valid_double(a) ? 8u : 0u);
  for (int i = 0; i < 4; ++i) flags |= valid_double(results[i]) ? 16u << i : 0u;
  if (words[16] != flags) out += "flags gpu " + hex(words[16]) + " cpu " + hex(flags) + "\n";
  return out;
}

// Runs the check shader over `pairs` and returns kResultWords words per pair.
std::vector<uint32_t> run_check_shader(SDL_GPUDevice* device, const std::vector<OperandPair>& pairs,
                                       double* pipeline_ms) {
  const auto start = std::chrono::steady_clock::now();
  SDL_GPUComputePipeline* pipeline =
      render::make_compute_pipeline(device, render::emulated_double_check_shader::blobs(),
                                    "emulated-double check", "the check needs SPIR-V");
  *pipeline_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  const auto count = static_cast<uint32_t>(pairs.size());
  const uint32_t in_bytes = count * 16, out_bytes = count * kResultWords * 4;
  testing::TestGpuBuffer operands(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, in_bytes);
  testing::TestGpuBuffer results(device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE, out_bytes);
  testing::upload_to_gpu(device, operands.get(),
                         {reinterpret_cast<const uint8_t*>(pairs.data()), in_bytes});

  render::OwnedCommandBuffer commands(device);
  SDL_GPUStorageBufferReadWriteBinding binding{};
  binding.buffer = results.get();
  SDL_GPUComputePass* pass = SDL_BeginGPUComputePass(commands.get(), nullptr, 0, &binding, 1);
  SDL_BindGPUComputePipeline(pass, pipeline);
  SDL_GPUBuffer* read = operands.get();
  SDL_BindGPUComputeStorageBuffers(pass, 0, &read, 1);
  const uint32_t uniform[4] = {count, 0, 0, 0};
  SDL_PushGPUComputeUniformData(commands.get(), 0, uniform, sizeof uniform);
  const render::DispatchLayout layout = render::dispatch_layout(render::work_groups(count, 64));
  SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
  SDL_EndGPUComputePass(pass);
  SDL_GPUFence* fence = commands.submit_with_fence();
  EXPECT_TRUE(render::wait_gpu_retirement(device, true, &fence, 1)) << SDL_GetError();
  SDL_ReleaseGPUFence(device, fence);
  std::vector<uint32_t> words =
      testing::read_gpu_words<uint32_t>(device, results.get(), count * kResultWords);
  SDL_ReleaseGPUComputePipeline(device, pipeline);
  return words;
}

using EmulatedDouble = testing::GpuDeviceTest;

TEST_F(EmulatedDouble, EqualsTheCpuDoublesWordForWord) {
  std::vector<OperandPair> pairs = chosen_pairs();
  const size_t chosen = pairs.size();
  const std::vector<OperandPair> more = random_pairs(5000);
  pairs.insert(pairs.end(), more.begin(), more.end());

  double pipeline_ms = 0;
  const std::vector<uint32_t> words = run_check_shader(device(), pairs, &pipeline_ms);
  RecordProperty("pipeline_creation_ms", std::to_string(pipeline_ms));
  ASSERT_EQ(words.size(), pairs.size() * kResultWords);

  size_t differing = 0;
  std::string first;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::string mismatch = compare_case(pairs[i], &words[i * kResultWords]);
    if (mismatch.empty()) continue;
    if (differing++ == 0) {
      first = (i < chosen ? "chosen case " : "random case ") + std::to_string(i) + ": a " +
              hex(pairs[i].a) + " b " + hex(pairs[i].b) + "\n" + mismatch;
    }
  }
  EXPECT_EQ(differing, 0u) << "first:\n" << first;
}

}  // namespace
}  // namespace zorvane
