// The two-task executor of the audio stems: environment switch, worker and sequential roads,
// exception precedence, misuse and shutdown. No test waits on time: the executor's own
// hand-over is the only synchronisation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/stem_executor.h"

namespace zorvane::audio {
namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // The old value is copied before the change, because setenv and unsetenv may invalidate the
  // pointer getenv returned. The name is kept as a bare pointer and must outlive the object, as a
  // string literal does.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // An empty optional means the variable was not set, which differs from being set to an empty
    // string: the first is unset again, the second is restored as empty.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ParallelStemExecutorTest, SyncAudioSwitchIsExactlyOne) {
  // hardware_concurrency may return 0 when the count is unknown; that counts as no second core, so
  // the default is then expected to be off.
  const bool machine_default = std::thread::hardware_concurrency() > 1;
  struct Case {
    const char* value;
    bool enabled;
  };
  const Case cases[] = {{"1", false},
                        {"1 ", machine_default},
                        {"11", machine_default},
                        {"true", machine_default},
                        {"0", machine_default},
                        {"", machine_default},
                        {nullptr, machine_default}};
  for (const Case& c : cases) {
    // Built inside the loop, so each row's value is undone before the next row saves the old one.
    ScopedEnvironment environment("ZORVANE_SYNC_AUDIO", c.value);
    EXPECT_EQ(ParallelStemExecutor::default_enabled(), c.enabled)
        << "ZORVANE_SYNC_AUDIO=" << (c.value != nullptr ? c.value : "(unset)");
  }
}

// What a task does when run: note its thread, then optionally throw.
struct Probe {
  std::optional<std::thread::id> thread;
  const char* failure = nullptr;
  // A plain int, possibly written on the worker thread: the tests read it once execute has
  // returned, so execute must wait for both tasks.
  int runs = 0;
};

void probe_task(void* context) {
  Probe& probe = *static_cast<Probe*>(context);
  probe.thread = std::this_thread::get_id();
  ++probe.runs;
  if (probe.failure != nullptr) throw std::runtime_error(probe.failure);
}

StemTask task_for(Probe& probe) {
  return StemTask{&probe, probe_task};
}

