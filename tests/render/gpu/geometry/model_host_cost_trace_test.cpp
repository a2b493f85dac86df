/*
 * Checks what the model host cost trace writes to standard error and how it treats bad CPU clock
 * samples. A test sets the two environment switches, lets a short-lived thread record draws
 * through probes, and reads back the report that the thread has written by the time it is joined.
 * That text is split into lines and compared with the expected header and records. The order
 * matters: the switches must be set before the thread starts, and the join must come before the
 * captured text is fetched.
 */
#include "render/gpu/geometry/model_host_cost_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::render {
namespace {

// The variables belong to the whole process, so an instance has to outlive the thread whose trace
// it controls.
class CostTraceEnvironment {
 public:
  CostTraceEnvironment(bool cost, bool thread_cost) {
    set("ZORVANE_TRACE_MODEL_COST", cost);
    set("ZORVANE_TRACE_MODEL_THREAD_COST", thread_cost);
  }
  ~CostTraceEnvironment() {
    unsetenv("ZORVANE_TRACE_MODEL_COST");
    unsetenv("ZORVANE_TRACE_MODEL_THREAD_COST");
  }
  static void set(const char* name, bool on) {
    if (on) {
      setenv(name, "1", 1);
    } else {
      unsetenv(name);
    }
  }
};

// Runs `body` on a thread of its own and returns what the thread wrote to standard error,
// its exit report included.
std::string cost_trace_thread_output(const std::function<void()>& body) {
  ::testing::internal::CaptureStderr();
  // Joining inside the capture is what brings the report written at thread exit into the returned
  // text.
  std::thread(body).join();
  return ::testing::internal::GetCapturedStderr();
}

std::vector<std::string> cost_trace_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Three marks and the finish divide the draw into the four reported phases: pack, prepare, upload
// and encode.
void cost_trace_draw(uint32_t shape) {
  ModelHostCostProbe probe;
  probe.mark();
  probe.mark();
  probe.mark();
  probe.finish(shape, 12, 7, 4096, 3, 5);
}

TEST(ModelHostCostTrace, JoinedThreadReportsFullStoreAndDroppedDraw) {
  const CostTraceEnvironment environment(true, false);
  const std::string output = cost_trace_thread_output([] {
    // One draw more than the 32768 records kept: draw 32768 is counted as dropped, so the last
    // record printed is shape 32767.
    for (uint32_t draw = 0; draw < 32769; ++draw) cost_trace_draw(draw);
  });
  const std::vector<std::string> lines = cost_trace_lines(output);
  ASSERT_EQ(lines.size(), 1u + 32768u);
  EXPECT_EQ(lines.front(), "model-host-cost-trace: deferred=1 count=32768 dropped=1");
  EXPECT_EQ(lines[1].rfind("model-host-cost-us shape=0 vertices=12 polygons=7 pack=", 0), 0u);
  EXPECT_NE(lines[1].find(" bytes=4096"), std::string::npos);
  EXPECT_EQ(lines.back().rfind("model-host-cost-us shape=32767 ", 0), 0u);
}

TEST(ModelHostCostTrace, WithoutTheSwitchNothingIsMadeOrWritten) {
  // The thread clock switch alone must not start a trace, so it is left on here.
  const CostTraceEnvironment environment(false, true);
  const std::string output = cost_trace_thread_output([] {
    ModelHostCostProbe probe;
    EXPECT_FALSE(probe.active());
    probe.mark();
    probe.finish(1, 2, 3, 4, 5, 6);
  });
  EXPECT_EQ(output, "");
}

TEST(ModelHostCostTrace, ThreadClockLinesFollowEachRecord) {
  const CostTraceEnvironment environment(true, true);
  const std::string output = cost_trace_thread_output([] {
    cost_trace_draw(0x8123);
    // Switched off for one draw after the trace was made: that record's CPU values are invalid.
    CostTraceEnvironment::set("ZORVANE_TRACE_MODEL_THREAD_COST", false);
    cost_trace_draw(0x8456);
    CostTraceEnvironment::set("ZORVANE_TRACE_MODEL_THREAD_COST", true);
  });
  const std::vector<std::string> lines = cost_trace_lines(output);
  // Two header lines, then a wall time line and a CPU line for both draws: 2 + 2 * 2 = 6.
  ASSERT_EQ(lines.size(), 6u) << output;
  EXPECT_EQ(lines[0], "model-host-cost-trace: deferred=1 count=2 dropped=0");
  EXPECT_EQ(lines[1],
            "model-host-cpu-clock: provider=posix-thread-cputime unit=100ns count=2 invalid=1");
  EXPECT_EQ(lines[2].rfind("model-host-cost-us shape=33059 vertices=12 polygons=7 ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("model-host-cpu-100ns shape=33059 vertices=12 polygons=7 pack=", 0), 0u);
  EXPECT_NE(lines[3].find(" batch=3 index=5"), std::string::npos);
  // Shapes print in decimal: 0x8456 is 33878.
  EXPECT_EQ(lines[4].rfind("model-host-cost-us shape=33878 ", 0), 0u);
  EXPECT_EQ(lines[5],
            "model-host-cpu-100ns shape=33878 vertices=12 polygons=7 pack=0 prepare=0 upload=0 "
            "encode=0 batch=3 index=5");
}

// From 100 to 250 gives a valid 150, and equal samples give a valid 0. An invalid sample on either
// side, or a later value below the earlier one, gives 0 marked invalid.
TEST(ModelHostCostTrace, CpuPhaseNeedsTwoValidSamplesInOrder) {
  struct Case {
    ModelHostCpuSample earlier, later;
    ModelHostCpuPhase expected;
  };
  const Case cases[] = {
      {{100, true}, {250, true}, {150, true}}, {{100, true}, {100, true}, {0, true}},
      {{250, true}, {100, true}, {0, false}},  // the clock went backwards
      {{100, false}, {250, true}, {0, false}}, {{100, true}, {250, false}, {0, false}},
  };
  for (const Case& c : cases) {
    const ModelHostCpuPhase phase = model_host_cpu_phase(c.earlier, c.later);
    EXPECT_EQ(phase.value, c.expected.value) << c.earlier.value << " -> " << c.later.value;
    EXPECT_EQ(phase.valid, c.expected.valid) << c.earlier.value << " -> " << c.later.value;
  }
  EXPECT_TRUE(model_host_cpu_sample().valid);
}

}  // namespace
}  // namespace zorvane::render
