#include "tools/smaa_tables/smaa_search_table.h"

#include <optional>

namespace zorvane::tools {

namespace {

// The four edges one fetch sees: the left and the right pixel of the row above (0, 1) and of
// the searched row (2, 3).
using FetchedEdges = std::array<bool, 4>;

// The searches fetch a quarter pixel left of a pixel centre and an eighth of a pixel up, so the
// four edges weigh 1, 3, 7 and 21 thirty-seconds: every combination gives its own value k / 32.
std::optional<FetchedEdges> edges_of(uint32_t thirty_seconds) {
  constexpr std::array<uint32_t, 4> kWeights{1, 3, 7, 21};
  for (uint32_t mask = 0; mask < 16; ++mask) {
    uint32_t sum = 0;
    FetchedEdges edges{};
    for (uint32_t k = 0; k < 4; ++k) {
      edges[k] = (mask >> k & 1) != 0;
      if (edges[k]) sum += kWeights[k];
    }
    if (sum == thirty_seconds) return edges;
  }
  return std::nullopt;
}

// Pixels a leftward search still covers past its last fetch: the searched row's right pixel
// when it has its edge, then the left one when it has its edge too and no crossing edge stands
// between them.
uint8_t left_extension(const FetchedEdges& crossing, const FetchedEdges& along) {
  uint8_t pixels = 0;
  if (along[3]) ++pixels;
  if (pixels == 1 && along[2] && !crossing[1] && !crossing[3]) ++pixels;
  return pixels;
}

// The same to the right: a crossing edge on the right pixel stops the search before it.
uint8_t right_extension(const FetchedEdges& crossing, const FetchedEdges& along) {
  uint8_t pixels = 0;
  if (along[3] && !crossing[1] && !crossing[3]) ++pixels;
  if (pixels == 1 && along[2] && !crossing[0] && !crossing[2]) ++pixels;
  return pixels;
}

}  // namespace

std::array<uint8_t, kSmaaSearchWidth * kSmaaSearchHeight> smaa_search_table() {
  // Laid out as the shader reads it: the crossing edges' fetch across (left searches in columns
  // 0-32, right searches from column 33), the edges' own fetch down from 32 / 32 in row 0 to
  // 17 / 32 in row 15 (smaller fetches never extend a search and read row 15's zeros).
  std::array<uint8_t, kSmaaSearchWidth * kSmaaSearchHeight> table{};
  for (uint32_t row = 0; row < kSmaaSearchHeight; ++row) {
    const std::optional<FetchedEdges> along = edges_of(32 - row);
    if (!along) continue;
    for (uint32_t k = 0; k <= 32; ++k) {
      const std::optional<FetchedEdges> crossing = edges_of(k);
      if (!crossing) continue;
      table[row * kSmaaSearchWidth + k] =
          static_cast<uint8_t>(127 * left_extension(*crossing, *along));
      if (33 + k < kSmaaSearchWidth) {
        table[row * kSmaaSearchWidth + 33 + k] =
            static_cast<uint8_t>(127 * right_extension(*crossing, *along));
      }
    }
  }
  return table;
}

}  // namespace zorvane::tools
