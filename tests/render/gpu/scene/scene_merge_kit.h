// Running the scene's merge pass in tests: the process's merge (its pipeline compiled once), a
// merge recorded, submitted and waited for, its output read back, the element rule written out
// on the CPU from its description, and the two ways of comparing: plane by plane against that
// rule, and picture by picture against the CPU layer composition.
#pragma once

#include <SDL3/SDL_gpu.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gpu/scene/scene_merge.h"
#include "render/software/framebuffer.h"
#include "tests/render/gpu/scene/composite_reference.h"

namespace zorvane::render::testing {

SceneMerge& shared_scene_merge();

// Records `request` on a fresh command buffer of `device` (its command_buffer is set here),
// submits it and waits. The merge's output, or all zero (with the message in the test's output
// when `expect_success`) when the merge refused.
GpuRasterOutput run_merge(SDL_GPUDevice* device, SceneMerge& merge, SceneMergeRequest request,
                          bool expect_success = true);
// The merge's message for `request` on a fresh command buffer, "" when it succeeded; the
// command buffer is cancelled either way.
std::string merge_refusal(SDL_GPUDevice* device, SceneMerge& merge, SceneMergeRequest request);

// Everything `output` holds, read back.
RasterPlanes read_merge_output(SDL_GPUDevice* device, const GpuRasterOutput& output);

// The element rule on the CPU: `front` (element-aligned) over `back` with the two flags. With
// `front_motion`, drawn front elements take their motion from it (motion rebuilt from depth).
RasterPlanes merge_reference(const RasterPlanes& front, const RasterPlanes* back, bool mark_hud,
                             bool clear_surfaces,
                             const std::vector<Float4>* front_motion = nullptr);

// Every plane equal; a difference prints the count of differing elements and the first.
void expect_same_planes(const RasterPlanes& expected, const RasterPlanes& actual);

// A framebuffer's planes as raster words: index, tag or (with a pair) the pair's second colour
// and bit 31. `drawn` adds bit 26 to every word.
RasterPlanes merge_words_of(const Framebuffer& frame, bool drawn = false);
// Words read back decoded into a framebuffer of `scale` with tags on, as a read-back does.
Framebuffer merge_frame_of(const RasterPlanes& planes, uint32_t scale);

}  // namespace zorvane::render::testing
