// The upload plan of a model draw, on the CPU alone: the 256 MiB budget, batched reuse of
// unchanged streams, the prepared packet's buffers standing in for streams by their role.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "render/gpu/geometry/model_stream_plan.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A small draw: every stream its own bytes, as the driver would hand them over.
struct PlanDraw {
  // Owns the memory that draw points into, so a byte changed here is a byte changed in the draw. A
  // copied PlanDraw would still point at the original's vectors.
  std::vector<std::vector<uint8_t>> bytes;
  ModelUploadDraw draw;

  PlanDraw() : bytes(kModelStreamCount) {
    // Twelve of the 18 streams hold data, 620 bytes in total; the empty ones are neither copied
    // nor counted as reused.
    const uint32_t sizes[kModelStreamCount] = {64, 80, 32, 64, 8, 16, 64, 32, 192,
                                               4,  32, 32, 0,  0, 0,  0,  0,  0};
    for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
      bytes[stream].resize(sizes[stream]);
      std::iota(bytes[stream].begin(), bytes[stream].end(), static_cast<uint8_t>(stream * 7));
      draw.set(static_cast<ModelStream>(stream), bytes[stream].data(), sizes[stream]);
    }
  }
  uint32_t non_empty() const {
    uint32_t count = 0;
    for (uint32_t size : draw.sizes) count += size != 0 ? 1 : 0;
    return count;
  }
};

uint32_t copies_of(const ModelUploadPlan& plan) {
  return plan.info.copies();
}

TEST(ModelStreamPlan, BudgetIsExactly256MiB) {
  ModelUploadDraw draw;
  // Two streams of 128 MiB reach 256 MiB exactly, which still passes; the one byte added below
  // tips it over.
  draw.sizes[0] = 128u << 20;
  draw.sizes[9] = 128u << 20;  // no bytes are read outside a batch comparison
  EXPECT_EQ(model_upload_total(draw.sizes), 256ull << 20);
  draw.sizes[17] = 1;
  EXPECT_THAT([&] { (void)model_upload_total(draw.sizes); },
              ThrowsMessage<std::runtime_error>(StrEq("GPU model upload exceeds budget")));
  EXPECT_THAT([&] { (void)plan_model_upload(draw, {}, {}, false); },
              ThrowsMessage<std::runtime_error>(StrEq("GPU model upload exceeds budget")));
}

TEST(ModelStreamPlan, BatchedSecondIdenticalDrawCopiesNothing) {
  PlanDraw first;
  ModelUploadHistory history;
  const ModelUploadPlan one = plan_model_upload(first.draw, {}, history, true);
  EXPECT_EQ(copies_of(one), first.non_empty());
  EXPECT_EQ(one.info.uploaded_bytes, one.total);
  // Planning doesn't change the history; this call records what was uploaded, and without it the
  // next plan would have nothing to compare with.
  remember_model_upload(first.draw, one, true, history);

  PlanDraw second;  // equal bytes in other memory
  const ModelUploadPlan two = plan_model_upload(second.draw, {}, history, true);
  EXPECT_EQ(copies_of(two), 0u);
  EXPECT_EQ(two.info.reused(), second.non_empty());
  EXPECT_EQ(two.info.uploaded_bytes, 0u);
  EXPECT_EQ(two.info.input_bytes, two.total);

  // One changed byte: only its stream is copied.
  second.bytes[8][100] ^= 1;
  // The plan before this one was not remembered, so the comparison is still with the first draw's
  // bytes.
  const ModelUploadPlan three = plan_model_upload(second.draw, {}, history, true);
  EXPECT_EQ(copies_of(three), 1u);
  EXPECT_EQ(three.actions[8], StreamAction::kCopy);
  // A stream is copied whole: one changed byte costs all 192 bytes of stream 8.
  EXPECT_EQ(three.info.uploaded_bytes, 192u);

  // Outside a batch nothing is compared, and the history is dropped.
  const ModelUploadPlan plain = plan_model_upload(first.draw, {}, history, false);
  EXPECT_EQ(copies_of(plain), first.non_empty());
  remember_model_upload(first.draw, plain, false, history);
  EXPECT_FALSE(history.valid);
}

