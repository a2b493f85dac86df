// The CPU anti-aliasing of the software road for the types FXAA, SHARP EDGE, SOFT EDGE and SSAA,
// guided by the frame's layer tags: only model, dust and alternate-model pixels are smoothed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::app {

enum class CpuAntiAliasing : uint8_t { kFxaa = 0, kSharpEdge = 1, kSoftEdge = 2, kSsaa = 3 };

// Anti-aliases `rgba` (the frame expanded, width x height x 4 bytes) in place. `reference` and
// `luma` are reused scratch buffers. Nothing happens for quality 0 or above 3, a type above SSAA
// (TAA, SMAA and MSAA are the GPU's), a frame without layer tags, a side of 2 pixels or less,
// or an RGBA plane of another size. The outermost rows and columns are never changed by the
// edge types.
void apply_fxaa(const render::Framebuffer& frame, std::span<uint8_t> rgba, uint8_t type,
                uint8_t quality, std::vector<uint8_t>& reference, std::vector<uint16_t>& luma,
                render::RowWorkers& workers);

}  // namespace zorvane::app
