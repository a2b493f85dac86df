// Responsive preparation with a fake event pump: where the job runs, how often the pump is
// called, and how results, failures and exceptions reach the caller.
#include "render/gpu/device/preparation.h"

#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "diagnostics/trace.h"
#include "render/gpu/device/gpu_resource.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A pump that counts its calls and can run a step inside the first one.
struct FakePump {
  PreparationEventPump record{&FakePump::pump, this, 0, 0};
  std::function<void()> inside_pump;
  int calls = 0;
  PreparationEventPump* installed_during_call = nullptr;

  static void pump(void* context) {
    auto* self = static_cast<FakePump*>(context);
    ++self->calls;
    self->installed_during_call = preparation_events;
    if (self->inside_pump) self->inside_pump();
  }
};

// Installs a pump on this thread for one test.
class InstalledPump {
 public:
  explicit InstalledPump(PreparationEventPump* pump) : saved_(preparation_events) {
    preparation_events = pump;
  }
  ~InstalledPump() { preparation_events = saved_; }

 private:
  PreparationEventPump* saved_;
};

Result ok_result() {
  Result result;
  result.value = true;
  return result;
}

TEST(ResponsivePrepare, WithoutAPumpTheJobRunsInlineAndNoThreadIsMade) {
  FakePump pump;
  pump.record.callback = nullptr;  // a record without callback counts as none
  for (PreparationEventPump* installed :
       {static_cast<PreparationEventPump*>(nullptr), &pump.record}) {
    InstalledPump install(installed);
    std::thread::id ran_on;
    const Result result = responsive_prepare([&] {
      ran_on = std::this_thread::get_id();
      return ok_result();
    });
    EXPECT_TRUE(result.value);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
  }
  EXPECT_EQ(pump.record.started, 0u);
  EXPECT_EQ(pump.record.pumps, 0u);
}

