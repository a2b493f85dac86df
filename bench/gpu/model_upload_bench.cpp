// The bytes the model draws of the demo's flight frame upload per frame, both stereo eyes, as the
// upload planner decides them: every draw on its own, inside one upload batch, with the frame's
// prepared sources shared through the source pool, and both. No device: the counters are the
// result, the time is the planner's. Run pinned (taskset) and say how many cores and what load.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bench/gpu/demo_flight_models.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/geometry/model_stream_plan.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"

namespace {

using zorvane::render::GpuModelDraw;
using zorvane::render::GpuModelSourceRequest;
using zorvane::render::ModelStream;
using zorvane::render::ModelStreamArray;
using zorvane::render::ModelUploadDraw;
using zorvane::render::ModelUploadHistory;
using zorvane::render::ModelUploadPlan;
using zorvane::render::PreparedBspSource;
using zorvane::render::PreparedFacesSource;
using zorvane::render::PreparedProjectionSource;

// The prepared sources of one shape, built once for the frame.
struct UploadBenchSources {
  // The faces are built from the BSP source, so `bsp` must be filled before `faces`.
  std::unique_ptr<PreparedProjectionSource> projection;
  std::unique_ptr<PreparedBspSource> bsp;
  std::unique_ptr<PreparedFacesSource> faces;
};

// One draw's packed arrays and the streams that point into them.
struct UploadBenchDraw {
  // The streams keep raw pointers into these arrays, so an array must not be resized once its
  // stream is set. The frame holds each draw through a unique_ptr, which keeps the addresses fixed
  // while its vector grows.
  zorvane::render::PackedProjection projection;
  zorvane::render::PackedFaces faces;
  std::vector<uint8_t> tree = std::vector<uint8_t>(16);
  std::vector<uint8_t> parameters;
  ModelUploadDraw streams;
  // True for a stream whose contents come from a shared source when the prepared form is measured.
  ModelStreamArray<bool> prepared{};
  GpuModelSourceRequest request;
};

// The size is in bytes: ten 16-byte elements give 160. An empty array gives 0, as sizeof does not
// evaluate `array[0]`.
template <typename Array>
void upload_bench_set(ModelUploadDraw& draw, ModelStream stream, const Array& array) {
  draw.set(stream, array.data(), static_cast<uint32_t>(array.size() * sizeof(array[0])));
}

// Sources are keyed by the shape's address, so draws of one shape share an entry. The requests and
// streams point into what this struct owns, so it has to outlive them.
struct UploadBenchFrame {
  std::map<const zorvane::assets::Shape*, UploadBenchSources> sources;
  std::vector<std::unique_ptr<UploadBenchDraw>> draws;
  uint64_t pool_bytes = 0;
};

// The first call does all the packing and later calls return the same frame, which is never freed.
// The benchmark calls it before its loop, so this work stays out of the planner's time.
const UploadBenchFrame& upload_bench_frame() {
  static const UploadBenchFrame* frame = [] {
    auto* built = new UploadBenchFrame();
    std::vector<GpuModelSourceRequest> requests;
    for (const GpuModelDraw& model : zorvane::bench::demo_flight_models()) {
      if (model.shape == nullptr) continue;
      const zorvane::assets::Shape& shape = *model.shape;
      try {
        // Creates an empty entry for a new shape. If a source below fails to build, its pointer
        // stays null and the next draw of that shape tries again.
        UploadBenchSources& shared = built->sources[&shape];
        if (!shared.bsp) shared.bsp = std::make_unique<PreparedBspSource>(shape, false);
        if (!shared.projection) {
          shared.projection =
              std::make_unique<PreparedProjectionSource>(shape, model.pose, model.settings);
        }
        // Tested on each draw until a source exists: when the first pose is not supported, a later
        // draw of the same shape can still build it.
        if (!shared.faces && PreparedFacesSource::supported(model.pose)) {
          shared.faces =
              std::make_unique<PreparedFacesSource>(shape, *shared.bsp, model.pose, model.settings);
        }
        auto draw = std::make_unique<UploadBenchDraw>();
        // The source was made from the pose and settings of an earlier draw or this one. A draw
        // that does not match packs without it and leaves its projection streams unprepared.
        const bool projection_shared =
            shared.projection->matches(shape, model.pose, model.settings);
        draw->projection =
            zorvane::render::pack_projection(shape, model.pose, model.settings,
                                             projection_shared ? shared.projection.get() : nullptr);
        const bool faces_shared =
            shared.faces && shared.faces->matches(shape, *shared.bsp, model.pose, model.settings);
        // Packed even when the shared faces match, because the same streams also serve the runs
        // with `prepared` off, which need each draw's own data and sizes.
        draw->faces =
            zorvane::render::pack_faces(shape, shared.bsp->bsp(), model.pose, model.settings);
        const zorvane::render::PackedBsp& bsp = shared.bsp->bsp();
        ModelUploadDraw& s = draw->streams;
        // The two forms differ in the pose stream too: 320 bytes for the continuous one, 80 for
        // the native one.
        if (draw->projection.continuous != 0) {
          upload_bench_set(s, ModelStream::kVertices, draw->projection.continuous_input());
          s.set(ModelStream::kPoses, draw->projection.continuous_poses.data(), 4 * 80);
        } else {
          upload_bench_set(s, ModelStream::kVertices, draw->projection.native_input());
          s.set(ModelStream::kPoses, &draw->projection.native_pose, 80);
        }
        upload_bench_set(s, ModelStream::kVisibility, draw->projection.visibility_input());
        upload_bench_set(s, ModelStream::kBspNodes, bsp.nodes);
        upload_bench_set(s, ModelStream::kBspFaceList, bsp.face_indices);
        upload_bench_set(s, ModelStream::kTree, draw->tree);
        upload_bench_set(s, ModelStream::kCorners, draw->faces.corners);
        upload_bench_set(s, ModelStream::kPolygons, draw->faces.polygons);
        upload_bench_set(s, ModelStream::kMaterials, draw->faces.materials);
        const auto texels = static_cast<uint32_t>(draw->faces.texels.size());
        // With no texels the size is 0 and the last argument 4; with 100 texels both are 100.
        s.set(ModelStream::kTexels, draw->faces.texels.data(), texels, std::max(texels, 4u));
        // Sized before its stream is set, since assigning may move the storage. Each polygon takes
        // 16 bytes, so 10 polygons make 160.
        draw->parameters.assign(16 * draw->faces.polygons.size(), 0);
        upload_bench_set(s, ModelStream::kProjectionParameters, draw->parameters);
        upload_bench_set(s, ModelStream::kNormals, shared.bsp->face_normals());
        // Counting the streams from 0 in the order they are set above, 0 and 2 are vertices and
        // visibility, 3 and 4 the BSP arrays, and 6 to 9 corners, polygons, materials and texels.
        // The BSP source depends on the shape alone here, so its flags need no match. The other
        // streams stay the draw's own in both forms.
        for (size_t stream : {0, 2}) draw->prepared[stream] = projection_shared;
        for (size_t stream : {3, 4}) draw->prepared[stream] = true;
        for (size_t stream : {6, 7, 8, 9}) draw->prepared[stream] = faces_shared;
        // Names a source only where the flags above mark its streams as prepared, so the pool plan
        // and the draw plans agree on what is shared.
        draw->request = {projection_shared ? shared.projection.get() : nullptr, shared.bsp.get(),
                         nullptr, faces_shared ? shared.faces.get() : nullptr, nullptr};
        // Both lists grow only after the packing has succeeded, so a refused draw appears in
        // neither.
        requests.push_back(draw->request);
        built->draws.push_back(std::move(draw));
      } catch (const std::exception&) {
        // Forms the packers refuse are drawn on another road; they upload nothing here.
      }
    }
    // Planned once over the whole frame's requests, after the loop has gathered them.
    built->pool_bytes =
        zorvane::render::plan_source_streams(requests, zorvane::render::kSourcePoolBudgetLimit)
            .total_padded;
    return built;
  }();
  return *frame;
}

// The bytes one frame uploads: both eyes' draws in order, then the pool's once.
uint64_t upload_bench_bytes(const UploadBenchFrame& frame, bool batch, bool prepared,
                            uint64_t& copies) {
  // Starts empty on every call, so each iteration plans the same frame from the same state and
  // gives the same counts.
  ModelUploadHistory history;
  // The pool is paid once for both eyes: with a pool of 1000 bytes and 300 per eye, the frame
  // uploads 1600. Its copies are not counted in `copies`.
  uint64_t bytes = prepared ? frame.pool_bytes : 0;
  copies = 0;
  for (int eye = 0; eye < 2; ++eye) {
    for (const auto& draw : frame.draws) {
      const ModelStreamArray<bool> none{};
      // Planned against the draws before it and only then remembered. The history carries over
      // from the first eye to the second, so changing this order would change the counts.
      const ModelUploadPlan plan = zorvane::render::plan_model_upload(
          draw->streams, prepared ? draw->prepared : none, history, batch);
      zorvane::render::remember_model_upload(draw->streams, plan, batch, history);
      bytes += plan.info.uploaded_bytes;
      copies += plan.info.copies();
    }
  }
  return bytes;
}

void BM_DemoFlightModelUploadBytes(benchmark::State& state) {
  const bool batch = state.range(0) != 0;
  const bool prepared = state.range(1) != 0;
  const UploadBenchFrame& frame = upload_bench_frame();
  uint64_t bytes = 0;
  uint64_t copies = 0;
  for (auto _ : state) {
    // Overwritten rather than summed, so the counters describe one frame however many iterations
    // run.
    bytes = upload_bench_bytes(frame, batch, prepared, copies);
    benchmark::DoNotOptimize(bytes);
  }
  // Counts only the draws that were packed; models without a shape or refused by the packers are
  // left out. The bytes and copies below cover both eyes.
  state.counters["draws_per_eye"] = static_cast<double>(frame.draws.size());
  state.counters["uploaded_bytes_per_frame"] = static_cast<double>(bytes);
  state.counters["copies_per_frame"] = static_cast<double>(copies);
  // Already part of the uploaded bytes above, so the two must not be added together.
  state.counters["pool_bytes"] = prepared ? static_cast<double>(frame.pool_bytes) : 0.0;
}
BENCHMARK(BM_DemoFlightModelUploadBytes)
    ->ArgNames({"batch", "prepared"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
