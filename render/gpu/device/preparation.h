// Responsive GPU preparation: long GPU work of the main thread (shader and pipeline compilation,
// fence waits) runs on a short-lived worker while the main thread keeps pumping SDL events, so
// the window keeps answering. The driver installs the pump on the main thread; any other thread,
// and work reached from inside the pump itself, runs inline.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string_view>
#include <thread>
#include <utility>

namespace zorvane::render {

// The event-pump record the driver installs for the main thread.
struct PreparationEventPump {
  void (*callback)(void* context) = nullptr;
  void* context = nullptr;
  uint32_t started = 0;  // jobs started on a worker under this pump
  uint32_t pumps = 0;    // callback calls
};

// The calling thread's pump; null (the default) runs every preparation inline.
extern thread_local PreparationEventPump* preparation_events;

// What one preparation job gives back: the value it produced (a pipeline, or true for done)
// and, on failure, the reason as a NUL-terminated text of at most 1023 characters.
template <typename Value>
struct PreparationResult {
  Value value{};
  std::array<char, 1024> message{};

  void fail(std::string_view text);
};

// The result of the renderer's preparation jobs: ok or not, and the failure text.
using Result = PreparationResult<bool>;

// Copies at most 1023 characters of `text` into `message`, zero-filling the rest.
void copy_preparation_message(std::string_view text, std::array<char, 1024>& message);

template <typename Value>
void PreparationResult<Value>::fail(std::string_view text) {
  copy_preparation_message(text, message);
}

// Fills `message` with the calling thread's SDL error, or "GPU preparation failed" when SDL has
// no error text.
void take_sdl_failure(std::array<char, 1024>& message);

// Called by a preparation worker as its last step: frees what SDL keeps for the thread (its
// error text), which SDL frees by itself only for threads it made.
void finish_preparation_worker();

// Runs `job` (a callable returning a PreparationResult) and returns its result. With a pump
// installed on this thread the job runs on one worker thread while this thread calls the pump
// every 2 ms (at least once, even for a job that is done at once); the pump is uninstalled while
// its callback runs, so preparation reached from inside it runs inline. An exception of the job
// is rethrown here; the worker never outlives the call, also when the pump throws.
template <typename Job>
auto responsive_prepare(Job job) -> decltype(job()) {
  using ResultType = decltype(job());
  PreparationEventPump* const pump = preparation_events;
  if (pump == nullptr || pump->callback == nullptr) return job();

  std::packaged_task<ResultType()> task(std::move(job));
  std::future<ResultType> future = task.get_future();
  std::atomic<bool> done{false};
  std::thread worker([&task, &done] {
    task();
    finish_preparation_worker();
    done.store(true, std::memory_order_release);
  });
  struct JoinAtExit {
    std::thread& thread;
    ~JoinAtExit() { thread.join(); }
  } join{worker};
  ++pump->started;

  struct RestorePump {
    PreparationEventPump* saved;
    ~RestorePump() { preparation_events = saved; }
  };
  for (;;) {
    bool finished = false;
    {
      RestorePump restore{preparation_events};
      preparation_events = nullptr;
      pump->callback(pump->context);
      ++pump->pumps;
      finished = done.load(std::memory_order_acquire);
      if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (finished) break;
  }
  return future.get();
}

}  // namespace zorvane::render
