/*
 * Times the host phases of a draw and prints the collected records when the thread's trace is
 * destroyed. A probe takes a first time stamp when made, one at each mark and the last in
 * `finish`, which turns neighbouring stamps into phases and appends a record. Probe and trace meet
 * in a thread-local object, so appending needs no lock. A probe must therefore be finished on the
 * thread whose trace is to hold it.
 */
#include "render/gpu/geometry/model_host_cost_trace.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <string_view>

#include "diagnostics/environment.h"

namespace zorvane::render {
namespace {

constexpr const char* kModelCostVariable = "ZORVANE_TRACE_MODEL_COST";
constexpr const char* kModelThreadCostVariable = "ZORVANE_TRACE_MODEL_THREAD_COST";

int64_t model_cost_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The report is one write, so that threads ending together do not interleave their lines.
void model_cost_write_stderr(std::string_view text) {
  // A write may take only part of the text, so the loop drops what was written and goes on. An
  // interrupted write is tried again; any other failure gives up silently, as there is nowhere
  // left to report it.
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void model_cost_append_line(std::string& text, const char* head, const ModelHostCostRecord& r,
                            const std::array<int64_t, 4>& phases) {
  text += head;
  text += " shape=" + std::to_string(r.shape);
  text += " vertices=" + std::to_string(r.vertices);
  text += " polygons=" + std::to_string(r.polygons);
  text += " pack=" + std::to_string(phases[0]);
  text += " prepare=" + std::to_string(phases[1]);
  text += " upload=" + std::to_string(phases[2]);
  text += " encode=" + std::to_string(phases[3]);
}

}  // namespace

ModelHostCpuSample model_host_cpu_sample() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0 || now.tv_sec < 0 || now.tv_nsec < 0) {
    return {};
  }
  // One second is 10,000,000 units of 100 ns: 2 s and 345,678 ns give 20,003,456, the remainder
  // being cut off.
  return {static_cast<int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100, true};
}

ModelHostCpuPhase model_host_cpu_phase(ModelHostCpuSample earlier, ModelHostCpuSample later) {
  if (!earlier.valid || !later.valid || later.value < earlier.value) return {};
  return {later.value - earlier.value, true};
}

ModelHostCostTrace::ModelHostCostTrace(bool thread_cpu) : thread_cpu_(thread_cpu) {
  records_.reserve(kCapacity);  // appending never reallocates during the measured frames
}

ModelHostCostTrace::~ModelHostCostTrace() {
  // Building the report allocates and may throw, and an exception leaving a destructor would end
  // the program, so a fixed line that needs no allocation is written instead.
  try {
    model_cost_write_stderr(report());
  } catch (const std::exception&) {
    model_cost_write_stderr("model-host-cost-output: failed\n");
  }
}

void ModelHostCostTrace::append(const ModelHostCostRecord& record) {
  if (records_.size() < kCapacity) {
    records_.push_back(record);
  } else {
    ++dropped_;
  }
}

std::string ModelHostCostTrace::report() const {
  std::string text = "model-host-cost-trace: deferred=1 count=" + std::to_string(records_.size()) +
                     " dropped=" + std::to_string(dropped_) + "\n";
  if (thread_cpu_) {
    size_t invalid = 0;
    for (const ModelHostCostRecord& record : records_) {
      for (const ModelHostCpuPhase& phase : record.cpu) {
        if (!phase.valid) {
          ++invalid;
          // Stops at the first invalid phase, so the total counts records, not phases.
          break;
        }
      }
    }
    text += "model-host-cpu-clock: provider=posix-thread-cputime unit=100ns count=" +
            std::to_string(records_.size()) + " invalid=" + std::to_string(invalid) + "\n";
  }
  for (const ModelHostCostRecord& record : records_) {
    model_cost_append_line(text, "model-host-cost-us", record,
                           {record.pack, record.prepare, record.upload, record.encode});
    text += " bytes=" + std::to_string(record.bytes) + "\n";
    if (!thread_cpu_) continue;
    std::array<int64_t, 4> cpu{};
    for (size_t i = 0; i < cpu.size(); ++i) {
      // An invalid phase prints as 0; only the invalid count in the heading tells it from a
      // measured zero.
      cpu[i] = record.cpu[i].valid ? record.cpu[i].value : 0;
    }
    model_cost_append_line(text, "model-host-cpu-100ns", record, cpu);
    text +=
        " batch=" + std::to_string(record.batch) + " index=" + std::to_string(record.index) + "\n";
  }
  return text;
}

ModelHostCostTrace& model_host_cost_trace() {
  // The switch is read once per thread, so a later change leaves this trace's report format as it
  // was.
  thread_local ModelHostCostTrace trace(diagnostics::environment_switch(kModelThreadCostVariable));
  return trace;
}

ModelHostCostProbe::ModelHostCostProbe() {
  if (!diagnostics::environment_switch(kModelCostVariable)) return;
  model_host_cost_trace();  // made before the first time stamp, outside the measured packing
  active_ = true;
  nanoseconds_[0] = model_cost_now_ns();
  // Read afresh for each draw, separately from the flag held by the trace.
  cpu_ = diagnostics::environment_switch(kModelThreadCostVariable);
  if (cpu_) cpu_samples_[0] = model_host_cpu_sample();
  taken_ = 1;
}

void ModelHostCostProbe::mark() {
  // The last of the five slots is kept for `finish`: marks fill slots 1 to 3, and a fourth mark is
  // ignored.
  if (!active_ || taken_ >= nanoseconds_.size() - 1) return;
  nanoseconds_[taken_] = model_cost_now_ns();
  if (cpu_) cpu_samples_[taken_] = model_host_cpu_sample();
  ++taken_;
}

void ModelHostCostProbe::finish(uint32_t shape, uint32_t vertices, uint32_t polygons,
                                uint64_t bytes, uint64_t batch, uint32_t index) {
  if (!active_) return;
  // A draw that skipped a mark takes its phases as ending at the last one taken.
  const int64_t now = model_cost_now_ns();
  const ModelHostCpuSample cpu_now = cpu_ ? model_host_cpu_sample() : ModelHostCpuSample{};
  // Every slot still open gets the same closing stamp. With only packing marked, slots 2 to 4 are
  // equal, so preparation takes all the remaining time and upload and encoding come out as 0.
  for (size_t i = taken_; i < nanoseconds_.size(); ++i) {
    nanoseconds_[i] = now;
    cpu_samples_[i] = cpu_now;
  }
  ModelHostCostRecord record{.shape = shape,
                             .vertices = vertices,
                             .polygons = polygons,
                             .bytes = bytes,
                             .batch = batch,
                             .index = index};
  const std::array<int64_t*, 4> phases{&record.pack, &record.prepare, &record.upload,
                                       &record.encode};
  // Phase i lies between stamps i and i + 1, which is why four phases need five stamps. Whole
  // microseconds are kept, so 1,999 ns counts as 1.
  for (size_t i = 0; i < phases.size(); ++i) {
    *phases[i] = (nanoseconds_[i + 1] - nanoseconds_[i]) / 1000;
    if (cpu_) record.cpu[i] = model_host_cpu_phase(cpu_samples_[i], cpu_samples_[i + 1]);
  }
  model_host_cost_trace().append(record);
  // Further calls to `mark` or `finish` now do nothing, so one probe adds at most one record.
  active_ = false;
}

}  // namespace zorvane::render
