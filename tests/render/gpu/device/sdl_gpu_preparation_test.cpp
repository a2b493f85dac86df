// The hooks SDL calls for the GPU renderer's presenter shaders and pipelines.
#include "render/gpu/device/sdl_gpu_preparation.h"

#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "diagnostics/trace.h"
#include "render/gpu/device/preparation.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Shared by the tests of the process, so a test that checks the count sets it to 0 first.
int work_calls = 0;

// The argument must point to an int. Adding one to it shows that the hook passed the pointer
// through and ran the work once.
bool succeeding_work(void* argument) {
  ++work_calls;
  *static_cast<int*>(argument) += 1;
  return true;
}

// Leaves its own text in SDL's error, which the hook has to keep rather than replace with its
// general message.
bool failing_work(void*) {
  ++work_calls;
  SDL_SetError("shader compiler gave up");
  return false;
}

// Fails without touching SDL's error, so the hook has to supply the text itself: "GPU preparation
// failed".
bool silent_failing_work(void*) {
  ++work_calls;
  return false;
}

// Leaves by an exception before any count. The hook has to catch it, since its caller gets only
// false and an SDL error made of a prefix and the exception's text.
bool throwing_work(void*) {
  throw std::runtime_error("out of registers");
}

TEST(SdlGpuPreparation, RunsTheWorkOnceAndTracesThePresenterShaders) {
  PresenterShaderContext context{.delay_ms = 0, .trace = true};
  diagnostics::ScopedCapture capture;
  int argument = 0;
  work_calls = 0;
  EXPECT_TRUE(SdlGpuPreparation::prepare(&context, succeeding_work, &argument));
  EXPECT_EQ(argument, 1);
  EXPECT_EQ(work_calls, 1);
  // ElementsAre wants exactly these two lines in this order. The elapsed time differs from run to
  // run, so the second line is matched by a pattern.
  EXPECT_THAT(capture.lines(),
              ElementsAre("gpu-renderer-prepare: begin presenter-shaders delay-ms=0",
                          MatchesRegex("gpu-renderer-prepare: end presenter-shaders success=1 "
                                       "ms=[0-9]+")));
}

// One failing run: pipeline picks prepare_pipeline over prepare, and error is the whole SDL error
// expected afterwards, not a part of it.
struct HookFailure {
  const char* name;
  bool (*work)(void*);
  bool pipeline;
  const char* error;
};

class HookFailures : public ::testing::TestWithParam<HookFailure> {};

TEST_P(HookFailures, AnswerFalseWithTheSdlError) {
  const HookFailure& failure = GetParam();
  PresenterShaderContext context{};
  int argument = 0;
  const bool ok = failure.pipeline
                      ? SdlGpuPreparation::prepare_pipeline(nullptr, failure.work, &argument)
                      : SdlGpuPreparation::prepare(&context, failure.work, &argument);
  EXPECT_FALSE(ok);
  // SDL keeps its error text until it is replaced or cleared. When the cases run in one process,
  // ShaderSilent follows ShaderError, so it passes only if the hook does not report the older
  // "shader compiler gave up".
  EXPECT_STREQ(SDL_GetError(), failure.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HookFailures,
    ::testing::Values(HookFailure{"ShaderError", failing_work, false, "shader compiler gave up"},
                      HookFailure{"ShaderSilent", silent_failing_work, false,
                                  "GPU preparation failed"},
                      HookFailure{"ShaderThrows", throwing_work, false,
                                  "Presenter shader preparation: out of registers"},
                      HookFailure{"PipelineError", failing_work, true, "shader compiler gave up"},
                      HookFailure{"PipelineThrows", throwing_work, true,
                                  "Presenter pipeline preparation: out of registers"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both calls must give the same address, not merely equal contents. The record's null context fits
// prepare_pipeline, which the other tests here also call with a null context.
TEST(SdlGpuPreparation, ThePipelineHookIsOneProcessWideRecord) {
  const SdlGpuPreparationHook* hook = SdlGpuPreparation::pipeline_hook();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook, SdlGpuPreparation::pipeline_hook());
  EXPECT_EQ(hook->version, 1u);
  EXPECT_EQ(hook->context, nullptr);
  EXPECT_EQ(hook->callback, &SdlGpuPreparation::prepare_pipeline);
}

TEST(SdlGpuPreparation, TracesThePipelineWhenTheSwitchIsSet) {
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TRACE_GPU", "1");
  environment.unset("ZORVANE_TEST_FRAMES");
  diagnostics::ScopedCapture capture;
  int argument = 0;
  EXPECT_TRUE(SdlGpuPreparation::prepare_pipeline(nullptr, succeeding_work, &argument));
  EXPECT_THAT(capture.lines(),
              ElementsAre("gpu-renderer-prepare: begin presenter-pipeline delay-ms=0",
                          MatchesRegex("gpu-renderer-prepare: end presenter-pipeline success=1 "
                                       "ms=[0-9]+")));
}

// A null text stands for a variable that is not set.
struct DelayCase {
  const char* text;
  uint32_t delay;
};

// Numbers too large for 64 bits still clamp by their sign: twenty nines give 20000, and the same
// with a minus gives 0. Text after the digits voids the whole value, so "12ms" is 0 and not 12.
TEST(PreparationDelay, IsClampedToTwentySecondsAndNoneBelowOne) {
  const DelayCase cases[] = {
      {"5", 5},
      {"20000", 20000},
      {"50000", 20000},
      {"99999999999999999999", 20000},
      {"0", 0},
      {"-3", 0},
      {"-99999999999999999999", 0},
      {"", 0},
      {"12ms", 0},
      {nullptr, 0},
  };
  for (const DelayCase& c : cases) {
    // The fallback text is needed because a null char pointer must not be streamed.
    EXPECT_EQ(parse_preparation_delay(c.text), c.delay) << (c.text ? c.text : "(unset)");
  }
}

// The first call to take uses the delay up whatever its flag says. With false it answers 0, and a
// later call with true still gets 0.
TEST(PreparationDelay, AppliesToTheFirstPipelineOfATestRunOnly) {
  FirstPipelineDelay delay;
  EXPECT_EQ(delay.take(true, "300"), 300u);
  EXPECT_EQ(delay.take(true, "300"), 0u);
  FirstPipelineDelay outside_tests;
  EXPECT_EQ(outside_tests.take(false, "300"), 0u);
  EXPECT_EQ(outside_tests.take(true, "300"), 0u);  // the first pipeline has gone
}

}  // namespace
}  // namespace zorvane::render
