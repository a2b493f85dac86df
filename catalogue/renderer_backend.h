// The GPU back-end the user asked SDL's GPU renderer for, as the settings file stores it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvane::render {

enum class RendererBackend : uint8_t {
  kAuto = 0,
  kVulkan = 1,
  kDirect3d12 = 2,
  kDirect3d11 = 3,
  kMetal = 4,
  kOpenGlEs = 5,
};

// Display names in the order of the values.
inline constexpr std::array<std::string_view, 6> renderer_backend_names{
    "AUTO", "VULKAN", "DIRECT3D 12", "DIRECT3D 11", "METAL", "OPENGL ES"};

// The name of a value; out-of-range values read as "AUTO".
constexpr std::string_view renderer_backend_name(RendererBackend backend) {
  const auto index = static_cast<uint8_t>(backend);
  return index < renderer_backend_names.size() ? renderer_backend_names[index]
                                               : renderer_backend_names[0];
}

}  // namespace zorvane::render
