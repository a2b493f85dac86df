// What the GPU model driver costs on the CPU, draw by draw: with ZORVANE_TRACE_MODEL_COST set,
// every packed-geometry draw records the wall time of its four host phases (packing,
// preparation, upload, encoding) and its uploaded bytes, and, with
// ZORVANE_TRACE_MODEL_THREAD_COST also set, the thread CPU time of each phase. Records stay in
// memory per thread and are written to standard error in one piece when the thread ends, so
// the measurement does not disturb the frames it measures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::render {

// A thread CPU-time reading in units of 100 ns, or an invalid one.
struct ModelHostCpuSample {
  int64_t value = 0;
  bool valid = false;
};

// The CPU time of one phase in units of 100 ns; 0 and invalid unless both samples are valid
// and the later one is not smaller.
struct ModelHostCpuPhase {
  int64_t value = 0;
  bool valid = false;
};

ModelHostCpuSample model_host_cpu_sample();
ModelHostCpuPhase model_host_cpu_phase(ModelHostCpuSample earlier, ModelHostCpuSample later);

struct ModelHostCostRecord {
  uint32_t shape = 0;  // the shape's header address
  uint32_t vertices = 0;
  uint32_t polygons = 0;
  int64_t pack = 0;  // microseconds of each phase
  int64_t prepare = 0;
  int64_t upload = 0;
  int64_t encode = 0;
  uint64_t bytes = 0;                      // bytes uploaded by the draw
  std::array<ModelHostCpuPhase, 4> cpu{};  // pack, prepare, upload, encode
  uint64_t batch = 0;                      // the thread's GPU timing hook record
  uint32_t index = 0;
};

// The records of one thread. The report is written by the destructor, at thread exit for the
// thread's own trace.
class ModelHostCostTrace {
 public:
  static constexpr size_t kCapacity = 32768;

  explicit ModelHostCostTrace(bool thread_cpu);
  ~ModelHostCostTrace();
  ModelHostCostTrace(const ModelHostCostTrace&) = delete;
  ModelHostCostTrace& operator=(const ModelHostCostTrace&) = delete;

  // Keeps the record while fewer than kCapacity are held; counts it as dropped otherwise.
  void append(const ModelHostCostRecord& record);
  // The report text the destructor writes.
  std::string report() const;

  size_t count() const { return records_.size(); }
  uint64_t dropped() const { return dropped_; }
  bool thread_cpu() const { return thread_cpu_; }

 private:
  std::vector<ModelHostCostRecord> records_;
  uint64_t dropped_ = 0;
  bool thread_cpu_ = false;
};

// The calling thread's trace, made on first use with the thread CPU flag read from
// ZORVANE_TRACE_MODEL_THREAD_COST at that moment.
ModelHostCostTrace& model_host_cost_trace();

// One draw's measurement. Made at the start of the draw's packing: inactive, and free of any
// effect, unless ZORVANE_TRACE_MODEL_COST is set then. `mark` takes the ends of packing,
// preparation and upload in turn; `finish` takes the end of encoding and appends the record
// to the thread's trace. A draw that fails or takes another road never reaches `finish`.
class ModelHostCostProbe {
 public:
  ModelHostCostProbe();

  bool active() const { return active_; }
  void mark();
  void finish(uint32_t shape, uint32_t vertices, uint32_t polygons, uint64_t bytes, uint64_t batch,
              uint32_t index);

 private:
  bool active_ = false;
  bool cpu_ = false;  // the thread CPU switch was set at the start of the draw
  size_t taken_ = 0;
  std::array<int64_t, 5> nanoseconds_{};
  std::array<ModelHostCpuSample, 5> cpu_samples_{};
};

}  // namespace zorvane::render
