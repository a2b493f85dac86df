# zorvane_compute_shader(<target> NAME <name> SOURCE <file.comp>)
# Compiles a GLSL compute shader to SPIR-V and to Metal source at build time and carries both
# inside <target> as zorvane::render::<name>_shader::spirv() and ::metal(). DXIL cannot be
# produced on this platform, so ::dxil() is empty. The declarations are in the generated
# header "shaders/<name>_shader.h".
function(zorvane_compute_shader target)
  cmake_parse_arguments(SHADER "" "NAME;SOURCE" "" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/compiled")
  set(spirv "${out}/${SHADER_NAME}.spv")
  set(metal "${out}/${SHADER_NAME}.metal")
  # Shared GLSL in shaders/common/ is found by -I; every shader depends on all of it.
  set(common "${PROJECT_SOURCE_DIR}/shaders/common")
  file(GLOB common_sources CONFIGURE_DEPENDS "${common}/*.glsl")
  add_custom_command(OUTPUT "${spirv}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
    COMMAND ${GLSLANG_VALIDATOR} --quiet -V --target-env vulkan1.0 "-I${common}" -o "${spirv}"
            "${SHADER_SOURCE}"
    DEPENDS "${SHADER_SOURCE}" ${common_sources}
    COMMENT "Compiling ${SHADER_NAME} to SPIR-V" VERBATIM)
  add_custom_command(OUTPUT "${metal}"
    COMMAND ${SPIRV_CROSS} --msl --msl-version 20100 --output "${metal}" "${spirv}"
    DEPENDS "${spirv}"
    COMMENT "Translating ${SHADER_NAME} to Metal source" VERBATIM)
  add_custom_target(${SHADER_NAME}_shader_blobs DEPENDS "${spirv}" "${metal}")
  add_dependencies(${target} ${SHADER_NAME}_shader_blobs)

  set(ns "zorvane::render::${SHADER_NAME}_shader")
  zorvane_embed(${target} NAMESPACE ${ns} NAME spirv FILE "${spirv}")
  zorvane_embed(${target} NAMESPACE ${ns} NAME metal FILE "${metal}")
  set(header "${PROJECT_BINARY_DIR}/generated/shaders/${SHADER_NAME}_shader.h")
  file(CONFIGURE OUTPUT "${header}" CONTENT [=[
// Generated; do not edit.
#pragma once
#include <cstdint>
#include <span>

namespace @ns@ {
std::span<const std::uint8_t> spirv();
// Metal source text, followed in memory by a terminating zero byte.
std::span<const std::uint8_t> metal();
inline std::span<const std::uint8_t> dxil() { return {}; }
}  // namespace @ns@
]=] @ONLY)
endfunction()
