// The row scalers of the "EDGE", "SHARP BILINEAR" and "CRT" filters. Each enlarges a span of
// source rows of an ARGB plane by an integer factor: for source rows [first, end) it writes the
// target rows factor x first to factor x min(end, height) of a (factor x width)-wide plane, so
// disjoint row ranges may run on different workers.
#pragma once

#include <cstdint>
#include <span>

namespace zorvane::render {

// Edge-directed nearest colour: a pixel's corner takes its neighbours' colour where two of them
// meet diagonally across it. Factor 2..10; anything else, an empty image or planes too short for
// the size write nothing.
void scale_edge(uint32_t factor, std::span<const uint32_t> source, std::span<uint32_t> target,
                uint32_t width, uint32_t height, uint32_t first_row, uint32_t end_row);

// Alpha-weighted bilinear with a sharpened blend (filter 3), or the same with bright channels
// lifted and every other scanline dimmed (filter 4, "CRT"). The same contract as scale_edge.
// Single floats, each source row's blend along x worked out once for all the target rows that
// read it: within 1 per channel (alpha included) of the plain form, which works in doubles.
void scale_soft(uint8_t filter, uint32_t factor, std::span<const uint32_t> source,
                std::span<uint32_t> target, uint32_t width, uint32_t height, uint32_t first_row,
                uint32_t end_row);

// The plain form of scale_soft: each target pixel's four samples mixed in doubles.
void scale_soft_reference(uint8_t filter, uint32_t factor, std::span<const uint32_t> source,
                          std::span<uint32_t> target, uint32_t width, uint32_t height,
                          uint32_t first_row, uint32_t end_row);

}  // namespace zorvane::render
