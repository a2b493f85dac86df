// The 38 backdrop pictures carried inside the program (resources 200-237), decoded on first use
// and kept for the run, so a slot's address identifies its picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render {

struct EnhancedBackdropAsset {
  std::string_view path;  // names the picture; never opened at run time
  bool zenith;            // fade the top 8 rows into one colour
};

inline constexpr size_t kEnhancedBackdropCount = 38;
inline constexpr int kFirstBackdropResource = 200;

extern const std::array<EnhancedBackdropAsset, kEnhancedBackdropCount> enhanced_backdrop_assets;

class EnhancedBackdropLibrary {
 public:
  // The bytes of a resource id; the program's embedded set unless a test hands in its own.
  using ResourceBytes = std::function<std::span<const uint8_t>(int id)>;

  EnhancedBackdropLibrary();
  explicit EnhancedBackdropLibrary(ResourceBytes resources);

  // Decodes, prepares and seals picture `index` on its first request. Throws
  // std::out_of_range ("array::at") past index 37 and the decoder's error for damaged bytes
  // (the slot then stays empty, and a later request tries again).
  const BackdropImage& get_backdrop(uint32_t index);
  // The index of the slot holding the image at `image`; none for any other address.
  std::optional<uint32_t> index_of(const BackdropImage* image) const;

 private:
  ResourceBytes resources_;
  std::array<std::optional<BackdropImage>, kEnhancedBackdropCount> slots_;
};

}  // namespace zorvane::render