// Comparing stops past a total of 1 MiB, and a change of size in one stream makes the whole draw
// copy again, even its unchanged streams.
TEST(ModelStreamPlan, LargeOrResizedDrawsCopyEverything) {
  struct Case {
    const char* name;
    uint32_t texel_bytes;
    uint32_t second_texel_bytes;
  };
  const Case cases[] = {
      {.name = "at 1 MiB in total", .texel_bytes = 0, .second_texel_bytes = 0},
      {.name = "one byte past 1 MiB", .texel_bytes = 1, .second_texel_bytes = 1},
      {.name = "a stream changed size", .texel_bytes = 0, .second_texel_bytes = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanDraw draw;
    // Without the texels the other streams come to 616 bytes, so the texels get 1,048,576 - 616 =
    // 1,047,960 bytes plus the extra.
    uint32_t others = 0;
    for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
      if (stream != 9) others += draw.draw.sizes[stream];
    }
    // The texels fill the draw up to 1 MiB plus the case's extra bytes.
    std::vector<uint8_t> texels((1u << 20) - others + c.texel_bytes, 0x5A);
    draw.draw.set(ModelStream::kTexels, texels.data(), static_cast<uint32_t>(texels.size()));
    ModelUploadHistory history;
    const ModelUploadPlan one = plan_model_upload(draw.draw, {}, history, true);
    remember_model_upload(draw.draw, one, true, history);
    // The case's first extra is taken off again before the second is added, so the size differs
    // between the draws in the last case alone. Both fills are 0x5A, so a copy can't come from
    // changed bytes.
    std::vector<uint8_t> second_texels(texels.size() - c.texel_bytes + c.second_texel_bytes, 0x5A);
    draw.draw.set(ModelStream::kTexels, second_texels.data(),
                  static_cast<uint32_t>(second_texels.size()));
    const ModelUploadPlan two = plan_model_upload(draw.draw, {}, history, true);
    const bool reused = c.texel_bytes == 0 && c.second_texel_bytes == 0;
    EXPECT_EQ(copies_of(two), reused ? 0u : draw.non_empty());
    EXPECT_EQ(two.info.uploaded_bytes, reused ? 0u : two.total);
  }
}

TEST(ModelStreamPlan, PreparedStreamsAreNeverCopied) {
  PlanDraw draw;
  ModelStreamArray<bool> prepared{};
  // All six are non-empty in PlanDraw, so each one lowers the number of copies.
  for (size_t stream : {0, 2, 6, 7, 8, 9}) prepared[stream] = true;
  ModelUploadHistory history;
  // The unbatched round comes first and leaves no valid history, so the batched round also has to
  // copy the draw's own streams.
  for (bool batch : {false, true}) {
    const ModelUploadPlan plan = plan_model_upload(draw.draw, prepared, history, batch);
    uint64_t local = 0;
    for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
      if (prepared[stream]) {
        EXPECT_EQ(plan.actions[stream], StreamAction::kPrepared) << stream;
      } else {
        // The streams left over hold 620 - 388 = 232 bytes, in six copies.
        local += draw.draw.sizes[stream];
      }
    }
    EXPECT_EQ(plan.info.uploaded_bytes, local);
    EXPECT_EQ(plan.info.prepared_bytes, 64u + 32 + 64 + 32 + 192 + 4);
    EXPECT_EQ(plan.info.prepared_streams, 6u);
    EXPECT_EQ(copies_of(plan), draw.non_empty() - 6);
    remember_model_upload(draw.draw, plan, batch, history);
  }
  // Stream 0 came from the packet, so the history must not claim its bytes; stream 1 was copied
  // and is marked present.
  EXPECT_FALSE(history.present[0]);
  EXPECT_TRUE(history.present[1]);
}

TEST(ModelStreamPlan, InlinePosesAreCountedApart) {
  PlanDraw draw;
  // The 80-byte pose stream is emptied, leaving a total of 540; with the 480 inline bytes the
  // input is 1,020.
  draw.draw.set(ModelStream::kPoses, nullptr, 0);
  draw.draw.inline_poses = true;
  draw.draw.continuous = true;
  draw.draw.inline_pose_bytes = 480;
  const ModelUploadPlan plan = plan_model_upload(draw.draw, {}, {}, false);
  EXPECT_EQ(plan.info.input_bytes, plan.total + 480);
  EXPECT_EQ(plan.info.inline_pose_bytes, 480u);
  EXPECT_EQ(plan.info.inline_uniform_bytes, 496u);
  EXPECT_EQ(plan.info.inline_draws, 1u);
}

// Stand-ins for GPU buffers and sources: only their addresses are compared.
template <typename Type>
const Type* token(const int& slot) {
  return reinterpret_cast<const Type*>(&slot);
}

