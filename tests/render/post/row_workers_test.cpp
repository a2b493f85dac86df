/*
 * Tests RowWorkers, which splits a range of rows into chunks and runs them on the caller and a
 * pool of threads, and the band helpers that hand out rows in fixed-size groups. Jobs record which
 * rows they got and on which thread, and the tests inspect these records after the call has
 * returned. That relies on the calls blocking until the work is done, since jobs write to locals
 * of the test. Worker counts include the calling thread, so a count of 4 means three pool threads.
 */
#include "render/workers/row_workers.h"

#include "render/workers/row_split.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zorvane::render {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// One call of a job: the rows from first up to but not including end, and the thread that ran it.
struct Chunk {
  uint32_t first = 0;
  uint32_t end = 0;
  bool on_caller = false;
  std::thread::id thread;

  // Chunks do not overlap, so the first row alone is enough to order them.
  bool operator<(const Chunk& other) const { return first < other.first; }
};

// Every call of the job, sorted by first row, with the thread that ran it.
std::vector<Chunk> record_chunks(RowWorkers& workers, uint32_t rows) {
  std::mutex mutex;
  std::vector<Chunk> chunks;
  const std::thread::id caller = std::this_thread::get_id();
  workers.parallel_rows(rows, [&](uint32_t first, uint32_t end) {
    const std::thread::id self = std::this_thread::get_id();
    // Several threads append at once, and an unguarded push_back would be a data race. The thread
    // id is read before locking to keep the guarded part short.
    std::lock_guard lock(mutex);
    chunks.push_back({first, end, self == caller, self});
  });
  // Threads finish in no fixed order; sorting makes the list comparable with a table and puts the
  // caller's chunk first.
  std::sort(chunks.begin(), chunks.end());
  return chunks;
}

std::vector<std::pair<uint32_t, uint32_t>> ranges(const std::vector<Chunk>& chunks) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const Chunk& chunk : chunks) out.emplace_back(chunk.first, chunk.end);
  return out;
}

// The tables follow from one chunk per 16 full rows, at least one and at most the worker count.
// 100 rows give 100 / 16 = 6 chunks of 16 with 4 rows left over, so the first four chunks take 17
// rows and the last two 16. 1000 rows would allow 62 chunks but are capped at 8, with 125 rows
// each.
TEST(RowWorkers, ChunkTableAtEightWorkers) {
  const struct {
    uint32_t rows;
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
  } cases[] = {
      {.rows = 0, .chunks = {}},
      {.rows = 31, .chunks = {{0, 31}}},
      {.rows = 32, .chunks = {{0, 16}, {16, 32}}},
      {.rows = 100, .chunks = {{0, 17}, {17, 34}, {34, 51}, {51, 68}, {68, 84}, {84, 100}}},
      {.rows = 1000,
       .chunks = {{0, 125},
                  {125, 250},
                  {250, 375},
                  {375, 500},
                  {500, 625},
                  {625, 750},
                  {750, 875},
                  {875, 1000}}},
  };
  RowWorkers workers;
  workers.set_worker_count(8);
  for (const auto& c : cases) {
    const std::vector<Chunk> chunks = record_chunks(workers, c.rows);
    EXPECT_THAT(ranges(chunks), ElementsAreArray(c.chunks)) << c.rows << " rows";
    // Zero rows produce no chunk, and chunks[0] below would then be out of range.
    if (chunks.empty()) continue;
    // Chunk 0 is the caller's; every other chunk runs on a worker thread of its own.
    EXPECT_TRUE(chunks[0].on_caller) << c.rows << " rows";
    std::vector<std::thread::id> threads;
    for (size_t i = 1; i < chunks.size(); ++i) {
      EXPECT_FALSE(chunks[i].on_caller) << c.rows << " rows, chunk " << i;
      threads.push_back(chunks[i].thread);
    }
    // adjacent_find sees only neighbouring duplicates, so equal thread ids must first be brought
    // together by sorting.
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::adjacent_find(threads.begin(), threads.end()), threads.end()) << c.rows;
  }
}