// The message execute throws, or "" when it returns.
std::string execute_message(StemExecutor& executor, Probe& first, Probe& second) {
  try {
    // Probes throw runtime_error, which is caught here. The executor's own refusals are
    // logic_errors and pass through, failing a test that did not expect one.
    executor.execute(task_for(first), task_for(second));
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(ParallelStemExecutorTest, WorkerRunsTheSecondTask) {
  ParallelStemExecutor executor(true);
  ASSERT_TRUE(executor.parallel_available());
  Probe first;
  Probe second;
  // Executor and probes are reused, so the counts grow with the calls: after call 3 both must be
  // 3. A lost or repeated hand-over shows up at the call where it happens.
  for (int call = 1; call <= 50; ++call) {
    ASSERT_EQ(execute_message(executor, first, second), "");
    ASSERT_EQ(first.runs, call);
    ASSERT_EQ(second.runs, call);
  }
  EXPECT_EQ(first.thread, std::this_thread::get_id());
  // An empty optional would differ too, but the run counts above have already shown that the
  // second task ran.
  EXPECT_NE(second.thread, std::this_thread::get_id());
}

TEST(ParallelStemExecutorTest, DisabledRunsBothOnTheCaller) {
  ParallelStemExecutor executor(false);
  EXPECT_FALSE(executor.parallel_available());
  Probe first;
  Probe second;
  EXPECT_EQ(execute_message(executor, first, second), "");
  EXPECT_EQ(first.thread, std::this_thread::get_id());
  EXPECT_EQ(second.thread, std::this_thread::get_id());
}

struct FailureCase {
  const char* name;
  bool worker;
  const char* first_failure;
  const char* second_failure;
  std::string thrown;
  // Tells the two roads apart when the first task throws: 1 with a worker, 0 in sequence.
  int second_runs;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class StemExecutorFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StemExecutorFailureTest, TaskExceptionReachesTheCaller) {
  const FailureCase& c = GetParam();
  ParallelStemExecutor executor(c.worker);
  ASSERT_EQ(executor.parallel_available(), c.worker);
  Probe first{std::nullopt, c.first_failure};
  Probe second{std::nullopt, c.second_failure};
  EXPECT_EQ(execute_message(executor, first, second), c.thrown);
  EXPECT_EQ(first.runs, 1);
  EXPECT_EQ(second.runs, c.second_runs);
  // The executor is usable again, with no stale exception.
  Probe quiet_first;
  Probe quiet_second;
  // After WorkerBothThrow the second task's exception was dropped in favour of the first; an empty
  // message here shows it was not kept for this call.
  EXPECT_EQ(execute_message(executor, quiet_first, quiet_second), "");
  EXPECT_EQ(quiet_second.runs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StemExecutorFailureTest,
    ::testing::Values(
        // With a worker both tasks always run; the caller's exception wins.
        FailureCase{"WorkerFirstThrows", true, "first", nullptr, "first", 1},
        FailureCase{"WorkerSecondThrows", true, nullptr, "second", "second", 1},
        FailureCase{"WorkerBothThrow", true, "first", "second", "first", 1},
        // Sequentially a failing first task means the second never runs.
        FailureCase{"SequentialFirstThrows", false, "first", nullptr, "first", 0},
        FailureCase{"SequentialBothThrow", false, "first", "second", "first", 0},
        FailureCase{"SequentialSecondThrows", false, nullptr, "second", "second", 1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(ParallelStemExecutorTest, MissingTaskIsRefused) {
  for (const bool worker : {false, true}) {
    ParallelStemExecutor executor(worker);
    Probe probe;
    const StemTask missing_function{&probe, nullptr};
    for (const auto& [first, second] :
         {std::pair{missing_function, task_for(probe)},
          std::pair{task_for(probe), missing_function}, std::pair{StemTask{}, StemTask{}}}) {
      try {
        executor.execute(first, second);
        ADD_FAILURE() << "no exception";
      } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Missing SPC stem task");
      }
    }
    // The shared probe stays at 0: a valid partner must not run before both tasks have been
    // checked.
    EXPECT_EQ(probe.runs, 0);
    Probe first;
    Probe second;
    EXPECT_EQ(execute_message(executor, first, second), "");
  }
}

// A task that calls the executor again while its own call is running.
struct Reentry {
  StemExecutor* executor;
  std::string message;
};

void reentering_task(void* context) {
  Reentry& reentry = *static_cast<Reentry*>(context);
  Probe first;
  Probe second;
  // The exception is caught inside the task, so the outer execute returns normally and the caller
  // reads the result from the message.
  try {
    reentry.executor->execute(task_for(first), task_for(second));
    reentry.message = "no exception";
  } catch (const std::logic_error& error) {
    reentry.message = error.what();
  }
  // The suffix makes the equality check fail if the inner call was refused but had already run a
  // task.
  if (first.runs != 0 || second.runs != 0) reentry.message += " (tasks ran)";
}

TEST(ParallelStemExecutorTest, OverlappingCallIsRefused) {
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "sequential");
    ParallelStemExecutor executor(worker);
    // One Reentry per task, because with a worker both tasks may write their message at the same
    // time on different threads. The inner call must be refused from either thread, as the outer
    // call is not over until both tasks are.
    Reentry from_first{&executor, ""};
    Reentry from_second{&executor, ""};
    executor.execute(StemTask{&from_first, reentering_task},
                     StemTask{&from_second, reentering_task});
    EXPECT_EQ(from_first.message, "Overlapping SPC stem executor call");
    EXPECT_EQ(from_second.message, "Overlapping SPC stem executor call");
    Probe first;
    Probe second;
    EXPECT_EQ(execute_message(executor, first, second), "");
  }
}

// No task is handed over, so shutdown has to end a worker that has had no work and may not yet be
// waiting for any. Repeating the pair varies how far it has got.
TEST(ParallelStemExecutorTest, DestroyedRightAfterConstruction) {
  for (int i = 0; i < 20; ++i) {
    ParallelStemExecutor executor(true);
    EXPECT_TRUE(executor.parallel_available());
  }
}

}  // namespace
}  // namespace zorvane::audio
