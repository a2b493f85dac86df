// The asteroid meshes written out as the C++ source that render/asteroids compiles.
#pragma once

#include <string>

namespace zorvane::tools {

// The three bodies at the three levels of detail (240, 82 and 32 vertices) as the definitions of
// asteroid_data::rock_levels, face_levels and crater_levels.
std::string asteroid_mesh_source();

}  // namespace zorvane::tools