TEST(RowWorkers, NoRowsNeitherCallsTheJobNorStartsThePool) {
  RowWorkers workers;
  bool called = false;
  workers.parallel_rows(0, [&](uint32_t, uint32_t) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(workers.worker_count(), 0u);
}

TEST(RowWorkers, FirstUseStartsTheAutomaticCount) {
  RowWorkers workers;
  // The recorded chunks are ignored; the call matters because the pool starts on first use, not in
  // the constructor.
  record_chunks(workers, 64);
  EXPECT_EQ(workers.worker_count(),
            RowWorkers::automatic_worker_count(std::thread::hardware_concurrency()));
}

TEST(RowWorkers, AutomaticCountStaysWithinOneToEight) {
  const struct {
    unsigned reported, expected;
  } cases[] = {{0, 1}, {1, 1}, {4, 4}, {8, 8}, {12, 8}, {256, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(RowWorkers::automatic_worker_count(c.reported), c.expected) << c.reported;
  }
}

TEST(RowWorkers, DirectCountsAreClampedToTheDriverRange) {
  RowWorkers workers;
  workers.set_worker_count(64);
  EXPECT_EQ(workers.worker_count(), 8u);
  // 8 threads at most: 1000 rows make 8 chunks, not 62.
  EXPECT_EQ(record_chunks(workers, 1000).size(), 8u);
}

TEST(RowWorkers, CountOneRunsEverythingOnTheCaller) {
  RowWorkers workers;
  workers.set_worker_count(1);
  // 5000 rows would fill many chunks, so a single chunk shows that the count, not the row total,
  // sets the limit here.
  for (uint32_t rows : {1u, 32u, 100u, 5000u}) {
    const std::vector<Chunk> chunks = record_chunks(workers, rows);
    ASSERT_EQ(chunks.size(), 1u) << rows;
    EXPECT_EQ(chunks[0].end, rows);
    EXPECT_TRUE(chunks[0].on_caller);
  }
}

// Counts the calls each thread made; a worker thread that survives keeps its count.
int count_call_on_this_thread() {
  // A new thread starts its own counter at 0, so a result of 1 means a fresh thread and 2 means
  // one that was kept.
  thread_local int calls = 0;
  return ++calls;
}

std::vector<int> worker_call_counts(RowWorkers& workers, uint32_t rows) {
  std::mutex mutex;
  std::vector<int> counts;
  const std::thread::id caller = std::this_thread::get_id();
  workers.parallel_rows(rows, [&](uint32_t, uint32_t) {
    // The caller's chunk is left out: that thread outlives every pool, so its counter would keep
    // rising and say nothing about replacement.
    if (std::this_thread::get_id() == caller) return;
    const int calls = count_call_on_this_thread();
    std::lock_guard lock(mutex);
    counts.push_back(calls);
  });
  return counts;
}

TEST(RowWorkers, SameCountKeepsTheThreadsAndAnotherCountReplacesThem) {
  RowWorkers workers;
  workers.set_worker_count(4);
  // 64 rows at count 4 make four chunks; one runs on the caller, which leaves three worker calls.
  // At count 3 two remain, and their counters begin again at 1.
  EXPECT_THAT(worker_call_counts(workers, 64), ElementsAreArray({1, 1, 1}));
  workers.set_worker_count(4);
  EXPECT_THAT(worker_call_counts(workers, 64), ElementsAreArray({2, 2, 2}));
  workers.set_worker_count(3);
  EXPECT_THAT(worker_call_counts(workers, 64), ElementsAreArray({1, 1}));
}

TEST(RowWorkers, StoppedPoolKeepsItsCountAndRunsOnTheCaller) {
  RowWorkers workers;
  workers.set_worker_count(4);
  workers.stop_pool();
  EXPECT_EQ(workers.worker_count(), 4u);
  const std::vector<Chunk> chunks = record_chunks(workers, 100);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_TRUE(chunks[0].on_caller);
  // Asking for the count the pool already reports must still restart it after a stop. 100 rows
  // would allow 6 chunks, but the count limits them to 4.
  workers.set_worker_count(4);
  EXPECT_EQ(record_chunks(workers, 100).size(), 4u);
}

TEST(RowWorkers, OneExceptionReachesTheCallerAfterEveryChunkEnded) {
  RowWorkers workers;
  workers.set_worker_count(8);
  // With 100 rows there are six chunks, and 17 and 84 are the first rows of the second and the
  // last. Chunk 0 fails on the caller in both rounds while the other failure comes from a worker
  // thread.
  for (const uint32_t failing_second : {17u, 84u}) {
    std::atomic<int> ended{0};
    const auto job = [&](uint32_t first, uint32_t) {
      // Counting comes before the throws, so failing chunks are included and all six must be seen
      // when the exception arrives. The counter is local to this loop, so a chunk still running
      // after the catch would touch a dead variable.
      ++ended;
      if (first == 0) throw std::runtime_error("chunk 0 failed");
      if (first == failing_second) throw std::runtime_error("chunk " + std::to_string(first));
    };
    int caught = 0;
    try {
      workers.parallel_rows(100, job);
    } catch (const std::runtime_error& error) {
      ++caught;
      // Whichever failure was stored first wins; both are possible.
      EXPECT_THAT(error.what(), ::testing::AnyOf(StrEq("chunk 0 failed"),
                                                 StrEq("chunk " + std::to_string(failing_second))));
      EXPECT_EQ(ended.load(), 6);
    }
    EXPECT_EQ(caught, 1);
  }
  // Still usable.
  EXPECT_EQ(record_chunks(workers, 100).size(), 6u);
}

TEST(RowWorkers, SingleChunkExceptionPropagatesUnchanged) {
  RowWorkers workers;
  workers.set_worker_count(8);
  EXPECT_THAT(
      [&] {
        // 31 rows are below two full chunks of 16, so the job runs as one chunk, and its exception
        // must keep both type and message.
        workers.parallel_rows(31, [](uint32_t, uint32_t) { throw std::invalid_argument("bad"); });
      },
      ThrowsMessage<std::invalid_argument>(StrEq("bad")));
}

TEST(RowWorkers, EveryRowIsVisitedOnceOverManyCalls) {
  RowWorkers workers;
  workers.set_worker_count(8);
  // Row counts 1, 8, 15 and so on up to 295 run from a single chunk to the full eight, mostly with
  // uneven remainders.
  for (uint32_t rows = 1; rows < 300; rows += 7) {
    // Atomics can be neither copied nor moved, so the vector gets its final size here and cannot
    // grow later. They are needed because a wrong split could let two threads hit the same row.
    std::vector<std::atomic<int>> visits(rows);
    workers.parallel_rows(rows, [&](uint32_t first, uint32_t end) {
      for (uint32_t row = first; row < end; ++row) ++visits[row];
    });
    for (uint32_t row = 0; row < rows; ++row)
      ASSERT_EQ(visits[row].load(), 1) << rows << "/" << row;
  }
}

// Calls check(workers, band, rows) for the caller alone and pools of 1, 2 and 8 threads, bands of
// 1, 4 and 8 rows, and frames of none, part of a band, whole bands and a band and a row more.
void for_each_band_case(const std::function<void(RowWorkers*, uint32_t, uint32_t)>& check) {
  RowWorkers pools[3];
  pools[0].set_worker_count(1);
  pools[1].set_worker_count(2);
  pools[2].set_worker_count(8);
  // The null pointer stands for running without a pool. The cast gives all list elements one type,
  // which the loop needs to deduce the list.
  for (RowWorkers* workers : {static_cast<RowWorkers*>(nullptr), &pools[0], &pools[1], &pools[2]}) {
    for (const uint32_t band : {1U, 4U, 8U}) {
      for (const uint32_t rows : {0U, 1U, 7U, 8U, 9U, 64U, 224U, 225U}) check(workers, band, rows);
    }
  }
}

TEST(RowWorkers, ClaimedBandsCoverEveryRowOnceInWholeBands) {
  for_each_band_case([](RowWorkers* workers, uint32_t band, uint32_t rows) {
    std::vector<std::atomic<int>> visits(rows);
    // Threads only lower this flag, and the expectation is checked once on the test thread after
    // all bands are done.
    std::atomic<bool> aligned{true};
    run_bands_claimed(workers, rows, band, [&](uint32_t first, uint32_t end) {
      // Whole bands, except the frame's last one and a frame of a single band.
      if (first % band != 0 || !(first < end) || (end - first != band && end != rows)) {
        aligned = false;
      }
      for (uint32_t row = first; row < end; ++row) ++visits[row];
    });
    EXPECT_TRUE(aligned) << rows << " rows in bands of " << band;
    for (uint32_t row = 0; row < rows; ++row) {
      ASSERT_EQ(visits[row].load(), 1) << rows << "/" << row << " in bands of " << band;
    }
  });
}

// The form with a state a thread keeps: every row once, and the rows of a band one after another
// on the same state, top to bottom (what a row job carries from one row to the next).
TEST(RowWorkers, ClaimedBandsWithStateRunEachBandDownOneState) {
  struct LastRow {
    // The start value matches no real predecessor, so a band entered in its middle on a fresh
    // state is caught.
    uint32_t row = UINT32_MAX;
  };
  for_each_band_case([](RowWorkers* workers, uint32_t band, uint32_t rows) {
    std::vector<std::atomic<int>> visits(rows);
    std::atomic<bool> in_order{true};
    run_bands_claimed_with_state<LastRow>(workers, rows, band, [&](LastRow& last, uint32_t y) {
      // A band's first row is exempt, since the state may come from any earlier band or be new. In
      // a band of rows 4 to 7, row 5 must find 4 in the state, row 6 must find 5, and so on. With
      // bands of 1 every row is a first row, so only the visit counts test anything.
      if (y % band != 0 && last.row != y - 1) in_order = false;
      last.row = y;
      ++visits[y];
    });
    EXPECT_TRUE(in_order) << rows << " rows in bands of " << band;
    for (uint32_t row = 0; row < rows; ++row) {
      ASSERT_EQ(visits[row].load(), 1) << rows << "/" << row << " in bands of " << band;
    }
  });
}

}  // namespace
}  // namespace zorvane::render
