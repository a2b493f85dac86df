/*
 * Sends succeeding and throwing passes through one ShadowPassGuard and checks that a throw becomes
 * a false result, with one log line per renderer that names the renderer and the error.
 */
#include "app/driver/scenery/shadow_pass_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;
using ::testing::HasSubstr;

TEST(ShadowPassGuard, FailingPassSkipsShadowsWithOneWarningPerRenderer) {
  ShadowPassGuard guard;
  diagnostics::ScopedCapture capture;
  const auto fail = [] { throw std::runtime_error("device lost"); };
  int ran = 0;
  EXPECT_TRUE(guard.run(RendererMode::kSoftware, [&] { ++ran; }));
  EXPECT_FALSE(guard.run(RendererMode::kSoftware, fail));
  EXPECT_FALSE(guard.run(RendererMode::kSoftware, fail));
  // A failure does not shut the renderer out: the next pass still runs, which is why ran reaches
  // 2.
  EXPECT_TRUE(guard.run(RendererMode::kSoftware, [&] { ++ran; }));
  EXPECT_FALSE(guard.run(RendererMode::kGpu, fail));
  EXPECT_FALSE(guard.run(RendererMode::kGpu, fail));
  EXPECT_EQ(ran, 2);
  const std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("software renderer"));
  EXPECT_THAT(lines[0], HasSubstr("device lost"));
  EXPECT_THAT(lines[1], HasSubstr("GPU renderer"));
}

}  // namespace
}  // namespace zorvane::app