TEST(ResponsivePrepare, AnInstantJobGivesOneJobAndOnePump) {
  FakePump pump;
  std::promise<void> job_done;
  auto job_finished = job_done.get_future();
  // The first pump waits until the job has run, so the job is done when the pump returns.
  pump.inside_pump = [&] {
    job_finished.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  InstalledPump install(&pump.record);
  std::thread::id ran_on;
  const Result result = responsive_prepare([&] {
    ran_on = std::this_thread::get_id();
    job_done.set_value();
    return ok_result();
  });
  EXPECT_TRUE(result.value);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(pump.record.started, 1u);
  EXPECT_EQ(pump.record.pumps, 1u);
  EXPECT_EQ(pump.calls, 1);
  // The pump itself runs with no pump installed, and the pump is back afterwards.
  EXPECT_EQ(pump.installed_during_call, nullptr);
  EXPECT_EQ(preparation_events, &pump.record);
}

TEST(ResponsivePrepare, ALongJobKeepsThePumpGoing) {
  // The job lasts until the pump has run five times: a pump that stopped after the first call
  // would leave it waiting for its long timeout and fail, however loaded the machine is.
  FakePump pump;
  std::atomic<int> pumped{0};
  pump.inside_pump = [&] { ++pumped; };
  InstalledPump install(&pump.record);
  bool kept_pumping = false;
  const Result result = responsive_prepare([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pumped.load() < 5 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kept_pumping = pumped.load() >= 5;
    return ok_result();
  });
  EXPECT_TRUE(result.value);
  EXPECT_TRUE(kept_pumping);
  EXPECT_EQ(pump.record.started, 1u);
  EXPECT_GE(pump.record.pumps, 5u);
}

TEST(ResponsivePrepare, PreparationInsideThePumpRunsInline) {
  FakePump pump;
  std::thread::id nested_on;
  bool nested_done = false;
  pump.inside_pump = [&] {
    if (nested_done) return;
    nested_done = true;
    responsive_prepare([&] {
      nested_on = std::this_thread::get_id();
      return ok_result();
    });
  };
  InstalledPump install(&pump.record);
  responsive_prepare([] { return ok_result(); });
  EXPECT_EQ(nested_on, std::this_thread::get_id());
  EXPECT_EQ(pump.record.started, 1u);
}

TEST(ResponsivePrepare, AJobsExceptionReachesTheCaller) {
  FakePump pump;
  for (PreparationEventPump* installed :
       {static_cast<PreparationEventPump*>(nullptr), &pump.record}) {
    InstalledPump install(installed);
    EXPECT_THAT(
        [] { responsive_prepare([]() -> Result { throw std::runtime_error("job broke"); }); },
        ThrowsMessage<std::runtime_error>(StrEq("job broke")));
  }
  EXPECT_EQ(pump.record.started, 1u);
}

TEST(ResponsivePrepare, APumpThatThrowsRestoresThePumpAndJoinsTheWorker) {
  FakePump pump;
  std::atomic<bool> job_ran{false};
  pump.inside_pump = [] { throw std::runtime_error("pump broke"); };
  InstalledPump install(&pump.record);
  EXPECT_THAT(
      [&] {
        responsive_prepare([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          job_ran = true;
          return ok_result();
        });
      },
      ThrowsMessage<std::runtime_error>(StrEq("pump broke")));
  EXPECT_TRUE(job_ran);  // joined: the job had finished before the call returned
  EXPECT_EQ(preparation_events, &pump.record);
}

// prepare_gpu_resource carries a failure on the worker back as the caller's SDL error.
struct FailureCase {
  const char* name;
  const char* worker_error;  // null: the work fails without an SDL message
  const char* caller_error;
};

class PreparedFailure : public ::testing::TestWithParam<std::tuple<FailureCase, bool>> {};

TEST_P(PreparedFailure, LeavesTheWorkersTextOnTheCaller) {
  const auto& [failure, pumped] = GetParam();
  FakePump pump;
  InstalledPump install(pumped ? &pump.record : nullptr);
  SDL_SetError("stale text of an earlier call");
  void* const value = prepare_gpu_resource(
      [&]() -> void* {
        if (failure.worker_error != nullptr) SDL_SetError("%s", failure.worker_error);
        return nullptr;
      },
      nullptr);
  EXPECT_EQ(value, nullptr);
  EXPECT_STREQ(SDL_GetError(), failure.caller_error);
  EXPECT_EQ(pump.record.started, pumped ? 1u : 0u);
}

const FailureCase kFailures[] = {
    {.name = "WithText", .worker_error = "out of pipelines", .caller_error = "out of pipelines"},
    {.name = "WithoutText", .worker_error = nullptr, .caller_error = "GPU preparation failed"},
};

INSTANTIATE_TEST_SUITE_P(Failures, PreparedFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailures), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Pumped" : "Inline");
                         });

TEST(PrepareGpuResource, AFailedPipelineCreationOnTheWorkerIsTheCallersError) {
  FakePump pump;
  InstalledPump install(&pump.record);
  SDL_GPUComputePipelineCreateInfo info{};
  EXPECT_EQ(create_gpu_compute_pipeline(nullptr, info), nullptr);
  EXPECT_STREQ(SDL_GetError(), "Invalid GPU device");
  EXPECT_EQ(pump.record.started, 1u);
}

TEST(PrepareGpuResource, TracesTheNamedResource) {
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TRACE_GPU", "1");
  diagnostics::ScopedCapture capture;
  EXPECT_TRUE(prepare_gpu_resource([] { return true; }, "compute"));
  EXPECT_TRUE(prepare_gpu_resource([] { return true; }, nullptr));  // unnamed: no lines
  EXPECT_THAT(capture.lines(),
              ElementsAre("gpu-prepare-resource: begin compute",
                          MatchesRegex("gpu-prepare-resource: end compute ms=[0-9]+")));
  environment.unset("ZORVANE_TRACE_GPU");
  EXPECT_TRUE(prepare_gpu_resource([] { return true; }, "compute"));
  EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(PreparationResult, KeepsAtMost1023CharactersAndAFinalZero) {
  Result result;
  result.fail(std::string(2000, 'x'));
  EXPECT_EQ(std::string(result.message.data()), std::string(1023, 'x'));
  EXPECT_EQ(result.message[1023], '\0');
  result.fail("short");
  EXPECT_STREQ(result.message.data(), "short");
  EXPECT_EQ(result.message[6], '\0');
}

}  // namespace
}  // namespace zorvane::render