TEST(ModelStreamPlan, PacketBuffersReplaceStreamsByRole) {
  // Slot 0 stands for the device, 1 to 3 for the sources, 4 for another device, and from 5 on
  // there is one per role. Distinct addresses make a swapped buffer show up.
  int slots[20] = {};
  auto* device = reinterpret_cast<SDL_GPUDevice*>(&slots[0]);
  const auto* projection = token<PreparedProjectionSource>(slots[1]);
  const auto* bsp = token<PreparedBspSource>(slots[2]);
  const auto* faces = token<PreparedFacesSource>(slots[3]);
  const uint8_t uploaded = 1;
  GpuPreparedModelSource packet;
  packet.device = device;
  packet.projection_source = projection;
  packet.topology_source = bsp;
  packet.faces_source = faces;
  packet.uploaded = &uploaded;
  for (size_t role = 0; role < kPreparedStreamCount; ++role) {
    packet.buffers[role] = reinterpret_cast<SDL_GPUBuffer*>(&slots[5 + role]);
  }
  // A model with 5 visibility faces and one native pose: both arrays are 80 bytes.
  packet.sizes = {80, 80, 64, 8, 0, 64, 32, 192, 4, 0, 0};
  // Streams 0, 1 and 2 are all 80 bytes, so a match by size alone would also hand the poses a
  // packet buffer.
  ModelStreamArray<uint32_t> sizes{};
  sizes[0] = 80;
  sizes[1] = 80;
  sizes[2] = 80;
  sizes[3] = 64;
  sizes[4] = 8;
  sizes[6] = 64;
  sizes[7] = 32;
  sizes[8] = 192;
  sizes[9] = 4;
  const ModelUploadSources sources{projection, projection, bsp, false, faces};

  struct Expected {
    ModelStream stream;
    PreparedStream role;
  };
  // Roles and streams are numbered differently: the 64-byte tree nodes are entry 2 in the packet
  // and stream 3 in the draw.
  const Expected table[] = {
      {ModelStream::kVertices, PreparedStream::kProjectionVertices},
      {ModelStream::kVisibility, PreparedStream::kProjectionVisibility},
      {ModelStream::kBspNodes, PreparedStream::kTopologyNodes},
      {ModelStream::kBspFaceList, PreparedStream::kTopologyFaceList},
      {ModelStream::kCorners, PreparedStream::kCorners},
      {ModelStream::kPolygons, PreparedStream::kPolygons},
      {ModelStream::kMaterials, PreparedStream::kMaterials},
      {ModelStream::kTexels, PreparedStream::kTexels},
  };
  const ModelStreamArray<SDL_GPUBuffer*> buffers =
      prepared_stream_buffers(&packet, device, sources, sizes);
  // Streams outside the table stay null, so the loop also catches buffers handed out where none
  // belong.
  ModelStreamArray<SDL_GPUBuffer*> expected{};
  for (const Expected& row : table) {
    expected[static_cast<size_t>(row.stream)] = packet.buffer(row.role);
  }
  for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
    EXPECT_EQ(buffers[stream], expected[stream]) << "stream " << stream;
  }
  EXPECT_EQ(buffers[1], nullptr) << "the poses are the draw's own";

  struct Refusal {
    const char* name;
    ModelUploadSources sources;
    std::vector<size_t> kept;  // streams still replaced
  };
  // Each row breaks one source, and that group of streams alone falls back to the draw. In the
  // first row the packed projection still matches, but a null projection source is enough to lose
  // streams 0 and 2.
  const Refusal refusals[] = {
      {"another projection", {nullptr, projection, bsp, false, faces}, {3, 4, 6, 7, 8, 9}},
      {"a locally packed tree", {projection, projection, bsp, true, faces}, {0, 2, 6, 7, 8, 9}},
      {"other faces", {projection, projection, bsp, false, nullptr}, {0, 2, 3, 4}},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const auto taken = prepared_stream_buffers(&packet, device, refusal.sources, sizes);
    for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
      const bool kept =
          std::find(refusal.kept.begin(), refusal.kept.end(), stream) != refusal.kept.end();
      EXPECT_EQ(taken[stream] != nullptr, kept) << "stream " << stream;
    }
  }
  // A size that differs keeps the draw's own stream.
  sizes[2] = 96;
  EXPECT_EQ(prepared_stream_buffers(&packet, device, sources, sizes)[2], nullptr);
  // Not yet uploaded, or on another device: nothing.
  const uint8_t pending = 0;
  packet.uploaded = &pending;
  EXPECT_EQ(prepared_stream_buffers(&packet, device, sources, sizes)[0], nullptr);
  // Points back at the set flag so that the refusal below comes from the device and not from a
  // pending upload.
  packet.uploaded = &uploaded;
  auto* other = reinterpret_cast<SDL_GPUDevice*>(&slots[4]);
  EXPECT_EQ(prepared_stream_buffers(&packet, other, sources, sizes)[0], nullptr);
}

}  // namespace
}  // namespace zorvane::render
